#include <windows.h>
#include <io.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "platform/file_hooks.h"
#include "platform/file_system.h"

namespace kelvane {

namespace {

// Antivirus, the search indexer and backup software open a file for a moment
// after it changed; a replacement in that moment fails with one of these.
bool HeldForAMoment(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_ACCESS_DENIED;
}

// Long enough for such a scan, short enough that a file a program keeps open
// (a CSV in Excel) is told without a noticeable wait.
constexpr auto kHeldFileWait = std::chrono::seconds(1);
constexpr DWORD kHeldFileRetryMs = 50;

// Access denied is also what a file without the rights to replace it gives:
// a file held open without its deletion shared refuses an opening for
// deletion as a sharing violation, one without the rights as access denied.
bool TargetHeldOpen(const std::filesystem::path& target) {
  HANDLE handle =
      ::CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    ::CloseHandle(handle);
    return false;
  }
  return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

// Sets errno from the system's last error, for the callers that log errno.
void SetErrnoFromLastError() {
  const DWORD code = ::GetLastError();
  errno = code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL        ? ENOSPC
          : code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION ? EACCES
                                                                           : EIO;
}

// Flushes a file or a folder through a handle opened for writing (a folder
// needs FILE_FLAG_BACKUP_SEMANTICS to be opened at all, and FlushFileBuffers
// refuses a handle without write access). For a file just renamed, NTFS
// writes out its log up to the rename with the file's own metadata.
bool FlushByName(const std::filesystem::path& name) {
  HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    SetErrnoFromLastError();
    return false;
  }
  const bool flushed = ::FlushFileBuffers(handle) != 0;
  if (!flushed) SetErrnoFromLastError();
  ::CloseHandle(handle);
  return flushed;
}

}  // namespace

std::FILE* OpenStdioFile(const std::filesystem::path& file, const char* mode) {
  if (InjectedFileFault(FileCall::kOpen, file) != 0) return nullptr;
  const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  return NoteOpenedStdioFile(::_wfopen(file.c_str(), wide_mode.c_str()), file);
}

bool SyncStdioFile(std::FILE* file) {
  if (InjectedFileFault(FileCall::kSync, OpenedStdioFile(file)) != 0) return false;
  if (std::fflush(file) != 0) return false;
  auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)));
  return handle != INVALID_HANDLE_VALUE && ::FlushFileBuffers(handle) != 0;
}

bool SyncFolder(const std::filesystem::path& folder) {
  const std::filesystem::path named = folder.empty() ? std::filesystem::path(L".") : folder;
  if (InjectedFileFault(FileCall::kSyncFolder, named) != 0) return false;
  return FlushByName(named);
}

bool MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to,
                   std::error_code& error) {
  const auto give_up = std::chrono::steady_clock::now() + kHeldFileWait;
  for (;;) {
    const int fault = InjectedFileFault(FileCall::kRename, to);
    if (fault != 0 && fault < kSystemErrorFault) {
      error = std::error_code(fault, std::generic_category());
      return false;
    }
    // MOVEFILE_WRITE_THROUGH waits only for a move done as a copy and a
    // deletion; a rename on one drive stays in the system's cache until the
    // target is flushed below.
    if (fault == 0 && ::MoveFileExW(from.c_str(), to.c_str(),
                                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
      error.clear();
      NoteFileMoved(from, to);
      // The file is in place whatever the flush gives; a flush refused
      // leaves the rename to the system's own writing, and the folder sync
      // that follows every replacement tells whether that is all there is.
      if (InjectedFileFault(FileCall::kSync, to) == 0) FlushByName(to);
      return true;
    }
    DWORD code = fault != 0 ? static_cast<DWORD>(fault - kSystemErrorFault) : ::GetLastError();
    if (!HeldForAMoment(code) || std::chrono::steady_clock::now() >= give_up) {
      if (code == ERROR_ACCESS_DENIED && TargetHeldOpen(to)) code = ERROR_SHARING_VIOLATION;
      error = std::error_code(static_cast<int>(code), std::system_category());
      return false;
    }
    ::Sleep(kHeldFileRetryMs);
  }
}

bool HeldByAnotherProgram(const std::error_code& error) {
  return error.category() == std::system_category() &&
         (error.value() == ERROR_SHARING_VIOLATION || error.value() == ERROR_LOCK_VIOLATION);
}

bool WriteOwnerOnlyFile(const std::filesystem::path& file, std::string_view bytes) {
  // A new file in the user's own folder is the user's: its access list comes
  // from the folder, and no other process may open it while it is written.
  HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok =
      ::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
      written == bytes.size();
  ok = ::FlushFileBuffers(handle) && ok;
  ok = ::CloseHandle(handle) && ok;
  return ok;
}

std::tm LocalTime(std::time_t t) {
  std::tm parts{};
  localtime_s(&parts, &t);
  return parts;
}

}  // namespace kelvane
