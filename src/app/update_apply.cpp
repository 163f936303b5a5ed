#include "app/update_apply.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <utility>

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

// Makes renames in the folder durable before the next step relies on them.
void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool SyncFile(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// A second name for the old file, so that it survives the rename over it.
// A copy where the file system has no hard links.
bool KeepBackup(const fs::path& target, const fs::path& backup) {
  std::error_code error;
  fs::remove(backup, error);
  fs::create_hard_link(target, backup, error);
  if (!error) return true;
  fs::copy_file(target, backup, fs::copy_options::overwrite_existing, error);
  return !error;
}

void RemoveStaging(const fs::path& staging) {
  std::error_code error;
  fs::remove_all(staging, error);
}

// Every descriptor of this process is closed when the new program starts: it
// opens its own tables and display connection.
void CloseDescriptorsOnExec() {
  std::error_code error;
  std::vector<int> fds;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd", error)) {
    try {
      fds.push_back(std::stoi(entry.path().filename().string()));
    } catch (...) {
    }
  }
  for (int fd : fds) {
    if (fd <= 2) continue;
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

void ExecProgram(const fs::path& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  CloseDescriptorsOnExec();
  ::execv(program.c_str(), argv.data());
}

}  // namespace

fs::path StagingDir(const fs::path& program_dir) { return program_dir / ".kelvane-update"; }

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

bool ApplyStagedUpdate(const StagedUpdate& update, std::string* error) {
  auto fail = [&](std::string why) {
    if (error != nullptr) *error = std::move(why);
    RemoveStaging(update.staging_dir);
    return false;
  };
  if (update.files.empty()) return fail("no files");
  // What is on disk now must still be exactly what the publisher signed.
  for (const UpdateFile& file : update.files) {
    if (!IsPlainFileName(file.name)) return fail("not a plain file name: " + file.name);
    std::array<unsigned char, 32> sha256{};
    std::int64_t size = -1;
    const fs::path staged = update.staging_dir / file.name;
    if (fs::is_symlink(staged) || !HashFile(staged, sha256, size)) {
      return fail("staged file unreadable: " + file.name);
    }
    if (size != file.size || sha256 != file.sha256)
      return fail("staged file changed: " + file.name);
    if (!SyncFile(staged)) return fail("staged file not written: " + file.name);
  }

  const fs::path backups = update.staging_dir / ".backup";
  std::error_code ec;
  fs::create_directories(backups, ec);
  if (ec) return fail("no backup folder: " + ec.message());

  // A new file takes the permissions of the file it replaces (the program
  // stays executable); a file that is new to the folder gets rw-r--r--.
  for (const UpdateFile& file : update.files) {
    const fs::path target = update.program_dir / file.name;
    struct stat old_info {};
    const mode_t mode = ::stat(target.c_str(), &old_info) == 0 && S_ISREG(old_info.st_mode)
                            ? (old_info.st_mode & 07777)
                            : 0644;
    ::chmod((update.staging_dir / file.name).c_str(), mode);
  }

  struct Moved {
    fs::path target;
    fs::path backup;
    bool had_old;
  };
  std::vector<Moved> moved;
  auto roll_back = [&] {
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
      std::error_code ignored;
      if (it->had_old) {
        fs::rename(it->backup, it->target, ignored);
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
    if (!had_old && fs::exists(fs::symlink_status(target, ec))) {
      roll_back();
      return fail("not a regular file in the program's folder: " + file.name);
    }
    if (had_old && !KeepBackup(target, backup)) {
      roll_back();
      return fail("no backup of " + file.name);
    }
    std::error_code rename_error;
    fs::rename(update.staging_dir / file.name, target, rename_error);
    if (rename_error) {
      roll_back();
      return fail("cannot replace " + file.name + ": " + rename_error.message());
    }
    moved.push_back({target, backup, had_old});
  }
  SyncFolder(update.program_dir);
  RemoveStaging(update.staging_dir);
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

fs::path ProgramPath() {
  std::error_code error;
  fs::path path = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : path;
}

std::vector<std::string> ProgramArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  std::string current;
  for (char c : bytes) {
    if (c == '\0') {
      arguments.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) arguments.push_back(std::move(current));
  return arguments;
}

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
  if (arguments.empty()) arguments.push_back(update->program_path.string());
  std::fflush(nullptr);
  if (exec) {
    exec(update->program_path, arguments);
  } else {
    ExecProgram(update->program_path, arguments);
  }
  return exit_code;
}

}  // namespace kelvane
