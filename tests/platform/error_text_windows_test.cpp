// The system's words for an error on a Korean Windows, where they are Korean:
// the log and the operator get them readable, as UTF-8. The test program runs
// as a Korean Windows (LANG=ko_KR.UTF-8 under Wine, tests/windows).
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/error_text.h"
#include "platform/instance_lock.h"
#include "support/temp_dir.h"
#include "support/wine.h"

namespace kelvane::test {
namespace {

// Valid UTF-8 holding at least one Hangul syllable: what the widgets and the
// log (converted to CP949 from UTF-8) show as Korean. Text in the ANSI code
// page (CP949) is not valid UTF-8; "?" in its place holds no syllable.
bool IsReadableKorean(const std::string& text) {
  const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        wide.data(), size);
  for (wchar_t c : wide) {
    if (c >= 0xAC00 && c <= 0xD7A3) return true;
  }
  return false;
}

class ErrorTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_KOREAN) return;
    ASSERT_FALSE(RunningUnderWine()) << "tests/windows runs this program with LANG=ko_KR.UTF-8";
    GTEST_SKIP() << "the system's messages are Korean only on a Korean Windows";
  }
};

TEST_F(ErrorTextTest, ASystemErrorIsReadableKoreanWithoutItsLineBreak) {
  for (DWORD code : {ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_PATH_NOT_FOUND}) {
    const std::string text =
        ErrorText(std::error_code(static_cast<int>(code), std::system_category()));
    EXPECT_TRUE(IsReadableKorean(text)) << code;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << code;
  }
  // The C runtime's messages stay as they are.
  EXPECT_EQ(ErrorText(std::make_error_code(std::errc::no_space_on_device)),
            std::make_error_code(std::errc::no_space_on_device).message());
}

TEST_F(ErrorTextTest, AnExceptionKeepsItsTextWithTheSystemsWordsReadable) {
  const std::system_error error(std::error_code(ERROR_ACCESS_DENIED, std::system_category()),
                                "cannot open C:\\Toran");
  const std::string text = ErrorText(error);
  EXPECT_EQ(text.rfind("cannot open C:\\Toran: ", 0), 0u) << text;
  EXPECT_TRUE(IsReadableKorean(text));
  const std::runtime_error plain("no such table");
  EXPECT_EQ(ErrorText(plain), "no such table");
}

// Where a Windows error reaches the log or the operator: a file that cannot
// be replaced (the scripts, the settings, the CSV) and the root folder's lock.
TEST_F(ErrorTextTest, TheFileWritersAndTheLockTellTheSystemsWordsReadable) {
  TempDir dir;
  const std::filesystem::path file = dir.path() / "kelvane.ini";
  std::ofstream(file, std::ios::binary) << "old";
  // Held by another program all along.
  HANDLE holder = ::CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  AtomicFileWriter writer(file);
  EXPECT_TRUE(writer.Write("new"));
  EXPECT_FALSE(writer.Commit());
  ::CloseHandle(holder);
  EXPECT_TRUE(IsReadableKorean(writer.Error())) << writer.Error();

  EXPECT_EQ(writer.Error().find('?'), std::string::npos) << writer.Error();

  // A folder named in ASCII: any Hangul in the text is the system's words.
  std::unique_ptr<InstanceLock> lock;
  std::string error;
  ASSERT_EQ(InstanceLock::TryTake(dir.path() / "no-such-folder", lock, &error),
            InstanceLock::Outcome::kFailed);
  EXPECT_TRUE(IsReadableKorean(error)) << error;
  EXPECT_EQ(error.find('?'), std::string::npos) << error;
  // A Hangul name stays readable beside them.
  error.clear();
  ASSERT_EQ(InstanceLock::TryTake(dir.path() / u8"없는폴더", lock, &error),
            InstanceLock::Outcome::kFailed);
  EXPECT_NE(error.find("없는폴더"), std::string::npos) << error;
}

}  // namespace
}  // namespace kelvane::test
