// Where the program keeps its settings and tables when nothing else is named:
// C:\Toran on Windows, where the shops' PCs keep it; elsewhere $TORAN_HOME, by
// default ~/Toran.
#pragma once

#include <filesystem>

namespace kelvane {

std::filesystem::path SystemDefaultRoot();

}  // namespace kelvane
