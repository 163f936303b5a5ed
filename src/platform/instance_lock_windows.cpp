// The lock is the lock file opened without sharing: no second process can
// open it while this handle is open, and Windows closes the handle when the
// process ends, however it ends.
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/error_text.h"
#include "platform/file_system.h"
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

bool HeldElsewhere(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

}  // namespace

InstanceLock::Outcome InstanceLock::TryTake(const std::filesystem::path& root,
                                            std::unique_ptr<InstanceLock>& lock,
                                            std::string* error) {
  const std::filesystem::path file = root / kInstanceLockFile;
  HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                                0,  // no sharing: the lock
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE && !HeldElsewhere(::GetLastError())) {
    // A lock file we may only read (a read-only root or medium, a read-only
    // file) locks as well: the lock is the sharing, not the access.
    handle = ::CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    if (HeldElsewhere(code)) return Outcome::kHeldElsewhere;
    if (error != nullptr) {
      *error = PathToUtf8(file) + ": " +
               ErrorText(std::error_code(static_cast<int>(code), std::system_category()));
    }
    return Outcome::kFailed;
  }
  lock.reset(new InstanceLock(reinterpret_cast<std::intptr_t>(handle)));
  return Outcome::kTaken;
}

InstanceLock::~InstanceLock() { ::CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

namespace {

struct TitleSearch {
  std::wstring caption;
  HWND found = nullptr;
};

// The caption alone, or followed by a blank and more (the version, the shop).
BOOL CALLBACK FindTitled(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<TitleSearch*>(param);
  wchar_t title[512] = {};
  const int length = ::GetWindowTextW(window, title, 512);
  if (length <= 0) return TRUE;
  const std::wstring_view text(title, static_cast<std::size_t>(length));
  const std::wstring_view caption = search->caption;
  const bool named = text == caption ||
                     (text.size() > caption.size() && text.substr(0, caption.size()) == caption &&
                      text[caption.size()] == L' ');
  if (!named) return TRUE;
  search->found = window;
  return FALSE;
}

}  // namespace

bool BringWindowToFront(const std::string& caption) {
  TitleSearch search{Wide(caption)};
  ::EnumWindows(&FindTitled, reinterpret_cast<LPARAM>(&search));
  HWND window = search.found;
  if (window == nullptr) return false;
  if (::IsIconic(window)) ::ShowWindow(window, SW_RESTORE);
  return ::SetForegroundWindow(window) != FALSE;
}

}  // namespace kelvane
