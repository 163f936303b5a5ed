// Where the store keeps its files: the root folder of the program and the
// store folder inside it.
#pragma once

#include <filesystem>

namespace kelvane {

// C:\Toran on Windows; elsewhere $TORAN_HOME when it is set and not empty,
// otherwise ~/Toran (./Toran when there is no home folder either).
std::filesystem::path DefaultRootFolder();

// <root>/ROAD: the table files, the script files and Info.log.
std::filesystem::path StoreFolder(const std::filesystem::path& root);

}  // namespace kelvane
