#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/program_files.h"

namespace kelvane {

namespace fs = std::filesystem;

namespace {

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

bool SyncFileAt(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool PutFileInPlace(const fs::path& staged, const fs::path& target, const fs::path& backup,
                    bool had_old, std::string& error) {
  // The new file takes the permissions of the file it replaces (the program
  // stays executable); a file that is new to the folder gets rw-r--r--.
  struct stat old_info {};
  const mode_t mode = had_old && ::stat(target.c_str(), &old_info) == 0 && S_ISREG(old_info.st_mode)
                          ? (old_info.st_mode & 07777)
                          : 0644;
  ::chmod(staged.c_str(), mode);
  if (had_old && !KeepBackup(target, backup)) {
    error = "no backup of " + target.filename().string();
    return false;
  }
  // rename(2) replaces the old file in one step, also a running program's.
  std::error_code rename_error;
  fs::rename(staged, target, rename_error);
  if (rename_error) {
    error = "cannot replace " + target.filename().string() + ": " + rename_error.message();
    return false;
  }
  return true;
}

void RestoreFromBackup(const fs::path& target, const fs::path& backup) {
  std::error_code ignored;
  fs::rename(backup, target, ignored);
}

bool StartProgram(const fs::path& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  CloseDescriptorsOnExec();
  ::execv(program.c_str(), argv.data());
  return false;
}

}  // namespace kelvane
