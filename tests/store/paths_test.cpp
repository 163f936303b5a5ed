// A shop's root folder may carry Hangul (a user name, a folder of its own):
// every file of the store is made, replaced, rebuilt and logged by its name,
// on Windows through the wide-character calls.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file_system.h"
#include "store/files.h"
#include "store_fixture.h"

namespace kelvane::test {
namespace {

class HangulPathTest : public StoreTest {
 protected:
  std::filesystem::path HangulFolder() const {
    return temp_.path() / std::filesystem::path(u8"기초DB 자료") / "ROAD";
  }
};

TEST_F(HangulPathTest, TablesRoundTripAndRebuildFromTheirScripts) {
  {
    TDMF store(HangulFolder());
    ASSERT_TRUE(Insert(store, "JIBUN", "JUSO", "A0001", "서울특별시 영등포구 여의도동"));
  }
  for (const char* name : {"JIBUN.bin", "JIBUN.sql", "GROUP.sql"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(HangulFolder() / name)) << name;
  }
  // Without its table file the table comes back from its script.
  std::filesystem::remove(HangulFolder() / "JIBUN.bin");
  TDMF store(HangulFolder());
  EXPECT_EQ(ReadRows(store, "SELECT PART, CODE, BIGO FROM JIBUN"),
            (Rows{{"JUSO", "A0001", "서울특별시 영등포구 여의도동"}}));
  // A statement that fails is logged beside the tables.
  Query query(store);
  EXPECT_FALSE(store.ExecQuery(query, "INSERT INTO NOWHERE VALUES (1)", "Test: "));
  EXPECT_TRUE(std::filesystem::is_regular_file(HangulFolder() / "Info.log"));
}

TEST_F(HangulPathTest, ReplacingAFileLeavesTheNewBytesUnderItsName) {
  std::filesystem::create_directories(HangulFolder());
  const std::filesystem::path file = HangulFolder() / std::filesystem::path(u8"목록.csv");
  ASSERT_TRUE(WriteFileAtomically(file, "old"));
  ASSERT_TRUE(WriteFileAtomically(file, "new bytes"));
  EXPECT_EQ(ReadBytes(file), "new bytes");
  EXPECT_FALSE(std::filesystem::exists(Beside(file, ".tmp")));

  const std::filesystem::path other = HangulFolder() / std::filesystem::path(u8"다른.txt");
  WriteBytes(other, "other");
  std::error_code error;
  ASSERT_TRUE(MoveIntoPlace(other, file, error)) << error.message();
  EXPECT_EQ(ReadBytes(file), "other");
  EXPECT_FALSE(std::filesystem::exists(other));
}

TEST_F(HangulPathTest, MovingIntoPlaceFromAMissingFileFailsAndKeepsTheTarget) {
  std::filesystem::create_directories(HangulFolder());
  const std::filesystem::path file = HangulFolder() / "kept.txt";
  WriteBytes(file, "kept");
  std::error_code error;
  EXPECT_FALSE(MoveIntoPlace(HangulFolder() / "missing.txt", file, error));
  EXPECT_TRUE(error);
  EXPECT_EQ(ReadBytes(file), "kept");
}

}  // namespace
}  // namespace kelvane::test
