/*
 * Finds this process's save dialog among the top-level windows, then reads or fills its name box
 * with window messages. Both entry points search afresh on every call and keep no handle between
 * calls. Finding no dialog is an ordinary result, so a caller can poll until one opens.
 */
#include <windows.h>

#include <cwchar>

#include "journeys/system_file_dialog.h"

namespace kelvane::test {

namespace {

// The first visible edit box of a window: in a file-save dialog, the name.
HWND NameBox(HWND dialog) {
  HWND found = nullptr;
  ::EnumChildWindows(
      dialog,
      [](HWND child, LPARAM context) -> BOOL {
        wchar_t kind[32] = {};
        ::GetClassNameW(child, kind, 32);
        // TRUE moves on to the next window. The walk also covers nested children, so an edit box
        // inside a combo box is found.
        if (std::wcscmp(kind, L"Edit") != 0 || !::IsWindowVisible(child)) return TRUE;
        *reinterpret_cast<HWND*>(context) = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// The system's dialog window (class #32770) of this process with a name box.
HWND OpenDialog() {
  HWND found = nullptr;
  ::EnumWindows(
      [](HWND window, LPARAM context) -> BOOL {
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        if (owner != ::GetCurrentProcessId() || !::IsWindowVisible(window)) return TRUE;
        wchar_t kind[32] = {};
        ::GetClassNameW(window, kind, 32);
        // Message boxes share this class; the edit box tells the save dialog from them.
        if (std::wcscmp(kind, L"#32770") != 0 || NameBox(window) == nullptr) return TRUE;
        *reinterpret_cast<HWND*>(context) = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  // With an explicit length no terminator is counted: "여" measures 3 bytes, which the second call
  // fills.
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size,
                        nullptr, nullptr);
  return utf8;
}

}  // namespace

std::optional<std::string> SystemSaveDialogProposal() {
  const HWND dialog = OpenDialog();
  if (dialog == nullptr) return std::nullopt;
  wchar_t name[MAX_PATH] = {};
  ::GetWindowTextW(NameBox(dialog), name, MAX_PATH);
  return Utf8(name);
}

bool SaveInSystemDialog(const std::filesystem::path& path) {
  const HWND dialog = OpenDialog();
  if (dialog == nullptr) return false;
  ::SendMessageW(NameBox(dialog), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(path.wstring().c_str()));
  ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDOK)));
  // The name was sent, but the press is only posted: true can return before the dialog acts on it.
  return true;
}

}  // namespace kelvane::test
