#include "store/folders.h"

#include "common/settings.h"

namespace kelvane {

// The settings own the rule for the root folder; the store only names it.
std::filesystem::path DefaultRootFolder() { return DefaultRoot(); }

std::filesystem::path StoreFolder(const std::filesystem::path& root) { return root / "ROAD"; }

}  // namespace kelvane
