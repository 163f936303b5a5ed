#include <windows.h>
#include <shellapi.h>

#include <system_error>

#include "platform/program_files.h"

namespace kelvane {

namespace fs = std::filesystem;

namespace {

std::string Narrow(const wchar_t* wide) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
  if (size > 1) ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
  return text;
}

std::wstring Widen(const std::string& text) {
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size - 1 : 0), L'\0');
  if (size > 1) ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), size);
  return wide;
}

bool Move(const fs::path& from, const fs::path& to) {
  return ::MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

std::string LastError() {
  return std::error_code(static_cast<int>(::GetLastError()), std::system_category()).message();
}

// One argument of a command line as CommandLineToArgvW reads it back.
std::wstring Quote(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

}  // namespace

fs::path RunningProgramPath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      return fs::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::vector<std::string> RunningProgramArguments() {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (wide == nullptr) return arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(Narrow(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

bool SyncFileAt(const fs::path& file) {
  HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool ok = ::FlushFileBuffers(handle) != 0;
  ::CloseHandle(handle);
  return ok;
}

bool PutFileInPlace(const fs::path& staged, const fs::path& target, const fs::path& backup,
                    bool had_old, std::string& error) {
  // A running program's file cannot be written over or removed, but it can be
  // renamed: the old file moves to the backup, the new one takes its name.
  // The old program's file is removed with the staging folder, or at the next
  // start when it was still running then.
  if (had_old && !Move(target, backup)) {
    error = "cannot move " + target.filename().string() + " aside: " + LastError();
    return false;
  }
  if (!Move(staged, target)) {
    error = "cannot replace " + target.filename().string() + ": " + LastError();
    if (had_old) Move(backup, target);
    return false;
  }
  return true;
}

void RestoreFromBackup(const fs::path& target, const fs::path& backup) { Move(backup, target); }

bool StartProgram(const fs::path& program, const std::vector<std::string>& arguments) {
  std::wstring command_line;
  for (const std::string& argument : arguments) {
    if (!command_line.empty()) command_line.push_back(L' ');
    command_line += Quote(Widen(argument));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
    return false;
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return true;
}

}  // namespace kelvane
