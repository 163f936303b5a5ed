/*
 * Leaves the library search as it is on POSIX systems.
 */
#include "platform/library_search.h"

namespace kelvane {

void LoadLibrariesFromSystemFolderOnly() {}

}  // namespace kelvane
