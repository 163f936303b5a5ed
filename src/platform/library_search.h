// Where the program takes a library that it or a library of its loads while
// it runs. Windows looks beside the program first, then in the current
// folder and the PATH: a DLL named as a system one and put there by anyone
// (beside the update's copy of the program, in a folder on the PATH) would
// run inside the program. Linux takes its libraries from the system's own
// folders already.
#pragma once

namespace kelvane {

// Once, first thing in main: from then on a library named without a folder
// comes from the system's folder only.
void LoadLibrariesFromSystemFolderOnly();

}  // namespace kelvane
