// Putting a staged update in place in a program folder of the test's own, and
// the restart at the end of main with the start of the new program recorded
// instead of made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
};

TEST_F(ApplyTest, ReplacesAndAddsFilesKeepingTheirPermissions) {
  std::string error;
  ASSERT_TRUE(ApplyStagedUpdate(Stage(NewFiles()), &error)) << error;
  EXPECT_EQ(FolderFiles(folder_.path()), Updated(NewFiles()));
  ExpectPermissions(folder_.path() / "kelvane", fs::perms(0755));
  ExpectPermissions(folder_.path() / "kelvane.qm", fs::perms(0644));
  EXPECT_FALSE(fs::exists(StagingDir(folder_.path())));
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
    bool applied;
    bool started;
  };
  const Case cases[] = {
      {false, false, false, false}, {true, false, true, false}, {true, true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "pending " << c.pending << " restart " << c.restart);
    SetUp();
    if (c.pending) {
      StagedUpdate update = Stage(NewFiles());
      update.restart = c.restart;
      SetPendingUpdate(update);
    }
    int starts = 0;
    fs::path program;
    std::vector<std::string> arguments;
    const int code = ApplyPendingUpdateAndRestart(
        5, [&](const fs::path& path, const std::vector<std::string>& args) {
          ++starts;
          program = path;
          arguments = args;
        });
    EXPECT_EQ(code, 5);
    EXPECT_EQ(FolderFiles(folder_.path()), c.applied ? Updated(NewFiles()) : InstalledFiles());
    EXPECT_EQ(starts, c.started ? 1 : 0);
    if (c.started) {
      EXPECT_EQ(program, folder_.path() / "kelvane");
      EXPECT_EQ(arguments, ProgramArguments());
      ASSERT_FALSE(arguments.empty());
      EXPECT_NE(arguments[0].find("app_tests"), std::string::npos);
    }
    EXPECT_FALSE(TakePendingUpdate().has_value());
  }
}

TEST_F(ApplyTest, PendingUpdateThatFailsItsCheckStartsNothing) {
  StagedUpdate update = Stage(NewFiles());
  update.restart = true;
  WriteBytes(update.staging_dir / "kelvane", "swapped after the download");
  SetPendingUpdate(update);
  int starts = 0;
  EXPECT_EQ(ApplyPendingUpdateAndRestart(0, [&](const auto&, const auto&) { ++starts; }), 0);
  EXPECT_EQ(starts, 0);
  EXPECT_EQ(FolderFiles(folder_.path()), InstalledFiles());
}

}  // namespace
}  // namespace kelvane::test
