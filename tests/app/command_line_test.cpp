// What the command line asks before any window: the options the program and
// its window toolkit are started with run the program, --help and --version
// are answered, and an argument that belongs to neither is a mistake named in
// the answer.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/settings.h"

namespace kelvane::test {
namespace {

// One start of the program and the reading expected of it. args goes to ReadCommandLine as it
// stands, so it holds no program name. Only kMistake rows have named compared, and each of them
// must set it: the empty default is found in any text, so the check would pass whatever the answer
// said.
struct Case {
  const char* what;
  std::vector<std::string> args;
  CommandLineRequest request;
  const char* named = "";  // what the mistake's text names
};

// Arguments are read from left to right and the first question or mistake decides: "--help
// --rooot" is kHelp, while "--rooot x --help" is kMistake. A setting also takes the argument after
// it whatever that looks like, so "--root --help" runs the program with a folder called "--help".
const Case kCases[] = {
    {"no argument", {}, CommandLineRequest::kRun},
    {"the root folder", {"--root", "D:/가게 자료"}, CommandLineRequest::kRun},
    {"values after '='", {"--root=D:/x", "--update-key=BBBB"}, CommandLineRequest::kRun},
    {"every setting, as the installer's proof starts the program",
     {"--head-office-https", "https://127.0.0.1:1", "--head-office-http", "http://127.0.0.1:2",
      "--admin-app", "https://127.0.0.1:3", "--db-server", "127.0.0.1:2", "--update-url",
      "http://127.0.0.1:2", "--ca-file", "Z:/tmp/ca.pem", "--update-key", "AAAA", "--key2-offset",
      "0"},
     CommandLineRequest::kRun},
    {"a value that starts with a dash", {"--key2-offset", "-7"}, CommandLineRequest::kRun},
    {"a value is never read as an option", {"--root", "--help"}, CommandLineRequest::kRun},
    {"Qt's options beside the program's",
     {"-platform", "offscreen", "--root", "x", "-style=fusion", "-reverse"},
     CommandLineRequest::kRun},
    {"Qt's options with two dashes",
     {"--platform", "offscreen", "--style", "fusion"},
     CommandLineRequest::kRun},
    {"X11's options", {"-display", ":1", "-name", "kelvane", "-nograb"}, CommandLineRequest::kRun},
    {"--help", {"--help"}, CommandLineRequest::kHelp},
    {"-h", {"-h"}, CommandLineRequest::kHelp},
    {"the Windows way of asking", {"/?"}, CommandLineRequest::kHelp},
    {"--version", {"--version"}, CommandLineRequest::kVersion},
    {"-v after settings", {"--root", "x", "-v"}, CommandLineRequest::kVersion},
    {"the first question decides", {"--help", "--rooot"}, CommandLineRequest::kHelp},
    {"a mistyped option", {"--rooot", "D:\\x"}, CommandLineRequest::kMistake, "--rooot"},
    {"a mistyped option with its value",
     {"--rooot=D:\\x"},
     CommandLineRequest::kMistake,
     "--rooot"},
    {"an option of the program with one dash",
     {"-root", "x"},
     CommandLineRequest::kMistake,
     "-root"},
    {"a mistake before a question",
     {"--rooot", "x", "--help"},
     CommandLineRequest::kMistake,
     "--rooot"},
    {"a folder without its option", {"D:\\x"}, CommandLineRequest::kMistake, "D:\\x"},
    {"a setting without its value", {"--root"}, CommandLineRequest::kMistake, "--root"},
    {"Qt's option without its value", {"-platform"}, CommandLineRequest::kMistake, "-platform"},
    {"a form Qt does not take", {"-platform=offscreen"}, CommandLineRequest::kMistake, "-platform"},
};

TEST(CommandLineTest, ReadsEachStart) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const CommandLineReading reading = ReadCommandLine(c.args);
    EXPECT_EQ(reading.request, c.request);
    if (c.request == CommandLineRequest::kMistake) {
      // Only the argument has to appear in the text, so the wording around it can change without
      // touching this table.
      EXPECT_NE(reading.mistake.find(c.named), std::string::npos) << reading.mistake;
    } else {
      // A start that is no mistake must leave the text empty.
      EXPECT_EQ(reading.mistake, "");
    }
  }
}

TEST(CommandLineTest, EverySettingIsTakenAndShownInTheUsage) {
  const std::string usage = UsageText();
  // The flags come from SettingsFlags(), so a setting added there is tested here without a new
  // row. Each flag carries its leading dashes, since it is passed on as an argument unchanged.
  for (std::string_view flag : SettingsFlags()) {
    SCOPED_TRACE(flag);
    const std::string option(flag);
    // The word "value" does for every flag: the reading asks that a value is there, not that it
    // suits the setting.
    EXPECT_EQ(ReadCommandLine({option, "value"}).request, CommandLineRequest::kRun);
    EXPECT_EQ(ReadCommandLine({option + "=value"}).request, CommandLineRequest::kRun);
    // The two blanks before and the one after make this a match of the whole option. Without the
    // last blank, a flag would also be found in a longer one that begins with the same letters.
    EXPECT_NE(usage.find("  " + option + " "), std::string::npos) << usage;
  }
}

TEST(CommandLineTest, AnswersWithTheBuildsVersion) {
  EXPECT_EQ(VersionText(), std::string("kelvane ") + KELVANE_VERSION + "\n");
  EXPECT_NE(UsageText().find(KELVANE_VERSION), std::string::npos);
}

}  // namespace
}  // namespace kelvane::test
