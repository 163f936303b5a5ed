// A file replaced while another program holds it open: antivirus or the
// search indexer for a moment, or Excel for as long as the operator keeps it.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/atomic_file.h"
#include "platform/file_system.h"
#include "support/temp_dir.h"

namespace kelvane::test {
namespace {

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The file opened by another handle, as a scanner or Excel opens it: without
// sharing its deletion, so that nothing can be renamed over it.
class Holder {
 public:
  Holder(const std::filesystem::path& file, DWORD share)
      : handle_(::CreateFileW(file.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~Holder() {
    SetFileFaultHook(nullptr);
    Release();
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  bool holds() const { return handle_ != INVALID_HANDLE_VALUE; }
  void Release() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }
  // Lets go once the replacement has found the file held and tries again:
  // at its second rename, whatever the time the first one took.
  void ReleaseAtTheRetry() {
    SetFileFaultHook([this, renames = 0](FileCall call, const std::filesystem::path&) mutable {
      if (call == FileCall::kRename && ++renames == 2) {
        retried_ = true;
        Release();
      }
      return 0;
    });
  }
  bool retried() const { return retried_; }

 private:
  HANDLE handle_;
  bool retried_ = false;
};

struct HolderKind {
  const char* name;
  DWORD share;
};

// A scanner reads with the others' reading and writing shared; Excel shares
// reading alone; some programs share nothing.
const HolderKind kHolders[] = {
    {"scanner", FILE_SHARE_READ | FILE_SHARE_WRITE},
    {"excel", FILE_SHARE_READ},
    {"exclusive", 0},
};

TEST(HeldFileTest, AReplacementWaitsForAFileHeldForAMoment) {
  for (const HolderKind& kind : kHolders) {
    SCOPED_TRACE(kind.name);
    TempDir dir;
    const std::filesystem::path target = dir.path() / "kelvane.ini";
    const std::filesystem::path fresh = dir.path() / "fresh.tmp";
    WriteBytes(target, "old");
    WriteBytes(fresh, "new");
    Holder holder(target, kind.share);
    ASSERT_TRUE(holder.holds());
    holder.ReleaseAtTheRetry();
    std::error_code error;
    EXPECT_TRUE(MoveIntoPlace(fresh, target, error)) << error.value();
    EXPECT_TRUE(holder.retried());
    EXPECT_EQ(ReadBytes(target), "new");
    EXPECT_FALSE(std::filesystem::exists(fresh));
  }
}

TEST(HeldFileTest, TheWholeFileWriterWaitsForAFileHeldForAMoment) {
  TempDir dir;
  const std::filesystem::path target = dir.path() / "zone.csv";
  WriteBytes(target, "old");
  Holder holder(target, FILE_SHARE_READ);
  ASSERT_TRUE(holder.holds());
  holder.ReleaseAtTheRetry();
  std::string error;
  EXPECT_TRUE(WriteFileAtomically(target, "new", &error)) << error;
  EXPECT_TRUE(holder.retried());
  EXPECT_EQ(ReadBytes(target), "new");
}

TEST(HeldFileTest, AFileHeldOnFailsWithTheSystemsReasonAndStaysAsItWas) {
  for (const HolderKind& kind : kHolders) {
    SCOPED_TRACE(kind.name);
    TempDir dir;
    const std::filesystem::path target = dir.path() / "zone.csv";
    const std::filesystem::path fresh = dir.path() / "fresh.tmp";
    WriteBytes(target, "old");
    WriteBytes(fresh, "new");
    Holder holder(target, kind.share);
    ASSERT_TRUE(holder.holds());
    std::error_code error;
    EXPECT_FALSE(MoveIntoPlace(fresh, target, error));
    EXPECT_EQ(error.category(), std::system_category());
    EXPECT_TRUE(error.value() == ERROR_SHARING_VIOLATION || error.value() == ERROR_ACCESS_DENIED ||
                error.value() == ERROR_LOCK_VIOLATION)
        << error.value();
    holder.Release();
    EXPECT_EQ(ReadBytes(target), "old");
    EXPECT_EQ(ReadBytes(fresh), "new");
  }
}

}  // namespace
}  // namespace kelvane::test
