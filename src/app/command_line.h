// What a start of the program asks on its command line before any window:
// the usage, the version, or an argument that is not the program's. These
// answers need no display, where the window toolkit ends the program without
// one, and a mistyped option is told instead of quietly running with the
// defaults.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

enum class CommandLineRequest { kRun, kHelp, kVersion, kMistake };

struct CommandLineReading {
  CommandLineRequest request = CommandLineRequest::kRun;
  std::string mistake;  // for kMistake: what is wrong, naming the argument
};

// Reads the arguments (without the program's name) from the left: the
// settings' options and their values, the window toolkit's own options, and
// -h/--help and -v/--version, the first of these two deciding. Anything else
// is a mistake, and so is an option whose value is missing.
CommandLineReading ReadCommandLine(const std::vector<std::string>& args);

std::string UsageText();
std::string VersionText();

// What a start that asks for the usage or the version, or that has a mistake
// on its command line, is answered, and the program's exit code then.
struct CommandLineAnswer {
  std::string text;
  bool mistake = false;  // written to standard error, shown as a warning
  int exit_code = 0;     // 0 for the usage and the version, 2 for a mistake
};

// The answer to such a start; nothing when the program is to run.
// `arguments` start with the program's name.
std::optional<CommandLineAnswer> AnswerCommandLine(const std::vector<std::string>& arguments);

// Writes the answer: the usage and the version to standard output, a mistake
// to standard error.
void WriteAnswer(const CommandLineAnswer& answer);

// An option that the window toolkit (Qt) takes out of the arguments itself
// when the application is made, with one leading dash or two.
struct ToolkitOption {
  std::string_view name;            // with one dash
  bool takes_value = false;         // the next argument is its value
  bool value_after_equals = false;  // "name=value" is taken too
  bool x11_only = false;            // taken only on the X11 platform (xcb)
};
std::span<const ToolkitOption> ToolkitOptions();

}  // namespace kelvane
