// Putting a downloaded and checked update in place, and starting the new
// program. The files wait in a staging folder inside the program's folder, so
// that each one is moved over its old file by a rename on the same file system:
// a file is always either wholly old or wholly new.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/update_format.h"

namespace kelvane {

struct StagedUpdate {
  std::filesystem::path program_dir;
  std::filesystem::path staging_dir;
  std::vector<UpdateFile> files;
  // The program to start again after the files are in place, and whether the
  // program allowed that restart.
  std::filesystem::path program_path;
  bool restart = false;
};

// The staging folder of a program folder. Its name starts with a dot, which no
// name of a control file may, so it never collides with a file of the update.
std::filesystem::path StagingDir(const std::filesystem::path& program_dir);

// Removes what an applied update left in the staging folder: on Windows the
// old program's file, which cannot be removed while it runs.
void RemoveUpdateLeftovers(const std::filesystem::path& program_dir);

// SHA-256 and size of a file; false when it cannot be read.
bool HashFile(const std::filesystem::path& file, std::array<unsigned char, 32>& sha256,
              std::int64_t& size);

// Checks every staged file again (size and SHA-256), then moves them over the
// program's files one by one. Each replaced file is kept as a backup until
// every file is in place; when a move fails, the files already moved are put
// back. The staging folder is removed at the end either way. False (with the
// reason in `error`) when nothing was replaced.
bool ApplyStagedUpdate(const StagedUpdate& update, std::string* error = nullptr);

// The update that the program is to finish when it ends: set by the update
// component once it has asked the program to close.
void SetPendingUpdate(StagedUpdate update);
std::optional<StagedUpdate> TakePendingUpdate();

// Starts a program in place of this process with the given arguments
// (arguments[0] is the program's own name); returns only when that failed.
using ExecFunction = std::function<void(const std::filesystem::path& program,
                                        const std::vector<std::string>& arguments)>;

// The path of the running program and the arguments it was started with.
std::filesystem::path ProgramPath();
std::vector<std::string> ProgramArguments();

// The last thing the program does, after its tables are written: when an update
// is pending, puts its files in place and, if the restart was allowed, starts
// the new program with the same arguments. Returns `exit_code` when there is
// nothing to do or the new program could not be started.
int ApplyPendingUpdateAndRestart(int exit_code, const ExecFunction& exec = nullptr);

}  // namespace kelvane
