/*
 * Keeps the note of an update that could not be put in place, as a small text file in the
 * program's folder: one line each for the version, whether the operator was told, and whether the
 * failure may pass. Writing replaces the whole record, so it speaks of one version at a time. An
 * empty program folder means there is no record to read, write or remove.
 */
#include "update/update_failure.h"

#include <sstream>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/file_system.h"
#include "store/files.h"

namespace kelvane {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTold = "told";
constexpr const char* kNotTold = "not told";
constexpr const char* kPassing = "passing";
constexpr const char* kNeverAgain = "never again";

}  // namespace

fs::path FailedUpdateFile(const fs::path& program_dir) {
  return program_dir / ".kelvane-update-failed";
}

std::optional<FailedUpdate> ReadFailedUpdate(const fs::path& program_dir) {
  if (program_dir.empty()) return std::nullopt;
  std::string bytes;
  if (!ReadWholeFile(FailedUpdateFile(program_dir), bytes)) return std::nullopt;
  std::istringstream in(bytes);
  FailedUpdate failed;
  std::string state;
  // The version is the one line a record must have; without it the record counts as absent.
  if (!std::getline(in, failed.version) || failed.version.empty()) return std::nullopt;
  std::getline(in, state);
  // Only the exact word counts, so a missing or damaged second line reads as not told.
  failed.told = state == kTold;
  // A record without the third line is an earlier version's: never again.
  std::string kind;
  std::getline(in, kind);
  failed.passing = kind == kPassing;
  return failed;
}

bool WriteFailedUpdate(const fs::path& program_dir, const FailedUpdate& failed) {
  if (program_dir.empty()) return false;
  // Version 1.0.3 that failed in passing and is not yet told gives the lines "1.0.3", "not told"
  // and "passing".
  return WriteFileAtomically(FailedUpdateFile(program_dir),
                             failed.version + "\n" + (failed.told ? kTold : kNotTold) + "\n" +
                                 (failed.passing ? kPassing : kNeverAgain) + "\n");
}

void ForgetFailedUpdate(const fs::path& program_dir) {
  if (program_dir.empty()) return;
  std::error_code ignored;
  fs::remove(FailedUpdateFile(program_dir), ignored);
}

bool NoteFailedUpdate(const StagedUpdate& update, const std::string& reason, UpdateFailure kind) {
  // An empty first line would make ReadFailedUpdate report no record, so an unknown version is
  // written as "?".
  const std::string version = update.version.empty() ? "?" : update.version;
  const bool passing = kind == UpdateFailure::kPassing;
  if (!update.log_file.empty()) {
    AppendLogEntry(update.log_file, "업데이트 실패: 새 버전 " + version +
                                        "을(를) 설치하지 못해 지금 버전을 그대로 둡니다." +
                                        (passing ? " 다음 시작 때 다시 설치합니다." : "") + " (" +
                                        reason + ")");
  }
  // The result speaks of the record, not of the log entry; FinishHandedOverUpdate starts the
  // installed program after a failure only when it is true.
  return WriteFailedUpdate(update.program_dir, {version, false, passing});
}

std::string FailedUpdateText(const std::string& version, const fs::path& log_file, bool passing) {
  // The whole path: the operator reads it out to the support desk, who
  // cannot guess the PC's folders.
  return "프로그램을 새 버전(" + version + ")으로 바꾸지 못해 지금 버전으로 계속합니다.\n" +
         std::string(passing ? "다음에 프로그램을 시작할 때 다시 설치합니다. "
                             : "이 버전은 다시 받지 않습니다. ") +
         "자세한 내용은 " + PathToUtf8(log_file) + " 파일에 있습니다.";
}

}  // namespace kelvane
