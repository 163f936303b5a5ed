// What the self-update needs of the system: the running program's path and
// arguments, holding a staged file while it is checked and moved into place,
// keeping a backup of the file it replaces, waiting for the old program to
// end, and starting a program.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kelvane {

// The path of the running program and the arguments it was started with
// (arguments[0] is the program's own name).
std::filesystem::path RunningProgramPath();
std::vector<std::string> RunningProgramArguments();
std::uint64_t RunningProcessId();

// Makes a written file's bytes durable; false when it cannot be opened.
bool SyncFileAt(const std::filesystem::path& file);

// A staged file held open from its last check until it is in place, so that
// the bytes checked are the bytes that go in place. On Windows nobody else may
// write, rename or remove the file while it is held. POSIX cannot forbid that,
// so there the move confirms that the file it put in place is the one held,
// and the caller reads the held file again once it is in place.
class HeldFile {
 public:
  HeldFile() = default;
  ~HeldFile();
  HeldFile(HeldFile&& other) noexcept;
  HeldFile& operator=(HeldFile&& other) noexcept;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // Opens a regular file (never through a link); false with the reason.
  bool Open(const std::filesystem::path& file, std::string& error);
  bool IsOpen() const;
  void Close();

  // Reads the whole file from its start; false when a read fails.
  bool ReadAll(const std::function<void(const unsigned char* data, std::size_t size)>& sink);

  // Gives the file the permissions of `like` (the program stays executable),
  // or rw-r--r-- when there is no such file. Nothing on Windows.
  void TakePermissionsOf(const std::filesystem::path& like);

  // Renames this very file to `target`, replacing `target` in one step: a
  // reader sees the old file or this one, never neither. False, with the
  // reason, when the move failed or the file now at `target` is not this one.
  bool MoveOver(const std::filesystem::path& target, std::string& error);

  // Starts this very file as a program with `arguments` (arguments[0] is its
  // name): in place of this process where the system can (returns only when
  // that failed), else as a new process (true when it started).
  bool Start(const std::vector<std::string>& arguments);

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::intptr_t handle_ = -1;
};

#ifdef _WIN32
// The command line that CommandLineToArgvW reads back as `arguments`
// (arguments[0] is the program's name), for CreateProcessW.
std::wstring WindowsCommandLine(const std::vector<std::string>& arguments);
#endif

// Keeps the bytes of `target` under the name `backup` (on POSIX a second name
// of the same file where the file system has them, else a copy); `target`
// stays.
bool KeepBackup(const std::filesystem::path& target, const std::filesystem::path& backup,
                std::string& error);

// Puts the backup of `target` back in its place, in one step.
bool RestoreFromBackup(const std::filesystem::path& target, const std::filesystem::path& backup);

// Waits up to `limit` for the process `pid` to end; true when it has ended
// (or is this process, or was never there).
bool WaitForProcessEnd(std::uint64_t pid, std::chrono::milliseconds limit);

// Starts `program` with `arguments`: in place of this process where the
// system can (returns only when that failed), else as a new process (returns
// true when it started, and this process then ends).
bool StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments);

}  // namespace kelvane
