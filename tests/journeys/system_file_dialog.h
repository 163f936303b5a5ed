// The file-save dialog of the system, where the program shows one (Windows):
// the person fills in the file name and presses Save there. It runs its own
// message loop, in which the program's queued work waits, so the person
// handles it without the GUI thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kelvane::test {

// The file name the open dialog proposes; nothing while none is open (and
// always on Linux, where the dialog is Qt's own).
std::optional<std::string> SystemSaveDialogProposal();
// Types `path` into the open dialog and presses Save; false when none is open.
bool SaveInSystemDialog(const std::filesystem::path& path);

}  // namespace kelvane::test
