/*
 * Opens, syncs and renames files through stdio and POSIX calls. The stream, folder and rename
 * functions first ask InjectedFileFault, and a fault makes them fail before they touch the disk.
 * Opened streams and finished moves are reported to the Note hooks, and SyncStdioFile gets the
 * stream's path back from OpenedStdioFile.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_hooks.h"
#include "platform/file_system.h"

namespace kelvane {

std::FILE* OpenStdioFile(const std::filesystem::path& file, const char* mode) {
  if (InjectedFileFault(FileCall::kOpen, file) != 0) return nullptr;
  return NoteOpenedStdioFile(std::fopen(file.c_str(), mode), file);
}

bool SyncStdioFile(std::FILE* file) {
  if (InjectedFileFault(FileCall::kSync, OpenedStdioFile(file)) != 0) return false;
  // fsync covers only what the kernel already has, so stdio's own buffer goes first.
  if (std::fflush(file) != 0) return false;
  return ::fsync(::fileno(file)) == 0;
}

bool SyncFolder(const std::filesystem::path& folder) {
  // A bare file name has an empty parent path, which open() refuses.
  const std::filesystem::path named = folder.empty() ? std::filesystem::path(".") : folder;
  if (InjectedFileFault(FileCall::kSyncFolder, named) != 0) return false;
  const int fd = ::open(named.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  // close() may change errno, so the value fsync left is kept for the caller.
  const int error = errno;
  ::close(fd);
  errno = error;
  return ok;
}

bool MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to,
                   std::error_code& error) {
  if (int fault = InjectedFileFault(FileCall::kRename, to)) {
    error = std::error_code(fault, std::generic_category());
    return false;
  }
  // rename(2) replaces the target atomically.
  std::filesystem::rename(from, to, error);
  if (error) return false;
  NoteFileMoved(from, to);
  return true;
}

bool HeldByAnotherProgram(const std::error_code& /*error*/) { return false; }

bool WriteOwnerOnlyFile(const std::filesystem::path& file, std::string_view bytes) {
  // O_EXCL refuses an existing name, so the file has mode 0600 from its first moment.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  // The call stands before `ok`, so it runs even after a failed write; the same order below keeps
  // the descriptor from leaking.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  return ok;
}

std::tm LocalTime(std::time_t t) {
  std::tm parts{};
  localtime_r(&t, &parts);
  return parts;
}

}  // namespace kelvane
