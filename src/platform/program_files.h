// What the self-update needs of the system: the running program's path and
// arguments, putting a new file in place of one that may be running, and
// starting the new program.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kelvane {

// The path of the running program and the arguments it was started with
// (arguments[0] is the program's own name).
std::filesystem::path RunningProgramPath();
std::vector<std::string> RunningProgramArguments();

// Makes a written file's bytes durable; false when it cannot be opened.
bool SyncFileAt(const std::filesystem::path& file);

// Puts `staged` in place of `target`. An old `target` is kept as `backup`
// (its bytes, with the running program's file among them) until the caller
// has every file in place; a new file takes the old one's permissions. On
// failure nothing has changed and `error` says why.
bool PutFileInPlace(const std::filesystem::path& staged, const std::filesystem::path& target,
                    const std::filesystem::path& backup, bool had_old, std::string& error);

// Puts the backup of `target` back where it was.
void RestoreFromBackup(const std::filesystem::path& target, const std::filesystem::path& backup);

// Starts `program` with `arguments`: in place of this process where the
// system can (returns only when that failed), else as a new process (returns
// true when it started, and this process then ends).
bool StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments);

}  // namespace kelvane
