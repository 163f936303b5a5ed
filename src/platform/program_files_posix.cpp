/*
 * Finds the running program through /proc, holds a staged file by its descriptor and replaces this
 * process by exec. HeldFile's type check, reads, mode change and start use the one descriptor that
 * Open stored, so they stay with the same inode whatever happens to its name. Only the rename goes
 * by path, which is why MoveOver compares the files afterwards. Both ways of starting a program
 * mark the other descriptors close-on-exec first and come back only when exec failed.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

#include "platform/program_files.h"

extern char** environ;

namespace kelvane {

namespace fs = std::filesystem;

namespace {

// Every descriptor of this process is closed when the new program starts: it
// opens its own tables and display connection.
void CloseDescriptorsOnExec() {
  std::error_code error;
  // The numbers are gathered first and the flags set later, because the listing has a descriptor
  // of its own; it is closed by then, and F_GETFD fails for it.
  std::vector<int> fds;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd", error)) {
    try {
      fds.push_back(std::stoi(entry.path().filename().string()));
    } catch (...) {
    }
  }
  for (int fd : fds) {
    // Input, output and error stay open for the new program. The others are marked, not closed, so
    // this process can still use them if exec fails.
    if (fd <= 2) continue;
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

// The pointers lead into `arguments`, which must live unchanged until exec; exec finds the end of
// the list by the null pointer.
std::vector<char*> Argv(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

std::string Errno() { return std::strerror(errno); }

}  // namespace

fs::path RunningProgramPath() {
  std::error_code error;
  fs::path path = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : path;
}

std::vector<std::string> RunningProgramArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  std::string current;
  // A null byte ends each argument, so empty ones survive: the bytes a, 0, 0, b, 0 give "a", ""
  // and "b".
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

std::uint64_t RunningProcessId() { return static_cast<std::uint64_t>(::getpid()); }

bool SyncFileAt(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool HeldFile::Open(const fs::path& file, std::string& error) {
  Close();
  // O_NOFOLLOW makes the opening fail when the name itself is a symbolic link.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + file.filename().string() + ": " + Errno();
    return false;
  }
  struct stat info {};
  // The type is asked of the descriptor, not of the path, so the answer is about the file that is
  // held.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    error = "not a regular file: " + file.filename().string();
    return false;
  }
  path_ = file;
  handle_ = fd;
  return true;
}

bool HeldFile::IsOpen() const { return handle_ >= 0; }

void HeldFile::Close() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

bool HeldFile::ReadAll(const std::function<void(const unsigned char*, std::size_t)>& sink) {
  if (!IsOpen()) return false;
  unsigned char block[64 * 1024];
  off_t offset = 0;
  for (;;) {
    // pread keeps its place in `offset` and leaves the descriptor's position alone, so a second
    // ReadAll, for example after MoveOver, starts at the first byte again.
    const ssize_t got = ::pread(static_cast<int>(handle_), block, sizeof block, offset);
    if (got < 0 && errno == EINTR) continue;
    // Blocks already handed to the sink do not make a whole file; the caller must drop what it
    // gathered when this returns false.
    if (got < 0) return false;
    if (got == 0) return true;
    sink(block, static_cast<std::size_t>(got));
    offset += got;
  }
}

void HeldFile::TakePermissionsOf(const fs::path& like) {
  if (!IsOpen()) return;
  struct stat old_info {};
  // The mask keeps the permission bits and drops the file type: 0100755 becomes 0755.
  const mode_t mode = ::stat(like.c_str(), &old_info) == 0 && S_ISREG(old_info.st_mode)
                          ? (old_info.st_mode & 07777)
                          : 0644;
  ::fchmod(static_cast<int>(handle_), mode);
}

bool HeldFile::MoveOver(const fs::path& target, std::string& error) {
  if (!IsOpen()) {
    error = "not held: " + path_.filename().string();
    return false;
  }
  // rename(2) replaces the old file in one step, also a running program's.
  if (::rename(path_.c_str(), target.c_str()) != 0) {
    error = "cannot replace " + target.filename().string() + ": " + Errno();
    return false;
  }
  // The rename has happened, so the path follows it even if the comparison below fails.
  path_ = target;
  // Another process of the user could have put a file of its own under the
  // staged name between the check and the rename.
  struct stat held {};
  struct stat placed {};
  // lstat looks at a link itself instead of its target; device and inode number together identify
  // a file.
  if (::fstat(static_cast<int>(handle_), &held) != 0 || ::lstat(target.c_str(), &placed) != 0 ||
      held.st_dev != placed.st_dev || held.st_ino != placed.st_ino) {
    error = "the file put in place as " + target.filename().string() + " is not the one checked";
    return false;
  }
  return true;
}

bool HeldFile::Start(const std::vector<std::string>& arguments) {
  if (!IsOpen()) return false;
  std::vector<char*> argv = Argv(arguments);
  CloseDescriptorsOnExec();
  // The held descriptor itself: whatever the path names by now, the program
  // that starts is the file that was checked.
  ::fexecve(static_cast<int>(handle_), argv.data(), environ);
  return false;
}

bool KeepBackup(const fs::path& target, const fs::path& backup, std::string& error) {
  std::error_code ec;
  fs::remove(backup, ec);
  // A hard link cannot replace an existing name, hence the removal above. Renaming a new file over
  // `target` later leaves the old bytes under `backup`; writing into `target` in place would
  // change both names.
  fs::create_hard_link(target, backup, ec);
  if (!ec) return true;
  fs::copy_file(target, backup, fs::copy_options::overwrite_existing, ec);
  if (ec) error = "no backup of " + target.filename().string() + ": " + ec.message();
  return !ec;
}

bool RestoreFromBackup(const fs::path& target, const fs::path& backup) {
  return ::rename(backup.c_str(), target.c_str()) == 0;
}

bool WaitForProcessEnd(std::uint64_t pid, std::chrono::milliseconds limit) {
  // Waiting for this process itself could only run out the limit, and kill() takes 0 as the whole
  // process group.
  if (pid == RunningProcessId() || pid == 0) return true;
  const auto end = std::chrono::steady_clock::now() + limit;
  // Signal 0 is not delivered and only asks whether the process exists; EPERM means that it does,
  // under another user.
  while (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool StartProgram(const fs::path& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv = Argv(arguments);
  CloseDescriptorsOnExec();
  ::execv(program.c_str(), argv.data());
  return false;
}

}  // namespace kelvane
