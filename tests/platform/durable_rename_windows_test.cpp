// What makes a replacement survive a power cut on Windows: a rename on one
// drive is only in the system's cache until the renamed file is flushed, and
// a folder's flush says when it could not be made.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "support/temp_dir.h"

namespace kelvane::test {
namespace {

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The layer's calls as its hook is asked about them, in order: the call's
// name and its file.
using Calls = std::vector<std::pair<std::string, std::string>>;

std::string CallName(FileCall call) {
  switch (call) {
    case FileCall::kOpen:
      return "open";
    case FileCall::kWrite:
      return "write";
    case FileCall::kSync:
      return "sync";
    case FileCall::kRename:
      return "rename";
    case FileCall::kSyncFolder:
      return "folder sync";
  }
  return "?";
}

class CallLog {
 public:
  CallLog() {
    SetFileFaultHook([this](FileCall call, const std::filesystem::path& file) {
      calls_.emplace_back(CallName(call), PathToUtf8(file));
      return 0;
    });
  }
  ~CallLog() { SetFileFaultHook(nullptr); }
  CallLog(const CallLog&) = delete;
  CallLog& operator=(const CallLog&) = delete;
  const Calls& calls() const { return calls_; }

 private:
  Calls calls_;
};

TEST(DurableRenameTest, AReplacedFileIsFlushedUnderItsNewNameAfterTheMove) {
  TempDir dir;
  const std::filesystem::path from = dir.path() / "kelvane.ini.tmp";
  const std::filesystem::path to = dir.path() / "kelvane.ini";
  std::ofstream(from, std::ios::binary) << "new";
  std::ofstream(to, std::ios::binary) << "old";
  CallLog log;
  std::error_code error;
  ASSERT_TRUE(MoveIntoPlace(from, to, error)) << error.message();
  const Calls expected = {{"rename", PathToUtf8(to)}, {"sync", PathToUtf8(to)}};
  EXPECT_EQ(log.calls(), expected);
  EXPECT_EQ(ReadBytes(to), "new");
  EXPECT_FALSE(std::filesystem::exists(from));
}

TEST(DurableRenameTest, AFolderIsFlushedOrItsSyncSaysItWasNot) {
  TempDir dir;
  CallLog log;
  EXPECT_TRUE(SyncFolder(dir.path()));
  errno = 0;
  EXPECT_FALSE(SyncFolder(dir.path() / "gone"));
  EXPECT_NE(errno, 0);
  const Calls expected = {{"folder sync", PathToUtf8(dir.path())},
                          {"folder sync", PathToUtf8(dir.path() / "gone")}};
  EXPECT_EQ(log.calls(), expected);
}

}  // namespace
}  // namespace kelvane::test
