// kelvane-sign-update as the publisher runs it: a key pair, a signed folder
// that kelvane-office serves and the program takes, and every misuse refused
// without writing a list.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "update_fixture.h"

namespace kelvane::test {
namespace {

namespace fs = std::filesystem;

// What one run of the tool left behind. An exit_code of -1 means there is no code to report: the
// pipe could not be opened, or the command did not exit by itself.
struct ToolRun {
  int exit_code = -1;
  std::string output;  // standard output and error together
};

// Makes one shell word of any text. Inside single quotes only the quote itself is special, so each
// one closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'. An empty
// text becomes '', which still counts as an argument.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

ToolRun RunTool(const std::vector<std::string>& args) {
  std::string command = Quoted(KELVANE_SIGN_UPDATE_PATH);
  for (const std::string& arg : args) command += " " + Quoted(arg);
  // Added without quotes, so the shell takes it as a redirection and error texts land in output
  // too.
  command += " 2>&1";
  ToolRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  // Reads to the end before pclose, since a tool with more to say than the pipe holds would
  // otherwise wait for a reader. The last block may be short, so only the bytes got are appended.
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    run.output.append(buffer, got);
  }
  const int status = ::pclose(pipe);
  // pclose returns a wait status, not the exit code: an exit with 1 arrives as 256 on Linux and
  // has to be unpacked.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Adds a publisher's side to the UpdateTest fixture: a folder for the key and one for the files to
// sign. The office's update folder and the program's folder come from the base, so what the tool
// signs can be served and installed as in the other update tests.
class SignToolTest : public UpdateTest {
 public:
  // A key made by the tool; its public half goes into the program's settings.
  std::string Keygen() {
    const ToolRun run = RunTool({"keygen", "--key", key_file_.string()});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    // The tool ends the key with a newline, which must go before the text is used as a setting.
    std::string key = run.output;
    while (!key.empty() && key.back() == '\n') key.pop_back();
    return key;
  }

  std::vector<std::string> SourceFiles(const FileMap& files) {
    std::vector<std::string> paths;
    for (const auto& [name, bytes] : files) {
      WriteBytes(source_.path() / name, bytes);
      paths.push_back((source_.path() / name).string());
    }
    return paths;
  }

  TempDir keys_dir_;
  TempDir source_;
  // Built from keys_dir_, so it must stay declared after it: members are initialised in the order
  // of declaration.
  fs::path key_file_ = keys_dir_.path() / "publisher.key";
};

TEST_F(SignToolTest, SignedFolderIsServedAndTaken) {
  const std::string public_key = Keygen();
  ASSERT_TRUE(ParsePublicKey(public_key).has_value()) << public_key;
  // Compared as a whole, not bit by bit: the mode must be exactly 0600, so a key file that group
  // or others could read fails here.
  EXPECT_EQ(fs::status(key_file_).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  const ToolRun again = RunTool({"public", "--key", key_file_.string()});
  EXPECT_EQ(again.exit_code, 0);
  // The public half is worked out again from the key file and must match what keygen printed.
  EXPECT_EQ(again.output, public_key + "\n");

  std::vector<std::string> args = {"sign",
                                   "--key",
                                   key_file_.string(),
                                   "--version",
                                   "1.0.2.0",
                                   "--out",
                                   office().update_dir().string()};
  for (const std::string& path : SourceFiles(NewFiles())) args.push_back(path);
  const ToolRun sign = RunTool(args);
  ASSERT_EQ(sign.exit_code, 0) << sign.output;
  EXPECT_EQ(FolderFiles(office().update_dir()).count("kelvane.inf"), 1u);

  Settings settings = ProgramSettings();
  // Replaces the fixture's own key. The list was signed with the tool's key, and the program takes
  // only a list that fits the public key in its settings.
  settings.update_key = public_key;
  Program program(settings, program_.path());
  // The activation finds the list, fetches and stages the files, and closes the window. Nothing is
  // installed yet: the staged update is then taken and applied here by hand, without a restart.
  program.main.FormActivate();
  EXPECT_TRUE(program.main.Closed());
  std::string error;
  std::optional<StagedUpdate> pending = TakePendingUpdate();
  ASSERT_TRUE(pending.has_value());
  ASSERT_TRUE(ApplyStagedUpdate(*pending, &error)) << error;
  // The new files laid over the installed ones: a name in both gets the new bytes, and a file the
  // update does not mention stays. Comparing the whole folder also shows that no extra file is
  // left in it.
  FileMap expected = InstalledFiles();
  for (const auto& [name, bytes] : NewFiles()) expected[name] = bytes;
  EXPECT_EQ(FolderFiles(program_.path()), expected);
}

TEST_F(SignToolTest, KeygenNeverOverwritesAKey) {
  Keygen();
  // The bytes are kept because the exit code alone would not show a key file that was damaged
  // before the refusal.
  const std::string before = ReadBytes(key_file_);
  const ToolRun run = RunTool({"keygen", "--key", key_file_.string()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("exists"), std::string::npos) << run.output;
  EXPECT_EQ(ReadBytes(key_file_), before);
}

TEST_F(SignToolTest, MisuseWritesNoList) {
  Keygen();
  WriteBytes(keys_dir_.path() / "damaged.key", "not a key\n");
  // This and the next file exist on purpose, so their rows are refused for the name and not for a
  // missing file.
  WriteBytes(source_.path() / "bad name", "x");
  WriteBytes(source_.path() / "kelvane.inf", "x");
  const std::string key = key_file_.string();
  const std::string out = office().update_dir().string();
  const std::string file = SourceFiles({{"kelvane", "new"}})[0];
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int exit_code;
  };
  // Exit code 2 is for a command line the tool cannot use: no or an unknown command, an unknown
  // option, an option without its value, or no --key. Code 1 is for a request it understood but
  // refuses, which includes a missing --version, --out or file.
  const std::vector<Case> cases = {
      {"nothing", {}, 2},
      {"unknown command", {"publish", "--key", key}, 2},
      {"no key", {"sign", "--version", "2.0", "--out", out, file}, 2},
      {"option without value", {"sign", "--key"}, 2},
      {"unknown option",
       {"sign", "--key", key, "--force", "--version", "2.0", "--out", out, file},
       2},
      {"no version", {"sign", "--key", key, "--out", out, file}, 1},
      {"bad version", {"sign", "--key", key, "--version", "2.0-beta", "--out", out, file}, 1},
      {"no out", {"sign", "--key", key, "--version", "2.0", file}, 1},
      {"no files", {"sign", "--key", key, "--version", "2.0", "--out", out}, 1},
      {"missing file", {"sign", "--key", key, "--version", "2.0", "--out", out, file + "-gone"}, 1},
      {"a folder",
       {"sign", "--key", key, "--version", "2.0", "--out", out, source_.path().string()},
       1},
      {"name with a blank",
       {"sign", "--key", key, "--version", "2.0", "--out", out,
        (source_.path() / "bad name").string()},
       1},
      {"the list's own name",
       {"sign", "--key", key, "--version", "2.0", "--out", out,
        (source_.path() / "kelvane.inf").string()},
       1},
      {"same name twice", {"sign", "--key", key, "--version", "2.0", "--out", out, file, file}, 1},
      {"missing key file",
       {"sign", "--key", key + "-gone", "--version", "2.0", "--out", out, file},
       1},
      {"damaged key file",
       {"sign", "--key", (keys_dir_.path() / "damaged.key").string(), "--version", "2.0", "--out",
        out, file},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ToolRun run = RunTool(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
    EXPECT_FALSE(run.output.empty());
    // Checked after every row, so the first case that writes a list is named by its trace. Nothing
    // removes the list between rows, so later rows would then fail as well.
    EXPECT_FALSE(fs::exists(office().update_dir() / "kelvane.inf"));
  }
}

}  // namespace
}  // namespace kelvane::test
