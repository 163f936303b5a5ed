// The update put in place by real programs (copies of a small stand-in with
// the program's update code, runnable on both systems), failed or killed at
// each of its steps: whatever happens, the program's file is the old program
// or the new one, and it starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/text.h"
#include "platform/file_system.h"
#include "platform/instance_lock.h"
#include "support/program_chain.h"
#include "support/scoped_env.h"
#include "update/update_added_files.h"
#include "update/update_failure.h"
#include "update_fixture.h"

namespace kelvane::test {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr const char* kProgramName = "kelvane.exe";
#else
constexpr const char* kProgramName = "kelvane";
#endif

class UpdateStepsTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    const std::string probe = ReadBytes(PathFromUtf8(KELVANE_UPDATE_PROBE));
    ASSERT_GT(probe.size(), 1000u);
    old_program_ = probe + "\nold program\n";
    new_program_ = probe + "\nnew program\n";
  }

  void SetUp() override {
    for (const auto& entry : fs::directory_iterator(folder_.path())) fs::remove_all(entry.path());
    fs::create_directories(Dir());
    WriteBytes(Program(), old_program_);
    WriteBytes(Dir() / "kelvane.dat", "old data\n");
    fs::permissions(Program(), fs::perms(0755));
  }

  // A folder name with a blank and Hangul, as a user's folder may have.
  fs::path Dir() const { return folder_.path() / PathFromUtf8("내 프로그램"); }
  fs::path Program() const { return Dir() / kProgramName; }
  fs::path RanLog() const { return folder_.path() / "ran.log"; }
  fs::path InfoLog() const { return folder_.path() / "Info.log"; }

  StagedUpdate Stage() const {
    StagedUpdate update;
    update.program_dir = Dir();
    update.staging_dir = StagingDir(Dir());
    update.program_path = Program();
    update.restart = true;
    update.version = "2.0";
    update.log_file = InfoLog();
    fs::create_directories(update.staging_dir);
    for (const auto& [name, bytes] :
         FileMap{{kProgramName, new_program_}, {"kelvane.dat", "new data\n"}}) {
      WriteBytes(update.staging_dir / name, bytes);
      update.files.push_back(EntryFor(name, bytes));
    }
    return update;
  }

  // The old program ends with the update pending, as main's end does.
  ChainRun EndOfMain(const StagedUpdate& update, const std::string& step) {
    ScopedEnv env("KELVANE_PROBE_STEP", step.c_str());
    const std::vector<std::string> described = FinisherArguments({update, 0, {}}, "");
    std::vector<std::string> arguments = {PathToUtf8(Program()), "--end-of-main",
                                          PathToUtf8(RanLog())};
    arguments.insert(arguments.end(), described.begin() + 2, described.end());
    return RunProgramChain(Program(), arguments);
  }

  // The operator starts the program.
  bool Starts() {
    const ChainRun run =
        RunProgramChain(Program(), {PathToUtf8(Program()), "--ran", PathToUtf8(RanLog())});
    return run.ended && run.exit_code == 0;
  }

  int Runs() const {
    const std::string log = ReadBytes(RanLog());
    return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
  }

  TempDir folder_;
  static inline std::string old_program_;
  static inline std::string new_program_;
};

struct Step {
  const char* name;
  std::string file;
  // Whether the program file is new when the update is killed at this step.
  bool new_when_killed;
  // Whether the update is whole when this step fails or is killed.
  bool whole_when_failed;
  // Whether the program starts again when this step fails.
  bool starts_when_failed;
  // Whether a failure here says the update is not what was signed (its
  // check), and so is never tried again; the others pass.
  bool never_again_when_failed;
};

// Every step in its order: the data file goes before the program's own.
std::vector<Step> Steps() {
  return {
      {"hand-over", kProgramName, false, false, true, false},
      {"wait", "", false, false, true, false},
      {"check", "kelvane.dat", false, false, true, true},
      {"check", kProgramName, false, false, true, true},
      {"backup", "kelvane.dat", false, false, true, false},
      {"move", "kelvane.dat", false, false, true, false},
      {"check-in-place", "kelvane.dat", false, false, true, true},
      {"backup", kProgramName, false, false, true, false},
      {"move", kProgramName, false, false, true, false},
      {"check-in-place", kProgramName, true, false, true, true},
      {"clean-up", "", true, true, true, false},
      {"start", "", true, true, false, false},
  };
}

TEST_F(UpdateStepsTest, UnhinderedTheNewProgramIsInPlaceAndStarts) {
  const ChainRun run = EndOfMain(Stage(), "");
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(ReadBytes(Program()), new_program_);
  EXPECT_EQ(ReadBytes(Dir() / "kelvane.dat"), "new data\n");
  EXPECT_EQ(Runs(), 1);
  EXPECT_FALSE(fs::exists(InfoLog()));
  EXPECT_TRUE(Starts());
  // The copy the new program ran from goes at the latest with the next start.
  EXPECT_FALSE(fs::exists(StagingDir(Dir())));
  // The uninstaller learns of both files, also of the one the installer did
  // not put there.
  std::vector<std::string> listed = ReadUpdateAddedFiles(Dir());
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> brought = {"kelvane.dat", kProgramName};
  std::sort(brought.begin(), brought.end());
  EXPECT_EQ(listed, brought);
}

TEST_F(UpdateStepsTest, KilledAtAnyStepTheOldOrTheNewProgramIsInPlaceAndStarts) {
  for (const Step& step : Steps()) {
    SCOPED_TRACE(std::string(step.name) + " " + step.file);
    SetUp();
    fs::remove(RanLog());
    const ChainRun run = EndOfMain(Stage(), std::string(step.name) + ":" + step.file + ":kill");
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(ReadBytes(Program()), step.new_when_killed ? new_program_ : old_program_);
    const std::string data = ReadBytes(Dir() / "kelvane.dat");
    EXPECT_TRUE(data == "old data\n" || data == "new data\n") << data;
    EXPECT_EQ(Runs(), 0);
    // The next start puts back what the killed update had replaced, unless
    // the new program was in place (its file goes last), and removes what it
    // left: the files are all old or all new again.
    EXPECT_TRUE(Starts());
    // (Compared as a flag: the program's bytes are no reading in a failure.)
    EXPECT_EQ(ReadBytes(Program()) == new_program_, step.new_when_killed);
    EXPECT_EQ(ReadBytes(Program()) == old_program_, !step.new_when_killed);
    EXPECT_EQ(ReadBytes(Dir() / "kelvane.dat"), step.new_when_killed ? "new data\n" : "old data\n");
    EXPECT_FALSE(fs::exists(StagingDir(Dir())));
  }
}

TEST_F(UpdateStepsTest, FailedAtAnyStepTheUpdateIsWholeOrUndoneLoggedAndTheProgramStarts) {
  for (const Step& step : Steps()) {
    SCOPED_TRACE(std::string(step.name) + " " + step.file);
    SetUp();
    fs::remove(RanLog());
    fs::remove(InfoLog());
    const ChainRun run = EndOfMain(Stage(), std::string(step.name) + ":" + step.file + ":fail");
    ASSERT_TRUE(run.ended);
    // The start the failed step still makes is waited for, not assumed done
    // with the chain: once under Wine, on a loaded machine, its line was not
    // in the log yet when the chain's job had no process left (the cause is
    // not found). The bound only keeps a start that never comes from hanging
    // the run; the check below then fails.
    if (step.starts_when_failed) {
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (Runs() == 0 && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    EXPECT_EQ(ReadBytes(Program()), step.whole_when_failed ? new_program_ : old_program_);
    EXPECT_EQ(ReadBytes(Dir() / "kelvane.dat"),
              step.whole_when_failed ? "new data\n" : "old data\n");
    EXPECT_EQ(Runs(), step.starts_when_failed ? 1 : 0);
    const std::optional<FailedUpdate> failed = ReadFailedUpdate(Dir());
    if (step.whole_when_failed) {
      EXPECT_FALSE(failed.has_value());
      EXPECT_FALSE(fs::exists(InfoLog()));
    } else {
      ASSERT_TRUE(failed.has_value());
      EXPECT_EQ(failed->version, "2.0");
      EXPECT_FALSE(failed->told);
      EXPECT_EQ(failed->passing, !step.never_again_when_failed);
      EXPECT_NE(Cp949ToUtf8(ReadBytes(InfoLog())).find("업데이트 실패: 새 버전 2.0"),
                std::string::npos);
    }
    EXPECT_TRUE(Starts());
    EXPECT_FALSE(fs::exists(StagingDir(Dir())));
  }
}

// The operator starts the program again while the window has closed for the
// update: that start finds the update's lock taken and leaves the staged files
// alone, and the update goes in place as if nobody had started it.
TEST_F(UpdateStepsTest, ASecondStartLeavesAnUpdateOnItsWayInPlaceAlone) {
  const StagedUpdate update = Stage();
  const FileMap staged = FolderFiles(update.staging_dir);
  {
    // The first start, between its download and the end of its main.
    std::unique_ptr<InstanceLock> first;
    ASSERT_EQ(InstanceLock::TryTake(update.staging_dir, first), InstanceLock::Outcome::kTaken);
    EXPECT_TRUE(Starts());
    FileMap left = FolderFiles(update.staging_dir);
    left.erase(kInstanceLockFile);
    EXPECT_EQ(left, staged);
  }
  fs::remove(RanLog());
  ASSERT_TRUE(EndOfMain(update, "").ended);
  EXPECT_EQ(ReadBytes(Program()), new_program_);
  EXPECT_EQ(ReadBytes(Dir() / "kelvane.dat"), "new data\n");
  EXPECT_EQ(Runs(), 1);
  EXPECT_FALSE(ReadFailedUpdate(Dir()).has_value());
}

}  // namespace
}  // namespace kelvane::test
