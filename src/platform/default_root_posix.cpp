/*
 * Builds the root folder from the environment and gives the other two locations as fixed package
 * paths.
 */
#include <cstdlib>

#include "platform/default_root.h"

namespace kelvane {

std::filesystem::path SystemDefaultRoot() {
  if (const char* home = std::getenv("TORAN_HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::path(home);
  }
  const char* user_home = std::getenv("HOME");
  // An unset or empty HOME falls back to the working directory, giving ./Toran.
  std::filesystem::path base = user_home != nullptr && *user_home != '\0' ? user_home : ".";
  return base / "Toran";
}

std::filesystem::path SystemInstallationSettings() { return "/etc/kelvane/servers.ini"; }

std::filesystem::path InstalledLicencesFolder() { return "/usr/share/doc/kelvane/licenses"; }

}  // namespace kelvane
