#include "update/update_apply.h"

#include <sodium.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <utility>

#include "common/program_end.h"
#include "platform/file_system.h"
#include "platform/program_files.h"
#include "store/files.h"
#include "update/update_added_files.h"
#include "update/update_failure.h"
#include "update/update_handover.h"
#include "update/update_lock.h"

namespace kelvane {

namespace fs = std::filesystem;

namespace {

std::mutex& PendingMutex() {
  static std::mutex mutex;
  return mutex;
}

std::optional<StagedUpdate>& PendingSlot() {
  static std::optional<StagedUpdate> slot;
  return slot;
}

std::mutex& HookMutex() {
  static std::mutex mutex;
  return mutex;
}

UpdateStepHook& HookSlot() {
  static UpdateStepHook hook;
  return hook;
}

// The backup of a file is on the disk, its bytes and its name, before the new
// file goes over the old one: a power cut in between leaves the old file in
// one of the two places.
bool SyncBackup(const fs::path& backup, std::string& error) {
  std::FILE* file = OpenStdioFile(backup, "r+b");
  bool synced = file != nullptr && SyncStdioFile(file);
  if (file != nullptr) synced = std::fclose(file) == 0 && synced;
  synced = synced && SyncFolder(backup.parent_path());
  if (!synced) error = "the backup of " + PathToUtf8(backup.filename()) + " is not on the disk";
  return synced;
}

}  // namespace

bool HeldFileMatches(HeldFile& held, const UpdateFile& file) {
  if (sodium_init() < 0) return false;
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  std::int64_t size = 0;
  const bool read = held.ReadAll([&](const unsigned char* data, std::size_t got) {
    crypto_hash_sha256_update(&state, data, static_cast<unsigned long long>(got));
    size += static_cast<std::int64_t>(got);
  });
  std::array<unsigned char, 32> sha256{};
  crypto_hash_sha256_final(&state, sha256.data());
  return read && size == file.size && sha256 == file.sha256;
}

namespace {

// The running program's own file goes last: whatever fails before it, the
// old program stays whole and starts.
std::vector<UpdateFile> ProgramFileLast(const StagedUpdate& update) {
  std::vector<UpdateFile> files;
  std::optional<UpdateFile> program;
  for (const UpdateFile& file : update.files) {
    if (IsRunningProgramFile(update, file)) {
      program = file;
    } else {
      files.push_back(file);
    }
  }
  if (program) files.push_back(*program);
  return files;
}

}  // namespace

constexpr const char* kBackupFolder = ".backup";
// The backups of an update that is whole, which no start puts back.
constexpr const char* kReplacedFolder = ".replaced";

fs::path StagingDir(const fs::path& program_dir) { return program_dir / ".kelvane-update"; }

namespace {

bool SameBytes(const fs::path& a, const fs::path& b) {
  std::array<unsigned char, 32> a_sha{}, b_sha{};
  std::int64_t a_size = 0, b_size = 0;
  return HashFile(a, a_sha, a_size) && HashFile(b, b_sha, b_size) && a_sha == b_sha &&
         a_size == b_size;
}

// The backups of an update that was cut short go back over whatever the update
// had put in place, so that the program's files are again the old version's,
// whole. Unless the new program is in place already: its file is moved last,
// every other file is new then, and the program has started from it (Windows
// could not put a running program's file back anyway).
void RestoreBackups(const fs::path& program_dir, const fs::path& backups) {
  const fs::path program = ProgramPath();
  if (program.parent_path() == program_dir && fs::exists(backups / program.filename()) &&
      !SameBytes(program, backups / program.filename())) {
    return;
  }
  std::error_code error;
  bool restored = false;
  for (fs::directory_iterator it(backups, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file()) continue;
    const fs::path target = program_dir / it->path().filename();
    if (SameBytes(target, it->path())) continue;
    restored = RestoreFromBackup(target, it->path()) || restored;
  }
  if (restored) SyncFolder(program_dir);
}

}  // namespace

void RemoveUpdateLeftovers(const fs::path& program_dir) {
  if (program_dir.empty()) return;
  const fs::path staging = StagingDir(program_dir);
  std::error_code error;
  if (!fs::exists(staging, error)) return;
  // Another start's update on its way, or a folder nobody may write.
  if (!HoldUpdateLock(staging)) return;
  RestoreBackups(program_dir, staging / kBackupFolder);
  RemoveStagingUnlessHeld(staging);
}

bool HashFile(const fs::path& file, std::array<unsigned char, 32>& sha256, std::int64_t& size) {
  if (sodium_init() < 0) return false;
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  size = 0;
  char block[64 * 1024];
  while (in) {
    in.read(block, sizeof block);
    const std::streamsize got = in.gcount();
    if (got <= 0) break;
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(block),
                              static_cast<unsigned long long>(got));
    size += got;
  }
  if (in.bad()) return false;
  crypto_hash_sha256_final(&state, sha256.data());
  return true;
}

std::string UpdateStepName(UpdateStep step) {
  switch (step) {
    case UpdateStep::kHandOver:
      return "hand-over";
    case UpdateStep::kWait:
      return "wait";
    case UpdateStep::kCheck:
      return "check";
    case UpdateStep::kBackup:
      return "backup";
    case UpdateStep::kMove:
      return "move";
    case UpdateStep::kCheckInPlace:
      return "check-in-place";
    case UpdateStep::kCleanUp:
      return "clean-up";
    case UpdateStep::kStart:
      return "start";
  }
  return "?";
}

void SetUpdateStepHook(UpdateStepHook hook) {
  std::lock_guard<std::mutex> lock(HookMutex());
  HookSlot() = std::move(hook);
}

bool UpdateStepAllowed(UpdateStep step, const std::string& file) {
  UpdateStepHook hook;
  {
    std::lock_guard<std::mutex> lock(HookMutex());
    hook = HookSlot();
  }
  return !hook || hook(step, file);
}

bool ApplyStagedUpdate(const StagedUpdate& update, std::string* error, UpdateFailure* kind) {
  std::vector<HeldFile> held;
  UpdateFailure failure = UpdateFailure::kPassing;
  auto fail = [&](std::string why) {
    if (error != nullptr) *error = std::move(why);
    if (kind != nullptr) *kind = failure;
    held.clear();
    RemoveStagingUnlessHeld(update.staging_dir);
    return false;
  };
  auto never_again = [&](std::string why) {
    failure = UpdateFailure::kNeverAgain;
    return fail(std::move(why));
  };
  if (update.files.empty()) return never_again("no files");
  const std::vector<UpdateFile> files = ProgramFileLast(update);
  // What is on disk now must still be exactly what the publisher signed, and
  // stays so: each file is held from this check until it is in place.
  for (const UpdateFile& file : files) {
    if (!IsPlainFileName(file.name)) return never_again("not a plain file name: " + file.name);
    if (!UpdateStepAllowed(UpdateStep::kCheck, file.name))
      return never_again("check failed: " + file.name);
    std::string why;
    HeldFile& staged = held.emplace_back();
    if (!staged.Open(update.staging_dir / file.name, why)) {
      return fail("staged file unreadable: " + file.name + " (" + why + ")");
    }
    if (!HeldFileMatches(staged, file)) return never_again("staged file changed: " + file.name);
  }

  // Listed for the uninstaller before any of them is in place.
  if (std::string why; !NoteUpdateAddedFiles(update, why) && !update.log_file.empty()) {
    AppendLogEntry(update.log_file,
                   "업데이트: 제거 프로그램이 지울 파일 목록을 쓰지 못했습니다 (" + why + ")");
  }

  const fs::path backups = update.staging_dir / kBackupFolder;
  std::error_code ec;
  fs::create_directories(backups, ec);
  if (ec) return fail("no backup folder: " + ec.message());

  struct Moved {
    fs::path target;
    fs::path backup;
    bool had_old;
  };
  std::vector<Moved> moved;
  auto roll_back = [&](std::string why, UpdateFailure why_kind = UpdateFailure::kPassing) {
    failure = why_kind;
    // A held file cannot be replaced, not even by its own backup.
    held.clear();
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
      std::error_code ignored;
      if (it->had_old) {
        RestoreFromBackup(it->target, it->backup);
      } else {
        fs::remove(it->target, ignored);
      }
    }
    SyncFolder(update.program_dir);
    return fail(std::move(why));
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    const UpdateFile& file = files[i];
    const fs::path target = update.program_dir / file.name;
    const fs::path backup = backups / file.name;
    const bool had_old = fs::is_regular_file(target, ec);
    if (!had_old && fs::exists(fs::symlink_status(target, ec))) {
      return roll_back("not a regular file in the program's folder: " + file.name,
                       UpdateFailure::kNeverAgain);
    }
    std::string why;
    if (had_old && (!UpdateStepAllowed(UpdateStep::kBackup, file.name) ||
                    !KeepBackup(target, backup, why) || !SyncBackup(backup, why))) {
      return roll_back(why.empty() ? "no backup of " + file.name : why);
    }
    held[i].TakePermissionsOf(target);
    if (!UpdateStepAllowed(UpdateStep::kMove, file.name) || !held[i].MoveOver(target, why)) {
      // A move that went through and then found another file in place is
      // undone like the others.
      if (!fs::exists(update.staging_dir / file.name)) moved.push_back({target, backup, had_old});
      return roll_back(why.empty() ? "cannot replace " + file.name : why);
    }
    moved.push_back({target, backup, had_old});
    // Read once more where it now is, through the same handle.
    if (!UpdateStepAllowed(UpdateStep::kCheckInPlace, file.name) ||
        !HeldFileMatches(held[i], file)) {
      return roll_back("changed on its way in place: " + file.name, UpdateFailure::kNeverAgain);
    }
  }
  SyncFolder(update.program_dir);
  held.clear();
  // From here on the update is whole: a start that finds what it left must
  // not put the old files back. One rename says so, whenever it is killed.
  fs::rename(backups, update.staging_dir / kReplacedFolder, ec);
  if (ec) fs::remove_all(backups, ec);
  SyncFolder(update.staging_dir);
  ForgetFailedUpdate(update.program_dir);
  // Leftovers go at the next start when this step cannot remove them.
  if (UpdateStepAllowed(UpdateStep::kCleanUp, "")) RemoveStagingUnlessHeld(update.staging_dir);
  return true;
}

void SetPendingUpdate(StagedUpdate update) {
  std::lock_guard<std::mutex> lock(PendingMutex());
  PendingSlot() = std::move(update);
}

std::optional<StagedUpdate> TakePendingUpdate() {
  std::lock_guard<std::mutex> lock(PendingMutex());
  std::optional<StagedUpdate> update = std::move(PendingSlot());
  PendingSlot().reset();
  return update;
}

fs::path ProgramPath() { return RunningProgramPath(); }

std::vector<std::string> ProgramArguments() { return RunningProgramArguments(); }

int ApplyPendingUpdateAndRestart(int exit_code, const ExecFunction& exec) {
  std::optional<StagedUpdate> update = TakePendingUpdate();
  if (!update) return exit_code;
  // The system asked the program to end: no program is started after that.
  // The staged files go; the next start's check finds the version again.
  if (ProgramEnding()) {
    RemoveStagingUnlessHeld(update->staging_dir);
    return exit_code;
  }
  std::vector<std::string> arguments = ProgramArguments();
  if (arguments.empty()) arguments.push_back(PathToUtf8(update->program_path));
  PutUpdateInPlaceAndRestart(*update, arguments, exec);
  return exit_code;
}

void PutUpdateInPlaceAndRestart(const StagedUpdate& update,
                                const std::vector<std::string>& arguments,
                                const ExecFunction& exec) {
  std::string error;
  UpdateFailure kind = UpdateFailure::kPassing;
  if (UpdateReplacesRunningProgram(update)) {
    // Returns only when the new program could not be started.
    if (HandOverUpdate(update, arguments, exec, error, kind)) return;
  } else if (ApplyStagedUpdate(update, &error, &kind)) {
    StartInstalledProgram(update, arguments, exec);
    return;
  }
  RemoveStagingUnlessHeld(update.staging_dir);
  // The old program is still whole; it starts again and tells the operator,
  // unless the failure could not be recorded, when it would only try again.
  if (NoteFailedUpdate(update, error, kind)) StartInstalledProgram(update, arguments, exec);
}

}  // namespace kelvane
