#include "store/folders.h"

#include <cstdlib>

namespace kelvane {

std::filesystem::path DefaultRootFolder() {
#ifdef _WIN32
  return std::filesystem::path("C:\\Toran");
#else
  const char* toran_home = std::getenv("TORAN_HOME");
  if (toran_home != nullptr && *toran_home != '\0') return std::filesystem::path(toran_home);
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return std::filesystem::path(home) / "Toran";
  return std::filesystem::path("Toran");
#endif
}

std::filesystem::path StoreFolder(const std::filesystem::path& root) { return root / "ROAD"; }

}  // namespace kelvane
