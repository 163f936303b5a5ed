// The new program's command line, which one version writes and the next reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "update_fixture.h"

namespace kelvane::test {
namespace {

namespace fs = std::filesystem;

// Picked to be hard on a command line: the paths hold blanks and Hangul, and the program's own
// arguments hold a -- of their own, which must not be taken for the one that ends the update's
// part.
HandedOverUpdate Sample() {
  HandedOverUpdate handed_over;
  StagedUpdate& update = handed_over.update;
  update.program_dir = PathFromUtf8("C:/Users/김 사장/AppData/Local/Programs/Kelvane");
  update.staging_dir = StagingDir(update.program_dir);
  update.program_path = update.program_dir / "kelvane.exe";
  update.version = "1.0.2.0";
  update.log_file = PathFromUtf8("C:/Toran/ROAD/Info.log");
  update.restart = true;
  update.files = {EntryFor("kelvane.exe", "new program"), EntryFor("kelvane.qm", "")};
  handed_over.old_process = 4242;
  handed_over.program_arguments = {"kelvane.exe", "--root", "D:/가게 자료", "--", "x y"};
  return handed_over;
}

// Compares field by field, so a field added to either struct needs a line here or its loss on the
// command line goes unseen. The file count is asserted because the loop indexes both lists.
void ExpectSame(const HandedOverUpdate& got, const HandedOverUpdate& want) {
  EXPECT_EQ(got.old_process, want.old_process);
  EXPECT_EQ(got.program_arguments, want.program_arguments);
  EXPECT_EQ(got.update.program_dir, want.update.program_dir);
  EXPECT_EQ(got.update.staging_dir, want.update.staging_dir);
  EXPECT_EQ(got.update.program_path, want.update.program_path);
  EXPECT_EQ(got.update.version, want.update.version);
  EXPECT_EQ(got.update.log_file, want.update.log_file);
  EXPECT_EQ(got.update.restart, want.update.restart);
  ASSERT_EQ(got.update.files.size(), want.update.files.size());
  for (std::size_t i = 0; i < want.update.files.size(); ++i) {
    EXPECT_EQ(got.update.files[i].name, want.update.files[i].name);
    EXPECT_EQ(got.update.files[i].size, want.update.files[i].size);
    EXPECT_EQ(got.update.files[i].sha256, want.update.files[i].sha256);
  }
}

TEST(HandOverArgumentsTest, ReadBackAsWrittenAndKeysOfALaterVersionPassedOver) {
  const HandedOverUpdate sample = Sample();
  std::vector<std::string> arguments = FinisherArguments(sample, "C:/x/.finish-kelvane.exe");
  ASSERT_GE(arguments.size(), 2u);
  EXPECT_EQ(arguments[1], kFinishUpdateOption);
  std::optional<HandedOverUpdate> read = ParseFinisherArguments(arguments);
  ASSERT_TRUE(read.has_value());
  ExpectSame(*read, sample);

  // Position 3 lies behind the program, the option and one further argument, so the unknown key
  // stands among the known ones and reading has to go on past it.
  arguments.insert(arguments.begin() + 3, "signature=later");
  read = ParseFinisherArguments(arguments);
  ASSERT_TRUE(read.has_value());
  ExpectSame(*read, sample);
}

TEST(HandOverArgumentsTest, ACommandLineThatNamesNoWholeUpdateIsNone) {
  const std::vector<std::string> whole = FinisherArguments(Sample(), "runner");
  // Leaves out each argument that begins with the prefix. For "--" that also takes the sample's
  // --root and its inner --, so neither is left to pass for the end of the update.
  auto without = [&](const std::string& prefix) {
    std::vector<std::string> arguments;
    for (const std::string& argument : whole) {
      if (argument.rfind(prefix, 0) != 0) arguments.push_back(argument);
    }
    return arguments;
  };
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"an ordinary start", {"kelvane.exe", "--root", "C:/Toran"}},
      {"no files", without("file=")},
      {"no program folder", without("dir=")},
      {"no end of the update", without("--")},
      {"a file leaving the folder",
       [&] {
         std::vector<std::string> arguments = whole;
         for (std::string& argument : arguments) {
           // The name follows the last colon; overwriting its first three characters turns
           // kelvane.exe into ../vane.exe and keeps the length.
           if (argument.rfind("file=", 0) == 0) argument.replace(argument.rfind(':') + 1, 3, "../");
         }
         return arguments;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(ParseFinisherArguments(c.arguments).has_value());
  }
  // An ordinary start gives no value, while a command line that has the option but no whole update
  // gives 2, so a caller can tell the two apart.
  EXPECT_FALSE(FinishHandedOverUpdate({"kelvane.exe", "--root", "C:/Toran"}).has_value());
  EXPECT_EQ(FinishHandedOverUpdate(without("file=")), 2);
}

}  // namespace
}  // namespace kelvane::test
