/*
 * Holds, moves and starts program files through Win32 handles, with UTF-8 text on the caller's
 * side and UTF-16 on the system's. HeldFile::Open takes a handle that shares reading only, and
 * ReadAll, MoveOver and Start work while it stays open, so the file keeps its bytes from the check
 * to the start. A start joins the arguments into one command line and creates a second process;
 * unlike exec, success returns to the caller, which then has to end this process itself.
 */
#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <system_error>

#include "platform/error_text.h"
#include "platform/program_files.h"

namespace kelvane {

namespace fs = std::filesystem;

namespace {

// With a length of -1 the size counts the closing null: "abc" gives 4, and the string gets 3
// characters. The second call writes the null over the string's own terminator. Size 0 (a failure)
// and size 1 (an empty text) both give an empty string.
std::string Narrow(const wchar_t* wide) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
  if (size > 1) ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
  return text;
}

// Works like Narrow in the other direction; the text is read up to its first null character.
std::wstring Widen(const std::string& text) {
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size - 1 : 0), L'\0');
  if (size > 1) ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), size);
  return wide;
}

// Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy,
// which would not be one step.
bool Move(const fs::path& from, const fs::path& to) {
  return ::MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

std::string LastError() {
  return ErrorText(std::error_code(static_cast<int>(::GetLastError()), std::system_category()));
}

// One argument of a command line as CommandLineToArgvW reads it back.
std::wstring Quote(const std::wstring& argument) {
  // An empty argument has to be written as a pair of quotes, or it would vanish from the command
  // line.
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote, so elsewhere the run is written unchanged.
    // Before a quote it is doubled and one more added: one backslash and a quote become three
    // backslashes and a quote, read back as the original two characters.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  // This run stands before the closing quote, so it is doubled; a single backslash at the end of a
  // folder name with a blank would otherwise escape that quote.
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

}  // namespace

std::wstring WindowsCommandLine(const std::vector<std::string>& arguments) {
  std::wstring command_line;
  for (const std::string& argument : arguments) {
    if (!command_line.empty()) command_line.push_back(L' ');
    command_line += Quote(Widen(argument));
  }
  return command_line;
}

fs::path RunningProgramPath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    // A path that does not fit is cut and the buffer's size returned, so only a smaller length is
    // a whole path. With 260 characters of room, a path of 300 gives 260; the buffer grows to 520
    // and the next call gives 300.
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
  // Narrow copies each string before LocalFree gives back the block that holds them.
  for (int i = 0; i < count; ++i) arguments.push_back(Narrow(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

std::uint64_t RunningProcessId() { return ::GetCurrentProcessId(); }

bool SyncFileAt(const fs::path& file) {
  // Write access is refused while a HeldFile has the same file open, so the sync has to come
  // before HeldFile::Open.
  HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool ok = ::FlushFileBuffers(handle) != 0;
  ::CloseHandle(handle);
  return ok;
}

namespace {

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

bool HeldFile::Open(const fs::path& file, std::string& error) {
  Close();
  // Shared for reading only: while it is held nobody can write the file,
  // rename it or remove it (a rename needs delete sharing), so the name keeps
  // naming the bytes that are checked. The rename through this handle is
  // written through like every other replacement.
  HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ | DELETE | SYNCHRONIZE, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT |
                                    FILE_FLAG_WRITE_THROUGH | FILE_FLAG_SEQUENTIAL_SCAN,
                                nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = "cannot open " + Narrow(file.filename().c_str()) + ": " + LastError();
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  // FILE_FLAG_OPEN_REPARSE_POINT opened a link itself, not what it leads to, so its attribute
  // shows here and the link is refused.
  if (!::GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    ::CloseHandle(handle);
    error = "not a regular file: " + Narrow(file.filename().c_str());
    return false;
  }
  path_ = file;
  handle_ = reinterpret_cast<std::intptr_t>(handle);
  return true;
}

// The header's initial -1 is the value of INVALID_HANDLE_VALUE, so a new or moved-from HeldFile
// counts as closed.
bool HeldFile::IsOpen() const { return AsHandle(handle_) != INVALID_HANDLE_VALUE; }

void HeldFile::Close() {
  if (IsOpen()) ::CloseHandle(AsHandle(handle_));
  handle_ = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
}

bool HeldFile::ReadAll(const std::function<void(const unsigned char*, std::size_t)>& sink) {
  if (!IsOpen()) return false;
  LARGE_INTEGER start{};
  // ReadFile moves the handle's position, so without this a second ReadAll would start at the end
  // and give nothing.
  if (!::SetFilePointerEx(AsHandle(handle_), start, nullptr, FILE_BEGIN)) return false;
  unsigned char block[64 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(AsHandle(handle_), block, sizeof block, &got, nullptr)) return false;
    if (got == 0) return true;
    sink(block, got);
  }
}

void HeldFile::TakePermissionsOf(const fs::path& like) { (void)like; }

bool HeldFile::MoveOver(const fs::path& target, std::string& error) {
  if (!IsOpen()) {
    error = "not held: " + Narrow(path_.filename().c_str());
    return false;
  }
  // With RootDirectory null the system needs the full path here.
  const std::wstring name = fs::absolute(target).wstring();
  // The name follows the structure's fixed part in the same block, so the buffer has room for both
  // and a closing null.
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + (name.size() + 1) * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  // Counted in bytes without the null: a name of 10 characters gives 20, while the copy below
  // takes 22.
  rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::memcpy(rename->FileName, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
  // The rename goes through the handle, using the DELETE access asked for in Open, so it moves the
  // held file itself and needs no comparison afterwards.
  if (!::SetFileInformationByHandle(AsHandle(handle_), FileRenameInfo, rename,
                                    static_cast<DWORD>(buffer.size()))) {
    error = "cannot replace " + Narrow(target.filename().c_str()) + ": " + LastError();
    return false;
  }
  // Start launches the program by this path, so it has to follow the rename.
  path_ = target;
  return true;
}

bool HeldFile::Start(const std::vector<std::string>& arguments) {
  // The held handle forbids any change of the file until the system has
  // mapped it as the new process's program, which forbids writing it after.
  return IsOpen() && StartProgram(path_, arguments);
}

bool KeepBackup(const fs::path& target, const fs::path& backup, std::string& error) {
  // A copy, not a second name: a name of a program that runs cannot be
  // removed, so a backup linked to the old program would outlive the update
  // while the old program runs again.
  ::DeleteFileW(backup.c_str());
  // FALSE allows overwriting, so a backup that the deletion left behind does not by itself stop
  // the copy.
  if (::CopyFileW(target.c_str(), backup.c_str(), FALSE)) return true;
  error = "no backup of " + Narrow(target.filename().c_str()) + ": " + LastError();
  return false;
}

bool RestoreFromBackup(const fs::path& target, const fs::path& backup) {
  // The backup becomes the target, so its own name is gone after a success.
  return Move(backup, target);
}

bool WaitForProcessEnd(std::uint64_t pid, std::chrono::milliseconds limit) {
  if (pid == RunningProcessId() || pid == 0) return true;
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return true;
  // A process handle is signalled when the process ends; a wait that runs into the limit gives
  // WAIT_TIMEOUT and so false.
  const DWORD waited = ::WaitForSingleObject(process, static_cast<DWORD>(limit.count()));
  ::CloseHandle(process);
  return waited == WAIT_OBJECT_0;
}

bool StartProgram(const fs::path& program, const std::vector<std::string>& arguments) {
  // CreateProcessW may write into the command line, so it gets a buffer of its own that can be
  // changed.
  std::wstring command_line = WindowsCommandLine(arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // The FALSE after the two null security attributes keeps the new process from inheriting
  // handles, so none have to be marked beforehand as on POSIX.
  if (!::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
    return false;
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  // Closing the two handles only gives up this process's hold on them; the new program runs on.
  return true;
}

}  // namespace kelvane
