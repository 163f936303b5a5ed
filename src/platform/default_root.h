// Where the program keeps its settings and tables when nothing else is named:
// C:\Toran on Windows, where the shops' PCs keep it; elsewhere $TORAN_HOME, by
// default ~/Toran.
#pragma once

#include <filesystem>

namespace kelvane {

std::filesystem::path SystemDefaultRoot();

// The installation's settings: which servers the program talks to and which
// authorities it trusts. servers.ini beside the program on Windows, written
// by the installer into the user's own program folder; the package's
// /etc/kelvane/servers.ini elsewhere. Never in the root folder, which every
// account of the PC may write.
std::filesystem::path SystemInstallationSettings();

// Where the installation keeps the licences of the libraries in the program:
// the licenses folder beside the program on Windows, the package's
// /usr/share/doc/kelvane/licenses elsewhere.
std::filesystem::path InstalledLicencesFolder();

}  // namespace kelvane
