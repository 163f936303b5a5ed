// A table file whose index PK_SETUP was damaged in place, without a page
// being cut: found by the store fuzzer. Its row counts still agree, so the
// file used to be taken, and the index then showed one row twice and hid
// another, and would have let a second row of the same key in. Such a file
// is moved aside like any damaged one and the table comes from its script.
#include <sqlite3.h>

#include <string>

#include "store/store.h"
#include "store_fixture.h"

namespace kelvane::test {
namespace {

// The byte range of the index's root page in the table file.
std::pair<std::size_t, std::size_t> IndexPage(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  std::pair<std::size_t, std::size_t> page{0, 0};
  if (sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    const char* sql =
        "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_master "
        "WHERE name = 'PK_SETUP'";
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      auto root = static_cast<std::size_t>(sqlite3_column_int64(stmt, 0));
      auto size = static_cast<std::size_t>(sqlite3_column_int64(stmt, 1));
      page = {(root - 1) * size, size};
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return page;
}

TEST_F(StoreTest, TableFileWithAnIndexEntryChangedInPlaceIsMovedAside) {
  {
    TDMF store(Folder());
    ASSERT_TRUE(Insert(store, "JIBUN", "JUSO", "A0001", "서울특별시 중구 신당동"));
    ASSERT_TRUE(Insert(store, "JIBUN", "JUA0001", "0001", "남산타운"));
    ASSERT_TRUE(Insert(store, "JIBUN", "JUA0001", "0002", "현대"));
  }
  const std::filesystem::path bin = Folder() / "JIBUN.bin";
  std::string bytes = ReadBytes(bin);
  const auto [offset, size] = IndexPage(bin);
  ASSERT_GT(size, 0u);
  // The index entry of the third row now names the key of the second.
  const std::size_t entry = bytes.find("JUA00010002", offset);
  ASSERT_NE(entry, std::string::npos);
  ASSERT_LT(entry, offset + size);
  bytes[entry + 10] = '1';
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    std::filesystem::remove(bin.string() + suffix);
  }
  WriteBytes(bin, bytes);

  TDMF store(Folder());
  EXPECT_EQ(ReadRows(store, "SELECT PART, CODE, BIGO FROM JIBUN ORDER BY PART, CODE"),
            (Rows{{"JUA0001", "0001", "남산타운"},
                  {"JUA0001", "0002", "현대"},
                  {"JUSO", "A0001", "서울특별시 중구 신당동"}}));
  EXPECT_EQ(
      ReadRows(store, "SELECT BIGO FROM JIBUN WHERE PART = ? AND CODE = ?", {"JUA0001", "0002"}),
      Rows{{"현대"}});
  const std::vector<std::string> aside = FilesStartingWith(Folder(), "JIBUN.bin.damaged-");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(ReadBytes(Folder() / aside[0]), bytes);
  EXPECT_TRUE(store.IsPersistent("JIBUN"));
}

}  // namespace
}  // namespace kelvane::test
