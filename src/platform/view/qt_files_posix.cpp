#include "platform/view/qt_files.h"

namespace kelvane {

// The system's Qt keeps its own folders.
void KeepQtFilesInProgramFolder() {}

}  // namespace kelvane
