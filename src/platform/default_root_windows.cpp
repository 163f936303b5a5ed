/*
 * Gives a fixed root folder and finds the other two locations beside the running program.
 */
#include "platform/default_root.h"
#include "platform/program_files.h"

namespace kelvane {

std::filesystem::path SystemDefaultRoot() { return std::filesystem::path(L"C:\\Toran"); }

std::filesystem::path SystemInstallationSettings() {
  const std::filesystem::path program = RunningProgramPath();
  // An unknown program path gives an empty result; joining anyway would name a servers.ini in the
  // working directory.
  if (program.empty()) return {};
  return program.parent_path() / L"servers.ini";
}

std::filesystem::path InstalledLicencesFolder() {
  const std::filesystem::path program = RunningProgramPath();
  if (program.empty()) return {};
  return program.parent_path() / L"licenses";
}

}  // namespace kelvane
