// The lock is the lock file opened without sharing: no second process can
// open it while this handle is open, and Windows closes the handle when the
// process ends, however it ends.
#include <windows.h>

#include <string>

#include "platform/instance_lock.h"

namespace kelvane {

namespace {

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int length =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        length);
  return wide;
}

std::string SystemText(DWORD code) {
  char* text = nullptr;
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length > 0 && text != nullptr ? std::string(text, length) : std::string();
  if (text != nullptr) ::LocalFree(text);
  return message.empty() ? "error " + std::to_string(code) : message;
}

}  // namespace

InstanceLock::Outcome InstanceLock::TryTake(const std::filesystem::path& root,
                                            std::unique_ptr<InstanceLock>& lock,
                                            std::string* error) {
  const std::filesystem::path file = root / kInstanceLockFile;
  HANDLE handle = ::CreateFileW(file.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                                0,  // no sharing: the lock
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) {
      return Outcome::kHeldElsewhere;
    }
    if (error != nullptr) *error = file.string() + ": " + SystemText(code);
    return Outcome::kFailed;
  }
  lock.reset(new InstanceLock(reinterpret_cast<std::intptr_t>(handle)));
  return Outcome::kTaken;
}

InstanceLock::~InstanceLock() { ::CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

bool BringWindowToFront(const std::string& caption) {
  HWND window = ::FindWindowW(nullptr, Wide(caption).c_str());
  if (window == nullptr) return false;
  if (::IsIconic(window)) ::ShowWindow(window, SW_RESTORE);
  return ::SetForegroundWindow(window) != FALSE;
}

}  // namespace kelvane
