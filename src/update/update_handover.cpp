#include "update/update_handover.h"

#include <chrono>
#include <cstdio>
#include <string_view>
#include <system_error>

#include "platform/file_system.h"
#include "platform/program_files.h"
#include "update/update_failure.h"
#include "update/update_lock.h"

namespace kelvane {

namespace fs = std::filesystem;

namespace {

// How long the new program waits for the old one to write its tables and end.
constexpr std::chrono::seconds kOldProgramEnd{60};

std::string Field(std::string_view key, const std::string& value) {
  return std::string(key) + "=" + value;
}

bool TakeField(const std::string& argument, std::string_view key, std::string& value) {
  if (argument.size() <= key.size() || argument.compare(0, key.size(), key) != 0 ||
      argument[key.size()] != '=') {
    return false;
  }
  value = argument.substr(key.size() + 1);
  return true;
}

// "<sha256 hex>:<size>:<name>"
std::string FileField(const UpdateFile& file) {
  return ToHex(file.sha256.data(), file.sha256.size()) + ":" + std::to_string(file.size) + ":" +
         file.name;
}

std::optional<UpdateFile> ParseFileField(const std::string& text) {
  const std::size_t first = text.find(':');
  const std::size_t second = first == std::string::npos ? first : text.find(':', first + 1);
  if (second == std::string::npos) return std::nullopt;
  UpdateFile file;
  if (!FromHex(std::string_view(text).substr(0, first), file.sha256.data(), file.sha256.size())) {
    return std::nullopt;
  }
  try {
    std::size_t used = 0;
    const std::string size = text.substr(first + 1, second - first - 1);
    file.size = std::stoll(size, &used);
    if (used != size.size() || file.size < 0) return std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
  file.name = text.substr(second + 1);
  if (!IsPlainFileName(file.name)) return std::nullopt;
  return file;
}

// Where the new program runs from while it puts the update in place. Its
// name starts with a dot, as no file of an update's may.
fs::path FinisherPath(const StagedUpdate& update, const UpdateFile& program) {
  return update.staging_dir / (".finish-" + program.name);
}

// Writes the bytes read through `held` into a new file at `copy`.
bool CopyHeldFile(HeldFile& held, const fs::path& copy, std::string& error) {
  std::error_code ignored;
  fs::remove(copy, ignored);
  std::FILE* out = OpenStdioFile(copy, "wb");
  if (out == nullptr) {
    error = "cannot write " + PathToUtf8(copy.filename());
    return false;
  }
  bool written = true;
  const bool read = held.ReadAll([&](const unsigned char* data, std::size_t size) {
    written =
        written && WriteStdioFile(out, std::string_view(reinterpret_cast<const char*>(data), size));
  });
  written = SyncStdioFile(out) && written;
  written = std::fclose(out) == 0 && written;
  if (!read || !written) {
    error = "cannot copy the new program to " + PathToUtf8(copy.filename());
    return false;
  }
  return true;
}

}  // namespace

bool IsRunningProgramFile(const StagedUpdate& update, const UpdateFile& file) {
  return !update.program_path.empty() && update.program_dir / file.name == update.program_path;
}

bool UpdateReplacesRunningProgram(const StagedUpdate& update) {
  for (const UpdateFile& file : update.files) {
    if (IsRunningProgramFile(update, file)) return true;
  }
  return false;
}

std::vector<std::string> FinisherArguments(const HandedOverUpdate& handed_over,
                                           const fs::path& staged_program) {
  const StagedUpdate& update = handed_over.update;
  std::vector<std::string> arguments = {PathToUtf8(staged_program), kFinishUpdateOption};
  arguments.push_back(Field("pid", std::to_string(handed_over.old_process)));
  arguments.push_back(Field("dir", PathToUtf8(update.program_dir)));
  arguments.push_back(Field("staging", PathToUtf8(update.staging_dir)));
  arguments.push_back(Field("program", PathToUtf8(update.program_path)));
  arguments.push_back(Field("version", update.version));
  arguments.push_back(Field("log", PathToUtf8(update.log_file)));
  arguments.push_back(Field("restart", update.restart ? "1" : "0"));
  for (const UpdateFile& file : update.files) arguments.push_back(Field("file", FileField(file)));
  arguments.push_back("--");
  arguments.insert(arguments.end(), handed_over.program_arguments.begin(),
                   handed_over.program_arguments.end());
  return arguments;
}

std::optional<HandedOverUpdate> ParseFinisherArguments(const std::vector<std::string>& arguments) {
  if (arguments.size() < 2 || arguments[1] != kFinishUpdateOption) return std::nullopt;
  HandedOverUpdate handed_over;
  StagedUpdate& update = handed_over.update;
  std::size_t i = 2;
  for (; i < arguments.size() && arguments[i] != "--"; ++i) {
    const std::string& argument = arguments[i];
    std::string value;
    if (TakeField(argument, "pid", value)) {
      try {
        handed_over.old_process = std::stoull(value);
      } catch (...) {
        return std::nullopt;
      }
    } else if (TakeField(argument, "dir", value)) {
      update.program_dir = PathFromUtf8(value);
    } else if (TakeField(argument, "staging", value)) {
      update.staging_dir = PathFromUtf8(value);
    } else if (TakeField(argument, "program", value)) {
      update.program_path = PathFromUtf8(value);
    } else if (TakeField(argument, "version", value)) {
      update.version = value;
    } else if (TakeField(argument, "log", value)) {
      update.log_file = PathFromUtf8(value);
    } else if (TakeField(argument, "restart", value)) {
      update.restart = value == "1";
    } else if (TakeField(argument, "file", value)) {
      std::optional<UpdateFile> file = ParseFileField(value);
      if (!file) return std::nullopt;
      update.files.push_back(std::move(*file));
    }
    // Anything else is a key of a later version's: the old program that
    // wrote it knows more than this one reads.
  }
  if (i == arguments.size() || update.program_dir.empty() || update.staging_dir.empty() ||
      update.program_path.empty() || update.files.empty()) {
    return std::nullopt;
  }
  handed_over.program_arguments.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                       arguments.end());
  if (handed_over.program_arguments.empty()) {
    handed_over.program_arguments.push_back(PathToUtf8(update.program_path));
  }
  return handed_over;
}

bool HandOverUpdate(const StagedUpdate& update, const std::vector<std::string>& program_arguments,
                    const ExecFunction& exec, std::string& error, UpdateFailure& kind) {
  kind = UpdateFailure::kPassing;
  const UpdateFile* program = nullptr;
  for (const UpdateFile& file : update.files) {
    if (IsRunningProgramFile(update, file)) program = &file;
  }
  if (program == nullptr) {
    error = "the update holds no program";
    kind = UpdateFailure::kNeverAgain;
    return false;
  }
  const fs::path staged_program = update.staging_dir / program->name;
  if (!UpdateStepAllowed(UpdateStep::kHandOver, program->name)) {
    error = "cannot hand over to the new program";
    return false;
  }
  // The new program runs from a copy of its own, so that every staged file,
  // its own among them, can be moved in place and back: a program's file that
  // runs cannot be replaced on Windows. The copy is written from the checked
  // bytes and held from its own check until it runs.
  // Opens `file` and holds it; a file whose bytes are not the listed ones is
  // never to be tried again.
  const auto hold_checked = [&](HeldFile& held, const fs::path& file, const char* what) {
    if (!held.Open(file, error)) return false;
    if (HeldFileMatches(held, *program)) return true;
    error = std::string(what) + " changed: " + program->name;
    kind = UpdateFailure::kNeverAgain;
    return false;
  };
  HeldFile held;
  if (!hold_checked(held, staged_program, "staged file")) return false;
  const fs::path runner = FinisherPath(update, *program);
  if (!CopyHeldFile(held, runner, error)) return false;
  held.Close();
  HeldFile held_runner;
  if (!hold_checked(held_runner, runner, "copy of the new program")) return false;
  held_runner.TakePermissionsOf(update.program_path);
  const std::vector<std::string> arguments =
      FinisherArguments({update, RunningProcessId(), program_arguments}, runner);
  std::fflush(nullptr);
  if (exec) {
    // This process ends as the program starts: nothing of it is held then.
    held_runner.Close();
    exec(runner, arguments);
    return true;
  }
  if (held_runner.Start(arguments)) return true;
  error = "cannot start the new program";
  return false;
}

std::optional<int> FinishHandedOverUpdate(const std::vector<std::string>& arguments,
                                          const ExecFunction& exec) {
  if (arguments.size() < 2 || arguments[1] != kFinishUpdateOption) return std::nullopt;
  const std::optional<HandedOverUpdate> handed_over = ParseFinisherArguments(arguments);
  // A command line that names no update leaves everything as it is.
  if (!handed_over) return 2;
  const StagedUpdate& update = handed_over->update;
  std::string error;
  UpdateFailure kind = UpdateFailure::kPassing;
  if (!UpdateStepAllowed(UpdateStep::kWait, "") ||
      !WaitForProcessEnd(handed_over->old_process, kOldProgramEnd)) {
    error = "the old program did not end";
  } else if (!HoldUpdateLock(update.staging_dir)) {
    // The old program's lock went with it; another start took it since,
    // and the staging folder is that start's now.
    error = "another start of the program holds the update";
  } else if (ApplyStagedUpdate(update, &error, &kind)) {
    StartInstalledProgram(update, handed_over->program_arguments, exec);
    return 0;
  }
  if (NoteFailedUpdate(update, error, kind)) {
    StartInstalledProgram(update, handed_over->program_arguments, exec);
  }
  return 1;
}

void StartInstalledProgram(const StagedUpdate& update, const std::vector<std::string>& arguments,
                           const ExecFunction& exec) {
  if (!update.restart || update.program_path.empty()) return;
  if (!UpdateStepAllowed(UpdateStep::kStart, "")) return;
  std::fflush(nullptr);
  if (exec) {
    exec(update.program_path, arguments);
  } else {
    StartProgram(update.program_path, arguments);
  }
}

}  // namespace kelvane
