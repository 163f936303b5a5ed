// One program per root folder, between processes: a second start on the same
// root is refused and told, before it touches any file; a holder that dies
// (killed, as in a crash) leaves the lock free for the next start.
#include "app/single_start.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/fake_ui.h"
#include "support/temp_dir.h"

namespace kelvane::test {
namespace {

// Another start of the program, in a process of its own, holding the root
// folder's lock until it is killed.
class OtherStart {
 public:
  explicit OtherStart(const std::filesystem::path& root) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      std::unique_ptr<InstanceLock> lock;
      const char taken =
          InstanceLock::TryTake(root, lock) == InstanceLock::Outcome::kTaken ? 'T' : 'N';
      if (::write(fds[1], &taken, 1) != 1) ::_exit(3);
      for (;;) ::pause();
    }
    ::close(fds[1]);
    char taken = 0;
    EXPECT_EQ(::read(fds[0], &taken, 1), 1);
    ::close(fds[0]);
    took_it_ = taken == 'T';
  }
  ~OtherStart() { Kill(); }

  bool took_it() const { return took_it_; }

  // SIGKILL: no destructor, no orderly end; only the system can free the lock.
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool took_it_ = false;
};

TEST(SingleStartTest, SecondStartOnTheSameRootIsToldAndEndsWithoutTouchingAFile) {
  TempDir root;
  OtherStart first(root.path());
  ASSERT_TRUE(first.took_it());
  const std::set<std::string> before = FolderNames(root.path());
  EXPECT_EQ(before, (std::set<std::string>{kInstanceLockFile}));

  FakeUi ui;
  RootClaim second = ClaimRootFolder(root.path(), ui);

  EXPECT_FALSE(second.go_on);
  EXPECT_EQ(second.lock, nullptr);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].caption, "기초DB 생성");
  EXPECT_EQ(ui.messages[0].kind, MsgKind::Information);
  EXPECT_EQ(ui.messages[0].text, "기초DB 생성이 이미 실행 중입니다.");
  EXPECT_EQ(FolderNames(root.path()), before);
}

TEST(SingleStartTest, AKilledHolderDoesNotBlockTheNextStart) {
  TempDir root;
  OtherStart crashed(root.path());
  ASSERT_TRUE(crashed.took_it());
  crashed.Kill();

  FakeUi ui;
  RootClaim next = ClaimRootFolder(root.path(), ui);
  EXPECT_TRUE(next.go_on);
  EXPECT_NE(next.lock, nullptr);
  EXPECT_TRUE(ui.messages.empty());

  // Now this start holds it: another process is refused.
  OtherStart other(root.path());
  EXPECT_FALSE(other.took_it());
}

TEST(SingleStartTest, OtherRootsDoNotShareTheLock) {
  TempDir one;
  TempDir two;
  OtherStart first(one.path());
  ASSERT_TRUE(first.took_it());
  FakeUi ui;
  EXPECT_TRUE(ClaimRootFolder(two.path(), ui).go_on);
  EXPECT_TRUE(ui.messages.empty());
}

}  // namespace
}  // namespace kelvane::test
