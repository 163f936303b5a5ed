/*
 * Holds one downloaded update until the program ends, then puts its files in place and starts the
 * new program. SetPendingUpdate stores the update in a slot guarded by a mutex, and
 * ApplyPendingUpdateAndRestart takes it out, so it is tried once. ApplyStagedUpdate verifies every
 * staged file before it touches the program's folder, then replaces the files one at a time and
 * undoes the finished ones if a later one fails. The backups live inside the staging folder, so
 * that folder may be removed only after a rollback has ended.
 */
#include "app/update_apply.h"

#include <sodium.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <utility>

#include "platform/file_system.h"
#include "platform/program_files.h"

namespace kelvane {

namespace fs = std::filesystem;

namespace {

// A static inside a function is built on first use, so the mutex and the slot below are ready even
// for a call made during static initialisation. The slot must be touched only with this mutex
// held.
std::mutex& PendingMutex() {
  static std::mutex mutex;
  return mutex;
}

std::optional<StagedUpdate>& PendingSlot() {
  static std::optional<StagedUpdate> slot;
  return slot;
}

// Errors are swallowed: a folder that cannot be removed does not change the outcome already
// decided.
void RemoveStaging(const fs::path& staging) {
  std::error_code error;
  fs::remove_all(staging, error);
}

}  // namespace

fs::path StagingDir(const fs::path& program_dir) { return program_dir / ".kelvane-update"; }

void RemoveUpdateLeftovers(const fs::path& program_dir) {
  // An empty path would make the staging path relative, and the removal would then act on the
  // current folder.
  if (program_dir.empty()) return;
  std::error_code ignored;
  fs::remove_all(StagingDir(program_dir) / ".backup", ignored);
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
    // The last block is usually short: the read then sets the end and fail flags, but gcount()
    // still tells how many bytes came. A file of 100,000 bytes gives 65,536 and then 34,464. An
    // empty file leaves the loop at once with size 0 and the hash of no data, which counts as
    // success.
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

bool ApplyStagedUpdate(const StagedUpdate& update, std::string* error) {
  // Every refusal ends here: the reason is stored if the caller wants it, and the staging folder
  // goes, so the same files cannot be tried again.
  auto fail = [&](std::string why) {
    if (error != nullptr) *error = std::move(why);
    RemoveStaging(update.staging_dir);
    return false;
  };
  if (update.files.empty()) return fail("no files");
  // What is on disk now must still be exactly what the publisher signed.
  for (const UpdateFile& file : update.files) {
    // The name is checked before it is joined to a folder, since a name with path parts could lead
    // outside the staging or program folder.
    if (!IsPlainFileName(file.name)) return fail("not a plain file name: " + file.name);
    std::array<unsigned char, 32> sha256{};
    std::int64_t size = -1;
    const fs::path staged = update.staging_dir / file.name;
    if (fs::is_symlink(staged) || !HashFile(staged, sha256, size)) {
      return fail("staged file unreadable: " + file.name);
    }
    if (size != file.size || sha256 != file.sha256)
      return fail("staged file changed: " + file.name);
    // The content is synced before any file is moved, so that a rename does not put a file in
    // place whose data has not reached the disk.
    if (!SyncFileAt(staged)) return fail("staged file not written: " + file.name);
  }

  const fs::path backups = update.staging_dir / ".backup";
  std::error_code ec;
  fs::create_directories(backups, ec);
  if (ec) return fail("no backup folder: " + ec.message());

  struct Moved {
    fs::path target;
    fs::path backup;
    bool had_old;
  };
  std::vector<Moved> moved;
  // Undoes the finished replacements, newest first. If the third of three files fails, the second
  // is handled and then the first: a file that had a predecessor gets it back, a newly added one
  // is deleted. It must run before fail(), which deletes the backups together with the staging
  // folder.
  auto roll_back = [&] {
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
      std::error_code ignored;
      if (it->had_old) {
        RestoreFromBackup(it->target, it->backup);
      } else {
        fs::remove(it->target, ignored);
      }
    }
    SyncFolder(update.program_dir);
  };
  for (const UpdateFile& file : update.files) {
    const fs::path target = update.program_dir / file.name;
    const fs::path backup = backups / file.name;
    const bool had_old = fs::is_regular_file(target, ec);
    // symlink_status does not follow links, so a folder or a dangling link under this name also
    // counts as existing and stops the update instead of being replaced.
    if (!had_old && fs::exists(fs::symlink_status(target, ec))) {
      roll_back();
      return fail("not a regular file in the program's folder: " + file.name);
    }
    std::string why;
    if (!PutFileInPlace(update.staging_dir / file.name, target, backup, had_old, why)) {
      roll_back();
      return fail(why);
    }
    // Recorded only after the move succeeded, so a rollback covers completed replacements alone.
    moved.push_back({target, backup, had_old});
  }
  SyncFolder(update.program_dir);
  RemoveStaging(update.staging_dir);
  return true;
}

void SetPendingUpdate(StagedUpdate update) {
  std::lock_guard<std::mutex> lock(PendingMutex());
  // A later update replaces one still waiting.
  PendingSlot() = std::move(update);
}

std::optional<StagedUpdate> TakePendingUpdate() {
  std::lock_guard<std::mutex> lock(PendingMutex());
  std::optional<StagedUpdate> update = std::move(PendingSlot());
  // Moving from an optional leaves it engaged with a moved-from value, so without the reset a
  // second call would return a hollow update.
  PendingSlot().reset();
  return update;
}

fs::path ProgramPath() { return RunningProgramPath(); }

std::vector<std::string> ProgramArguments() { return RunningProgramArguments(); }

int ApplyPendingUpdateAndRestart(int exit_code, const ExecFunction& exec) {
  std::optional<StagedUpdate> update = TakePendingUpdate();
  if (!update) return exit_code;
  std::string error;
  if (!ApplyStagedUpdate(*update, &error)) {
    std::fprintf(stderr, "kelvane: the update was not applied: %s\n", error.c_str());
    return exit_code;
  }
  if (!update->restart || update->program_path.empty()) return exit_code;
  std::vector<std::string> arguments = ProgramArguments();
  // The new program expects its own name as the first argument, even when the original arguments
  // are not available.
  if (arguments.empty()) arguments.push_back(update->program_path.string());
  // Buffered output would be lost if the process is replaced, so all open output streams are
  // flushed first.
  std::fflush(nullptr);
  if (exec) {
    exec(update->program_path, arguments);
  } else {
    StartProgram(update->program_path, arguments);
  }
  return exit_code;
}

}  // namespace kelvane
