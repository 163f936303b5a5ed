// Putting a staged update in place in a program folder of the test's own, and
// the restart at the end of main with the start of the new program recorded
// instead of made.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/program_end.h"
#include "common/text.h"
#include "support/file_faults.h"
#include "update/update_added_files.h"
#include "update/update_failure.h"
#include "update_fixture.h"

namespace kelvane::test {
namespace {

namespace fs = std::filesystem;

class ApplyTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_FALSE(TakePendingUpdate().has_value());
    for (const auto& entry : fs::directory_iterator(folder_.path())) fs::remove_all(entry.path());
    for (const auto& [name, bytes] : InstalledFiles()) WriteBytes(folder_.path() / name, bytes);
    fs::permissions(folder_.path() / "kelvane", fs::perms(0755));
  }

  // Stages the files as the download leaves them and returns the update.
  StagedUpdate Stage(const FileMap& files) {
    StagedUpdate update;
    update.program_dir = folder_.path();
    update.staging_dir = StagingDir(folder_.path());
    update.program_path = folder_.path() / "kelvane";
    fs::create_directories(update.staging_dir);
    for (const auto& [name, bytes] : files) {
      WriteBytes(update.staging_dir / name, bytes);
      update.files.push_back(EntryFor(name, bytes));
    }
    return update;
  }

  FileMap Updated(const FileMap& files) const {
    FileMap expected = InstalledFiles();
    for (const auto& [name, bytes] : files) expected[name] = bytes;
    return expected;
  }

  TempDir folder_;
  TempDir log_;
};

TEST_F(ApplyTest, ReplacesAndAddsFilesKeepingTheirPermissions) {
  std::string error;
  ASSERT_TRUE(ApplyStagedUpdate(Stage(NewFiles()), &error)) << error;
  EXPECT_EQ(FolderFiles(folder_.path()), Updated(NewFiles()));
  ExpectPermissions(folder_.path() / "kelvane", fs::perms(0755));
  ExpectPermissions(folder_.path() / "kelvane.qm", fs::perms(0644));
  EXPECT_FALSE(fs::exists(StagingDir(folder_.path())));
}

// Each update adds the names of its files to the uninstaller's list, once
// each, keeping those of earlier updates.
TEST_F(ApplyTest, TheUninstallersListGainsEachUpdatesFilesOnce) {
  WriteBytes(UpdateAddedFilesList(folder_.path()), "old.dll\r\nkelvane\r\n");
  std::string error;
  ASSERT_TRUE(ApplyStagedUpdate(Stage({{"kelvane", "v2"}, {"new.dll", "library"}}), &error))
      << error;
  ASSERT_TRUE(ApplyStagedUpdate(Stage({{"kelvane", "v3"}, {"new.dll", "library 2"}}), &error))
      << error;
  EXPECT_EQ(ReadBytes(UpdateAddedFilesList(folder_.path())),
            "old.dll\r\nkelvane\r\nnew.dll\r\n");
}

TEST_F(ApplyTest, StagedFilesThatChangedAfterTheCheckReplaceNothing) {
  struct Case {
    const char* what;
    std::function<void(const StagedUpdate&)> spoil;
  };
  const Case cases[] = {
      {"other bytes", [](const StagedUpdate& u) { WriteBytes(u.staging_dir / "kelvane.qm", "x"); }},
      {"gone", [](const StagedUpdate& u) { fs::remove(u.staging_dir / "kelvane.qm"); }},
      {"a link",
       [](const StagedUpdate& u) {
         fs::rename(u.staging_dir / "kelvane.qm", u.staging_dir / "real");
         // Windows gives links to administrators only: there the file is just gone.
         std::error_code no_links;
         fs::create_symlink(u.staging_dir / "real", u.staging_dir / "kelvane.qm", no_links);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StagedUpdate update = Stage(NewFiles());
    c.spoil(update);
    std::string error;
    EXPECT_FALSE(ApplyStagedUpdate(update, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(FolderFiles(folder_.path()), InstalledFiles());
    EXPECT_FALSE(fs::exists(StagingDir(folder_.path())));
  }
}

// Each old file's backup is on the disk before the new file goes over the
// old one: an update whose backup cannot be made durable puts nothing in
// place. The sync that fails is the first after the backup step begins.
TEST_F(ApplyTest, AFileWhoseBackupIsNotOnTheDiskIsNotReplaced) {
  {
    FileFaults faults;
    bool armed = false;
    StagedUpdate update = Stage(NewFiles());
    SetUpdateStepHook([&](UpdateStep step, const std::string&) {
      // The faults count from here: the backup's own syncs.
      if (step == UpdateStep::kBackup && !armed) {
        armed = true;
        faults.Arm({FileCall::kSync, 1, EIO, false});
      }
      return true;
    });
    std::string error;
    const bool applied = ApplyStagedUpdate(update, &error);
    SetUpdateStepHook(nullptr);
    EXPECT_TRUE(faults.Fired());
    EXPECT_FALSE(applied);
    EXPECT_NE(error.find("is not on the disk"), std::string::npos) << error;
    EXPECT_EQ(FolderFiles(folder_.path()), InstalledFiles());
  }
}

TEST_F(ApplyTest, NamesOutsideTheFolderAreNeverWritten) {
  StagedUpdate update = Stage({{"kelvane", "new"}});
  update.files[0].name = "../kelvane";
  EXPECT_FALSE(ApplyStagedUpdate(update));
  EXPECT_FALSE(fs::exists(folder_.path().parent_path() / "kelvane"));
  EXPECT_EQ(FolderFiles(folder_.path()), InstalledFiles());
}

TEST_F(ApplyTest, FailureHalfwayPutsBackWhatWasMoved) {
  // The second file cannot be moved in: a folder stands where it would go.
  fs::create_directory(folder_.path() / "zz-folder");
  WriteBytes(folder_.path() / "zz-folder" / "inside", "mine");
  StagedUpdate update = Stage({{"kelvane", "new program"}, {"kelvane.dat", "new data"}});
  update.files.push_back(EntryFor("zz-folder", "file"));
  WriteBytes(update.staging_dir / "zz-folder", "file");
  std::string error;
  EXPECT_FALSE(ApplyStagedUpdate(update, &error));
  EXPECT_NE(error.find("zz-folder"), std::string::npos) << error;
  EXPECT_EQ(FolderFiles(folder_.path()), InstalledFiles());
  EXPECT_EQ(ReadBytes(folder_.path() / "zz-folder" / "inside"), "mine");
  ExpectPermissions(folder_.path() / "kelvane", fs::perms(0755));
  EXPECT_FALSE(fs::exists(StagingDir(folder_.path())));
}

TEST_F(ApplyTest, EndOfMainAppliesThePendingUpdateAndStartsTheProgram) {
  struct Case {
    bool pending;
    bool restart;
    // The system asked the program to end (program_end.h): nothing is put in
    // place and nothing started after that; the staged files go.
    bool ending;
    bool applied;
    bool started;
  };
  const Case cases[] = {{false, false, false, false, false},
                        {true, false, false, true, false},
                        {true, true, false, true, true},
                        {true, true, true, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "pending " << c.pending << " restart " << c.restart << " ending " << c.ending);
    SetUp();
    if (c.pending) {
      StagedUpdate update = Stage(NewFiles());
      update.restart = c.restart;
      SetPendingUpdate(update);
    }
    if (c.ending) MarkProgramEnding();
    StartRecorder recorder;
    const int code = ApplyPendingUpdateAndRestart(5, recorder.Exec());
    ForgetProgramEndingForTest();
    EXPECT_EQ(code, 5);
    EXPECT_EQ(FolderFiles(folder_.path()), c.applied ? Updated(NewFiles()) : InstalledFiles());
    // The program's own file is put in place by the new program.
    EXPECT_EQ(recorder.hand_overs, c.pending && !c.ending ? 1 : 0);
    ASSERT_EQ(recorder.starts.size(), c.started ? 1u : 0u);
    if (c.started) {
      EXPECT_EQ(recorder.starts[0].program, folder_.path() / "kelvane");
      EXPECT_EQ(recorder.starts[0].arguments, ProgramArguments());
      ASSERT_FALSE(recorder.starts[0].arguments.empty());
      EXPECT_NE(recorder.starts[0].arguments[0].find("app_tests"), std::string::npos);
    }
    EXPECT_FALSE(TakePendingUpdate().has_value());
    EXPECT_FALSE(fs::exists(StagingDir(folder_.path())));
  }
}

TEST_F(ApplyTest, PendingUpdateThatFailsItsCheckStartsTheOldProgramAgainAndIsRecorded) {
  StagedUpdate update = Stage(NewFiles());
  update.restart = true;
  update.version = "1.0.2.0";
  update.log_file = log_.path() / "Info.log";
  WriteBytes(update.staging_dir / "kelvane", "swapped after the download");
  SetPendingUpdate(update);
  StartRecorder recorder;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ApplyPendingUpdateAndRestart(0, recorder.Exec()), 0);
  // A Windows program has no stderr: the failure goes to Info.log.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(recorder.starts.size(), 1u);
  EXPECT_EQ(recorder.starts[0].program, folder_.path() / "kelvane");
  FileMap installed = FolderFiles(folder_.path());
  installed.erase(FailedUpdateFile(folder_.path()).filename().string());
  EXPECT_EQ(installed, InstalledFiles());
  EXPECT_FALSE(fs::exists(StagingDir(folder_.path())));
  const std::optional<FailedUpdate> failed = ReadFailedUpdate(folder_.path());
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(failed->version, "1.0.2.0");
  EXPECT_FALSE(failed->told);
  const std::string log = Cp949ToUtf8(ReadBytes(update.log_file));
  EXPECT_NE(log.find("업데이트 실패: 새 버전 1.0.2.0"), std::string::npos) << log;
  EXPECT_NE(log.find("staged file changed: kelvane"), std::string::npos) << log;
}

TEST_F(ApplyTest, AFailureThatCannotBeRecordedStartsNothing) {
  // Without a record the old program would download the update again at its
  // start and close again, for ever.
  StagedUpdate update = Stage(NewFiles());
  update.restart = true;
  fs::create_directory(FailedUpdateFile(folder_.path()));
  WriteBytes(update.staging_dir / "kelvane", "swapped after the download");
  StartRecorder recorder;
  PutUpdateInPlaceAndRestart(update, {"kelvane"}, recorder.Exec());
  EXPECT_TRUE(recorder.starts.empty());
  EXPECT_EQ(FolderFiles(folder_.path()), InstalledFiles());
}

// Another process of the user changes the staged file after its check, while
// the update puts it in place. On Windows the held file refuses the change;
// on POSIX the update finds it and puts the old files back. Never does the
// other process's file end up in place.
TEST_F(ApplyTest, AStagedFileChangedBetweenItsCheckAndItsMoveNeverGoesInPlace) {
  const std::string intruder = "not what the publisher signed";
  struct Case {
    const char* what;
    UpdateStep step;
    std::function<bool(const fs::path& staged)> change;  // false: the system refused
  };
  const Case cases[] = {
      {"another file renamed over it", UpdateStep::kMove,
       [&](const fs::path& staged) {
         WriteBytes(staged.parent_path() / "other", intruder);
         std::error_code refused;
         fs::rename(staged.parent_path() / "other", staged, refused);
         return !refused;
       }},
      {"its bytes written over", UpdateStep::kMove,
       [&](const fs::path& staged) {
         std::ofstream out(staged, std::ios::binary | std::ios::in | std::ios::out);
         out << intruder;
         out.flush();
         return static_cast<bool>(out);
       }},
      {"removed and written anew", UpdateStep::kBackup,
       [&](const fs::path& staged) {
         std::error_code refused;
         fs::remove(staged, refused);
         if (refused) return false;
         WriteBytes(staged, intruder);
         return true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    StagedUpdate update = Stage(NewFiles());
    bool changed = false;
    SetUpdateStepHook([&](UpdateStep step, const std::string& file) {
      if (step == c.step && file == "kelvane") changed = c.change(update.staging_dir / file);
      return true;
    });
    std::string error;
    const bool applied = ApplyStagedUpdate(update, &error);
    SetUpdateStepHook(nullptr);
    EXPECT_NE(ReadBytes(folder_.path() / "kelvane"), intruder);
    if (changed) {
      EXPECT_FALSE(applied);
      EXPECT_FALSE(error.empty());
      EXPECT_EQ(FolderFiles(folder_.path()), InstalledFiles());
    } else {
      EXPECT_TRUE(applied) << error;
      EXPECT_EQ(FolderFiles(folder_.path()), Updated(NewFiles()));
    }
#ifdef _WIN32
    EXPECT_FALSE(changed) << "a held file was changed";
#endif
    EXPECT_FALSE(fs::exists(StagingDir(folder_.path())));
  }
}

}  // namespace
}  // namespace kelvane::test
