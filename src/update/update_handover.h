// The hand-over of an update from the old program to the new one. The old
// program, at the end of main, holds the staged new program, checks it, copies
// it from the held file beside the staged files, checks and holds the copy,
// and starts the copy with the update described on its command line. The new
// program, first thing in main, waits for the old one to end, puts the files
// in place (the program's file last, each renamed over its old file in one
// step, and put back when a later one fails) and starts the installed program
// with the old program's arguments. So the program's name always names a whole
// program, old or new, whenever either is killed, also on Windows, where the
// file of a program that runs cannot be replaced.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "update/update_apply.h"

namespace kelvane {

// The option that makes a start of the program the new program's side.
inline constexpr const char* kFinishUpdateOption = "--kelvane-finish-update";

// Whether `file` of the update is the running program's own file.
bool IsRunningProgramFile(const StagedUpdate& update, const UpdateFile& file);
bool UpdateReplacesRunningProgram(const StagedUpdate& update);

// The new program's command line: the update, the old program's process and
// the old program's arguments (arguments[0] its name). One version writes it
// and the next one reads it, so its keys stay as they are: a version may add
// keys, and a reader passes over those it does not know.
struct HandedOverUpdate {
  StagedUpdate update;
  std::uint64_t old_process = 0;
  std::vector<std::string> program_arguments;
};
std::vector<std::string> FinisherArguments(const HandedOverUpdate& handed_over,
                                           const std::filesystem::path& staged_program);
// Nothing when the arguments are not a new program's side of a hand-over.
std::optional<HandedOverUpdate> ParseFinisherArguments(const std::vector<std::string>& arguments);

// The old program's side: checks the staged program through a held handle and
// starts it. False, with the reason and its kind, when it could not be
// started; on a system that starts it in place of this process, returns only
// then.
bool HandOverUpdate(const StagedUpdate& update, const std::vector<std::string>& program_arguments,
                    const ExecFunction& exec, std::string& error, UpdateFailure& kind);

// The new program's side, run first thing in main: nothing when `arguments`
// are not a hand-over's, else the exit code once the installed program (new,
// or old when the update failed) has been started.
std::optional<int> FinishHandedOverUpdate(const std::vector<std::string>& arguments,
                                          const ExecFunction& exec = nullptr);

// Starts the program in the program's folder again with `arguments`, when the
// update allows a restart.
void StartInstalledProgram(const StagedUpdate& update, const std::vector<std::string>& arguments,
                           const ExecFunction& exec);

}  // namespace kelvane
