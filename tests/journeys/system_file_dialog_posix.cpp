/*
 * Reports that no system dialog is open, whatever path it is given.
 */
#include "journeys/system_file_dialog.h"

namespace kelvane::test {

std::optional<std::string> SystemSaveDialogProposal() { return std::nullopt; }

bool SaveInSystemDialog(const std::filesystem::path& /*path*/) { return false; }

}  // namespace kelvane::test
