// Putting a downloaded and checked update in place, and starting the new
// program. The files wait in a staging folder inside the program's folder, so
// that each one is moved over its old file by a rename on the same file system:
// a file is always either wholly old or wholly new, whenever the program is
// killed.
//
// The running program's own file is replaced by the new program, not by the
// old one: at the end of main the old program checks the staged new program
// and starts a checked copy of it (update_handover.h); the new program waits
// for the old one to end, puts every file in place and starts the installed
// program. Windows cannot rename a file over a program that runs, so only so
// is the program's name never without a program behind it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "update/update_format.h"

namespace kelvane {

struct StagedUpdate {
  std::filesystem::path program_dir;
  std::filesystem::path staging_dir;
  std::vector<UpdateFile> files;
  // The program to start again after the files are in place, and whether the
  // program allowed that restart.
  std::filesystem::path program_path;
  bool restart = false;
  // The version the files make, and the log that is told when they could not
  // be put in place.
  std::string version;
  std::filesystem::path log_file;
};

// The staging folder of a program folder. Its name starts with a dot, which no
// name of a control file may, so it never collides with a file of the update.
std::filesystem::path StagingDir(const std::filesystem::path& program_dir);

// Removes what an update left in the staging folder: on Windows the copy of
// the new program that put the files in place (no program can remove its own
// file while it runs), and whatever a killed update left. Called at the
// start, before any check can stage files. A staging folder whose lock another
// start holds (update_lock.h) is that start's update on its way: it stays.
void RemoveUpdateLeftovers(const std::filesystem::path& program_dir);

// SHA-256 and size of a file; false when it cannot be read.
bool HashFile(const std::filesystem::path& file, std::array<unsigned char, 32>& sha256,
              std::int64_t& size);

// The steps of putting an update in place, in their order.
enum class UpdateStep {
  kHandOver,      // the old program checks the staged program and starts it
  kWait,          // the new program waits for the old one to end
  kCheck,         // a staged file is held and checked
  kBackup,        // the file it replaces is kept as a backup
  kMove,          // the staged file is renamed over the old one
  kCheckInPlace,  // the file in place is read again through the held handle
  kCleanUp,       // the staging folder is removed
  kStart,         // the installed program is started
};
std::string UpdateStepName(UpdateStep step);

// Where a test fails or ends the update at a step, as the file layer's fault
// hook fails a file call: asked before each step (with the file it concerns,
// or empty), false makes the step fail. The program never sets it; an empty
// hook removes it.
using UpdateStepHook = std::function<bool(UpdateStep step, const std::string& file)>;
void SetUpdateStepHook(UpdateStepHook hook);
// The hook's answer; true without a hook.
bool UpdateStepAllowed(UpdateStep step, const std::string& file);

class HeldFile;
// Whether a held file holds exactly the listed bytes (size and SHA-256).
bool HeldFileMatches(HeldFile& held, const UpdateFile& file);

// Why an update could not be put in place. Only an update that is not what
// the publisher signed (a file's hash, a name, the list of files) fails the
// same way whenever it is tried, and is never tried again; anything else (a
// file held by antivirus or another program, a staging folder emptied, the
// old program not ending) passes, and the update is tried again at the start
// after next.
enum class UpdateFailure { kPassing, kNeverAgain };

// Checks every staged file again from a handle held until it is in place,
// then moves them over the program's files one by one, the running program's
// own file last. Each replaced file is kept as a backup until every file is in
// place; when a move fails, or the file in place is not the file checked, the
// files already moved are put back. The staging folder is removed at the end
// either way. False (with the reason in `error`, and its kind in `kind`) when
// nothing was replaced.
bool ApplyStagedUpdate(const StagedUpdate& update, std::string* error = nullptr,
                       UpdateFailure* kind = nullptr);

// The update that the program is to finish when it ends: set by the update
// component once it has asked the program to close.
void SetPendingUpdate(StagedUpdate update);
std::optional<StagedUpdate> TakePendingUpdate();

// Starts a program with the given arguments (arguments[0] is the program's
// own name), in place of this process where the system can. Tests record the
// start instead.
using ExecFunction = std::function<void(const std::filesystem::path& program,
                                        const std::vector<std::string>& arguments)>;

// The path of the running program and the arguments it was started with.
std::filesystem::path ProgramPath();
std::vector<std::string> ProgramArguments();

// The last thing the program does, after its tables are written: when an update
// is pending, hands it to the new program (or, when it does not replace the
// program's own file, puts its files in place) and, if the restart was
// allowed, the program starts again with the same arguments. An update that
// fails is logged and recorded (update_failure.h), and the old program starts
// again to tell the operator. Once the system has asked the program to end
// (program_end.h) the update is dropped instead, its staged files removed,
// and nothing is started. Returns `exit_code` when there is nothing to do or
// no program could be started.
int ApplyPendingUpdateAndRestart(int exit_code, const ExecFunction& exec = nullptr);

// The same for a given update, with the arguments the program starts again
// with.
void PutUpdateInPlaceAndRestart(const StagedUpdate& update,
                                const std::vector<std::string>& arguments,
                                const ExecFunction& exec = nullptr);

}  // namespace kelvane
