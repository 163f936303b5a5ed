/*
 * Judges the arguments before any window exists and words the answers. AnswerCommandLine drops the
 * program's name, has ReadCommandLine go through the rest, and turns the result into text, output
 * stream and exit code, or into nothing when the program is to run. The reading checks only which
 * options are present and whether their values are there; it stores no setting. The toolkit's
 * options have to be known here because this runs before the toolkit has removed them from the
 * arguments.
 */
#include "app/command_line.h"

#include <algorithm>
#include <cstdio>

#include "common/settings.h"
#include "platform/default_root.h"
#include "platform/file_system.h"

namespace kelvane {

namespace {

// Qt 6's own options (QCoreApplication, QGuiApplication, QApplication and the
// xcb platform). Qt takes them out of the arguments before the program reads
// them, so they are the toolkit's to judge.
constexpr ToolkitOption kToolkitOptions[] = {
    {"-platform", true},
    {"-platformpluginpath", true},
    {"-platformtheme", true},
    {"-plugin", true},
    {"-qwindowgeometry", true},
    {"-qwindowtitle", true},
    {"-qwindowicon", true},
    {"-reverse"},
    {"-session", true},
    {"-testability"},
    {"-qmljsdebugger", true, true},
    {"-style", true, true},
    {"-stylesheet", true, true},
    {"-widgetcount"},
    {"-qdebug"},
    {"-qdevel"},
    {"-geometry", true, false, true},
    {"-title", true, false, true},
    {"-icon", true, false, true},
    {"-display", true, false, true},
    {"-name", true, false, true},
    {"-visual", true, false, true},
    {"-dograb", false, false, true},
    {"-nograb", false, false, true},
};

struct UsageLine {
  std::string_view flag;
  std::string_view value;
  std::string_view korean;
  std::string_view english;
};

// One line for each flag of SettingsFlags().
constexpr UsageLine kUsageLines[] = {
    {"--root", "DIR", "자료 폴더", "data folder"},
    {"--head-office-https", "URL", "본사 로그인 서버", "head-office sign-in server"},
    {"--head-office-http", "URL", "본사 자료 교환 서버", "head-office exchange server"},
    {"--admin-app", "URL", "관리자 앱 서버", "administrator-app server"},
    {"--db-server", "HOST[:PORT]", "주소 DB 서버", "address-database server"},
    {"--update-url", "URL", "업데이트 서버", "update server"},
    {"--key2-offset", "N", "key2의 날짜에 더하는 수", "added to key2's date"},
    {"--ca-file", "FILE", "더 믿을 인증기관 (PEM)", "extra trusted authorities"},
    {"--update-key", "KEY", "업데이트 서명 공개키 (base64)", "update signing key"},
    {"-h, --help", "", "이 도움말", "this help"},
    {"-v, --version", "", "버전", "version"},
};

// The widest left parts, such as "  --head-office-https URL", are 25 characters, so the
// descriptions line up after 29.
constexpr std::size_t kDescriptionColumn = 29;

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The flag of "--flag=value", or the whole argument.
std::string_view FlagPart(std::string_view argument) {
  // Without a '=' find gives npos, and substr then runs to the end.
  return argument.substr(0, argument.find('='));
}

// Compares the whole text, so "--root=DIR" matches only after FlagPart has cut it to "--root".
bool IsSettingsFlag(std::string_view flag) {
  for (std::string_view known : SettingsFlags()) {
    if (flag == known) return true;
  }
  return false;
}

// How many arguments after this one belong to it, when it is an option of
// the toolkit's; nothing when it is not one.
std::optional<std::size_t> ToolkitValueCount(std::string_view argument) {
  // Qt reads "--name" as "-name".
  if (StartsWith(argument, "--")) argument.remove_prefix(1);
  for (const ToolkitOption& option : kToolkitOptions) {
    if (argument == option.name) return option.takes_value ? 1 : 0;
    // The character after the name has to be '=', or "-stylesheet=a.qss" would pass as "-style".
    // The value is inside the argument, so none follows: "-style=fusion" gives 0, where a bare
    // "-style" gives 1.
    if (option.value_after_equals && StartsWith(argument, option.name) &&
        argument.size() > option.name.size() && argument[option.name.size()] == '=') {
      return 0;
    }
  }
  return std::nullopt;
}

CommandLineReading Mistake(std::string_view korean, std::string_view english,
                           std::string_view argument) {
  return {CommandLineRequest::kMistake,
          std::string(korean) + " / " + std::string(english) + ": " + std::string(argument)};
}

CommandLineReading MissingValue(std::string_view flag) {
  return Mistake("값이 빠진 옵션입니다", "option needs a value", flag);
}

void Write(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

std::span<const ToolkitOption> ToolkitOptions() { return kToolkitOptions; }

// The first argument that decides ends the reading: "--help --bogus" gives the usage, "--bogus
// --help" a mistake. Falling out of the loop returns the default reading, kRun, as does an empty
// list.
CommandLineReading ReadCommandLine(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view argument = args[i];
    if (argument == "-h" || argument == "--help" || argument == "/?") {
      return {CommandLineRequest::kHelp, {}};
    }
    if (argument == "-v" || argument == "--version") return {CommandLineRequest::kVersion, {}};
    if (IsSettingsFlag(argument)) {
      if (i + 1 == args.size()) return MissingValue(argument);
      // The next argument is taken as the value whatever it looks like: in "--root --help" the
      // usage is not asked for.
      ++i;
      continue;
    }
    // Here the value came with the flag, so i stays. Only the flag is checked, not what follows
    // the '='.
    if (StartsWith(argument, "--") && IsSettingsFlag(FlagPart(argument))) continue;
    if (const std::optional<std::size_t> values = ToolkitValueCount(argument)) {
      // With no value to come this is never true, since i is below the size; with one it is true
      // only for the last argument.
      if (i + *values >= args.size()) return MissingValue(argument);
      i += *values;
      continue;
    }
    if (StartsWith(argument, "-")) {
      // Cut at '=' so that "--colour=red" is reported as "--colour".
      return Mistake("알 수 없는 옵션입니다", "unknown option", FlagPart(argument));
    }
    return Mistake("알 수 없는 인자입니다", "unexpected argument", argument);
  }
  return {};
}

std::string VersionText() { return std::string("kelvane ") + KELVANE_VERSION + "\n"; }

std::string UsageText() {
  std::string text = std::string("기초DB 생성 (kelvane) ") + KELVANE_VERSION +
                     " - 배달 주소 기초자료 관리\n"
                     "사용법 / Usage: kelvane [옵션 / options]\n\n";
  for (const UsageLine& line : kUsageLines) {
    std::string left = "  " + std::string(line.flag);
    if (!line.value.empty()) left += " " + std::string(line.value);
    // At least one space follows even a left part longer than the column.
    left.resize(std::max(left.size() + 1, kDescriptionColumn), ' ');
    text += left + std::string(line.korean) + " / " + std::string(line.english) + "\n";
    if (line.flag == "--root") {
      text += std::string(kDescriptionColumn, ' ') +
              "(기본 / default: " + PathToUtf8(DefaultRoot()) + ")\n";
    }
  }
  text +=
      "\n"
      "값은 --root=DIR 처럼 '='로 붙여도 됩니다. / A value may follow '=': --root=DIR\n"
      "서버 설정은 설치 설정 파일의 [SERVER] 에도 둘 수 있고, 옵션이 앞섭니다:\n"
      "Server settings may also be in [SERVER] of the installation's file; options win:\n"
      "  " +
      PathToUtf8(SystemInstallationSettings()) +
      "\n"
      "Qt의 옵션(-platform, -style 등)도 받습니다. / Qt's own options work too.\n";
  return text;
}

std::optional<CommandLineAnswer> AnswerCommandLine(const std::vector<std::string>& arguments) {
  // An empty list has no program name to skip, and begin() + 1 would step past its end.
  const std::vector<std::string> args(arguments.empty() ? arguments.end() : arguments.begin() + 1,
                                      arguments.end());
  const CommandLineReading reading = ReadCommandLine(args);
  switch (reading.request) {
    case CommandLineRequest::kRun:
      return std::nullopt;
    case CommandLineRequest::kHelp:
      return CommandLineAnswer{UsageText(), false, 0};
    case CommandLineRequest::kVersion:
      return CommandLineAnswer{VersionText(), false, 0};
    case CommandLineRequest::kMistake:
      return CommandLineAnswer{"kelvane: " + reading.mistake + "\n\n" + UsageText(), true, 2};
  }
  // Reached only if request held a value outside the enumeration, as each named one returns above.
  return std::nullopt;
}

void WriteAnswer(const CommandLineAnswer& answer) {
  Write(answer.mistake ? stderr : stdout, answer.text);
}

}  // namespace kelvane
