/*
 * Remembers in a small file in the program's folder which update could not be installed and
 * whether the operator has been told. The file has two lines, the version and the state, for
 * example "1.2.0" and "told". NoteFailedUpdate logs the failure and writes the record as not told;
 * ReadFailedUpdate gives it back later, and ForgetFailedUpdate deletes it.
 */
#include "app/update_failure.h"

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
  // A missing, empty or versionless record counts as no failure at all.
  if (!std::getline(in, failed.version) || failed.version.empty()) return std::nullopt;
  std::getline(in, state);
  // Only the exact word counts as told. A missing or different second line reads as not told, so a
  // doubtful record leads to one message too many rather than to none.
  failed.told = state == kTold;
  return failed;
}

bool WriteFailedUpdate(const fs::path& program_dir, const FailedUpdate& failed) {
  if (program_dir.empty()) return false;
  return WriteFileAtomically(FailedUpdateFile(program_dir),
                             failed.version + "\n" + (failed.told ? kTold : kNotTold) + "\n");
}

void ForgetFailedUpdate(const fs::path& program_dir) {
  if (program_dir.empty()) return;
  std::error_code ignored;
  fs::remove(FailedUpdateFile(program_dir), ignored);
}

bool NoteFailedUpdate(const StagedUpdate& update, const std::string& reason) {
  // The placeholder keeps the first line filled, because ReadFailedUpdate rejects a record with an
  // empty version.
  const std::string version = update.version.empty() ? "?" : update.version;
  if (!update.log_file.empty()) {
    AppendLogEntry(update.log_file, "업데이트 실패: 새 버전 " + version +
                                        "을(를) 설치하지 못해 지금 버전을 그대로 둡니다. (" +
                                        reason + ")");
  }
  // The result speaks for the record only, not for the log entry. An earlier record is replaced,
  // and its told state starts over.
  return WriteFailedUpdate(update.program_dir, {version, false});
}

std::string FailedUpdateText(const std::string& version, const fs::path& log_file) {
  // The whole path: the operator reads it out to the support desk, who
  // cannot guess the PC's folders.
  return "프로그램을 새 버전(" + version +
         ")으로 바꾸지 못해 지금 버전으로 계속합니다.\n"
         "이 버전은 다시 받지 않습니다. 자세한 내용은 " +
         PathToUtf8(log_file) + " 파일에 있습니다.";
}

}  // namespace kelvane
