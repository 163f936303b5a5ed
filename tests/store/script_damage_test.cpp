// Script files that the store must not take at their word: one whose work has
// no end (found by the store fuzzer's kind of input: a damaged script that
// joins the table with itself held the start up for ever), and one with a NUL
// byte (SQLite ended the script there, so the rows after it were dropped
// without a word and the shortened table was saved over the script at the end).
// Either is moved aside whole and the table starts empty.
#include <string>

#include "store/store.h"
#include "store_fixture.h"

namespace kelvane::test {
namespace {

struct DamagedScript {
  const char* name;
  std::string (*make)(const std::string& good);
};

class DamagedScriptAtStart : public StoreTest,
                             public ::testing::WithParamInterface<DamagedScript> {};

std::string JoinsItselfTwelveTimes(const std::string& good) {
  std::string join = "SELECT count(*) FROM JIBUN t0";
  for (int i = 1; i < 12; ++i) join += ", JIBUN t" + std::to_string(i);
  // Ten rows: 10^12 combinations.
  std::string rows;
  for (int i = 0; i < 8; ++i) {
    rows += "INSERT INTO \"JIBUN\" VALUES ('JUA0001', '" + std::to_string(1000 + i) +
            "', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);\r\n";
  }
  return good + rows + join + ";\r\n";
}

std::string NulInTheMiddle(const std::string& good) {
  std::size_t second_insert = good.find("INSERT", good.find("INSERT") + 1);
  return good.substr(0, second_insert) + std::string(1, '\0') + good.substr(second_insert);
}

TEST_P(DamagedScriptAtStart, IsMovedAsideWholeAndTheTableStartsEmpty) {
  {
    TDMF store(Folder());
    ASSERT_TRUE(Insert(store, "JIBUN", "JUSO", "A0001", "서울특별시 강남구"));
    ASSERT_TRUE(Insert(store, "JIBUN", "JUA0001", "0001", "역삼래미안"));
    ASSERT_TRUE(Insert(store, "ROAD", "ROAD", "A0001", "테헤란로"));
  }
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::filesystem::remove(Folder() / (std::string("JIBUN.bin") + suffix));
  }
  const std::string bad = GetParam().make(ReadBytes(Folder() / "JIBUN.sql"));
  WriteBytes(Folder() / "JIBUN.sql", bad);

  TDMF store(Folder());
  EXPECT_EQ(ReadRows(store, "SELECT count(*) FROM JIBUN"), Rows{{"0"}});
  EXPECT_TRUE(store.IsPersistent("JIBUN"));
  EXPECT_EQ(ReadRows(store, "SELECT BIGO FROM ROAD"), Rows{{"테헤란로"}});
  const std::vector<std::string> aside = FilesStartingWith(Folder(), "JIBUN.sql.damaged-");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(ReadBytes(Folder() / aside[0]), bad);
  EXPECT_NE(ReadBytes(store.LogPath()).find("JIBUN.sql"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Scripts, DamagedScriptAtStart,
                         ::testing::Values(DamagedScript{"EndlessJoin", &JoinsItselfTwelveTimes},
                                           DamagedScript{"NulByte", &NulInTheMiddle}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvane::test
