// Whether what the program writes to its standard error reaches a person.
// A Windows program with a window has no console: started from its shortcut,
// its standard streams lead nowhere, and a message written there is lost.
#pragma once

namespace kelvane {

// True where standard error goes somewhere (a terminal, a file, a pipe).
bool StandardErrorIsShown();

}  // namespace kelvane
