// An update that could not be put in place. It is logged in Info.log and
// recorded beside the program, so that the operator is told once, and the
// check does not download that version again at every start only to fail
// again. A version that is not what its publisher signed is never tried
// again: a later version is. One that failed in passing (UpdateFailure) is
// left alone by the start that tells of it, which the old program makes at
// once, and tried again at the start after it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "update/update_apply.h"

namespace kelvane {

struct FailedUpdate {
  std::string version;
  bool told = false;
  bool passing = false;
};

std::filesystem::path FailedUpdateFile(const std::filesystem::path& program_dir);
std::optional<FailedUpdate> ReadFailedUpdate(const std::filesystem::path& program_dir);
bool WriteFailedUpdate(const std::filesystem::path& program_dir, const FailedUpdate& failed);
void ForgetFailedUpdate(const std::filesystem::path& program_dir);

// Logs the failure in the update's log and records it, not yet told. False
// when the record could not be written.
bool NoteFailedUpdate(const StagedUpdate& update, const std::string& reason,
                      UpdateFailure kind = UpdateFailure::kNeverAgain);

// What the operator is told, naming the log with its whole path.
std::string FailedUpdateText(const std::string& version, const std::filesystem::path& log_file,
                             bool passing = false);

}  // namespace kelvane
