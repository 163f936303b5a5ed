#include <windows.h>
#include <io.h>

#include <string>

#include "platform/file_system.h"

namespace kelvane {

std::FILE* OpenStdioFile(const std::filesystem::path& file, const char* mode) {
  const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  return ::_wfopen(file.c_str(), wide_mode.c_str());
}

bool SyncStdioFile(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
  auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)));
  return handle != INVALID_HANDLE_VALUE && ::FlushFileBuffers(handle) != 0;
}

bool SyncFolder(const std::filesystem::path& /*folder*/) { return true; }

bool MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to,
                   std::error_code& error) {
  // Write-through: the call returns once the rename is on the disk.
  if (::MoveFileExW(from.c_str(), to.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
    error.clear();
    return true;
  }
  error = std::error_code(static_cast<int>(::GetLastError()), std::system_category());
  return false;
}

std::tm LocalTime(std::time_t t) {
  std::tm parts{};
  localtime_s(&parts, &t);
  return parts;
}

}  // namespace kelvane
