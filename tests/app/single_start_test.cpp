// One program per root folder, within one process (the lock is the same
// between processes; single_start_process_test.cpp shows that where a test
// can fork). These run on both systems.
#include "app/single_start.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/fake_ui.h"
#include "support/temp_dir.h"

namespace kelvane::test {
namespace {

TEST(SingleStartTest, TwoStartsInOneProcessAreTwoStartsToo) {
  TempDir root;
  FakeUi ui;
  RootClaim first = ClaimRootFolder(root.path(), ui);
  ASSERT_NE(first.lock, nullptr);
  RootClaim second = ClaimRootFolder(root.path(), ui);
  EXPECT_FALSE(second.go_on);
  EXPECT_EQ(second.lock, nullptr);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].caption, "기초DB 생성");
  EXPECT_EQ(ui.messages[0].kind, MsgKind::Information);
  EXPECT_EQ(ui.messages[0].text, "기초DB 생성이 이미 실행 중입니다.");
  // The first run ends: its lock goes with it.
  first.lock.reset();
  RootClaim third = ClaimRootFolder(root.path(), ui);
  EXPECT_TRUE(third.go_on);
  EXPECT_NE(third.lock, nullptr);
  EXPECT_EQ(ui.messages.size(), 1u);
}

TEST(SingleStartTest, ARootThatCannotHoldTheLockFileStillStarts) {
  TempDir temp;
  FakeUi ui;
  // A root folder that is not there: the lock file cannot be made. The start
  // goes on; the store tells what it cannot write.
  RootClaim claim = ClaimRootFolder(temp.path() / "missing", ui);
  EXPECT_TRUE(claim.go_on);
  EXPECT_EQ(claim.lock, nullptr);
  EXPECT_TRUE(ui.messages.empty());
}

// A root whose lock file may only be read (a read-only root, a lock file
// made read-only) still keeps a second start out, on both systems.
TEST(SingleStartTest, ALockFileThatMayOnlyBeReadStillLocks) {
  TempDir root;
  FakeUi ui;
  namespace fs = std::filesystem;
  const fs::path file = root.path() / kInstanceLockFile;
  std::ofstream(file).close();
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  RootClaim first = ClaimRootFolder(root.path(), ui);
  EXPECT_TRUE(first.go_on);
  EXPECT_NE(first.lock, nullptr);
  RootClaim second = ClaimRootFolder(root.path(), ui);
  EXPECT_FALSE(second.go_on);
  EXPECT_EQ(ui.messages.size(), 1u);
  first.lock.reset();
  fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
}  // namespace kelvane::test
