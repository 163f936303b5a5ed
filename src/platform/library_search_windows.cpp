#include <windows.h>

#include "platform/library_search.h"

namespace kelvane {

void LoadLibrariesFromSystemFolderOnly() {
  // The libraries the program file names are bound before main, from the
  // program's own folder and the system's; this covers every one loaded later
  // (the TLS provider's, the shell's, the toolkit's). A library loaded with
  // its full path is not affected.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace kelvane
