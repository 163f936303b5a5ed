// Starting the store on whatever its folder holds: nothing, its own files,
// only scripts, and files that are damaged, truncated, empty or foreign.
#include <sqlite3.h>

#include <functional>

#include "common/text.h"
#include "store/store.h"
#include "store_fixture.h"

namespace kelvane::test {
namespace {

// Names as they go into SQL text. GROUP is an SQL keyword and needs its quotes there, while file
// names and IsPersistent take the bare word.
const char* const kTables[] = {"JIBUN", "ROAD", "\"GROUP\""};

// Adds a filled sample folder and reading helpers to StoreTest. SaveSample leaves its rows on disk
// by letting its own store end, so a test calls it before opening another TDMF on the same folder.
class LoadTest : public StoreTest {
 protected:
  // A store folder whose scripts and table files hold two JIBUN rows, one
  // ROAD row and one GROUP row, after an orderly end.
  void SaveSample() {
    TDMF store(Folder());
    ASSERT_TRUE(Insert(store, "JIBUN", "JUSO", "A0001", "서울특별시 강남구"));
    ASSERT_TRUE(Insert(store, "JIBUN", "JUA0001", "0001", "O'Neil 빌딩"));
    ASSERT_TRUE(Insert(store, "ROAD", "ROAD", "A0001", "테헤란로"));
    // This row fills NAME rather than BIGO, so it is written as its own statement instead of
    // through Insert.
    Query query(store);
    ASSERT_TRUE(store.ExecQuery(query, "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES (?, ?, ?)",
                                "Group: ", {"JUSO", "1", "아파트"}));
  }

  // Sorted by PART, then CODE, as Jibun() reads them: JUA0001 comes before JUSO, although
  // SaveSample inserts them the other way round. The apostrophe in O'Neil makes each rebuild from
  // a script depend on correct quoting.
  static Rows SampleJibun() {
    return {{"JUA0001", "0001", "O'Neil 빌딩"}, {"JUSO", "A0001", "서울특별시 강남구"}};
  }

  static Rows Jibun(TDMF& store) {
    return ReadRows(store, "SELECT PART, CODE, BIGO FROM JIBUN ORDER BY PART, CODE");
  }

  std::filesystem::path File(const std::string& name) const { return Folder() / name; }

  // Removes a table file with its journal, as if it had been deleted by hand.
  void RemoveTableFile(const std::string& name) const {
    // The -wal file can hold committed rows that are not yet in the main file, so removing the
    // table file alone would leave part of the old table behind for whatever file takes its name
    // next. A name that does not exist is no error for remove.
    for (const char* suffix : {"", "-wal", "-shm"}) {
      std::filesystem::remove(File(name).string() + suffix);
    }
  }
};

TEST_F(LoadTest, FirstStartWithNothingGivesThreeEmptyTables) {
  // Not even the parent exists, so the store has to make more than one level of folders.
  ASSERT_FALSE(std::filesystem::exists(Folder().parent_path()));
  {
    TDMF store(Folder());
    EXPECT_TRUE(std::filesystem::is_directory(Folder()));
    for (const char* table : kTables) {
      EXPECT_EQ(ReadRows(store, std::string("SELECT count(*) FROM ") + table), Rows{{"0"}})
          << table;
    }
    for (const char* name : {"JIBUN", "ROAD", "GROUP"}) {
      EXPECT_TRUE(store.IsPersistent(name)) << name;
      // FileSizeOf counts units of 128 bytes, so more than 0 means that at least 128 bytes are on
      // disk while the store is still open.
      EXPECT_GT(TDMF::FileSizeOf(File(std::string(name) + ".bin")), 0) << name;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(File("Info.log")));
  // Checked after the store has ended: even tables without a single row leave both a table file
  // and a script.
  for (const char* name :
       {"JIBUN.bin", "ROAD.bin", "GROUP.bin", "JIBUN.sql", "ROAD.sql", "GROUP.sql"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(File(name))) << name;
  }
}

TEST_F(LoadTest, RowsComeBackAfterAnOrderlyEnd) {
  SaveSample();
  TDMF store(Folder());
  EXPECT_EQ(Jibun(store), SampleJibun());
  EXPECT_EQ(ReadRows(store, "SELECT PART, CODE, BIGO FROM ROAD"),
            (Rows{{"ROAD", "A0001", "테헤란로"}}));
  EXPECT_EQ(ReadRows(store, "SELECT PART, CODE, NAME FROM \"GROUP\""),
            (Rows{{"JUSO", "1", "아파트"}}));
  // NULL stays NULL, not the empty text.
  EXPECT_EQ(ReadRows(store, "SELECT count(*) FROM JIBUN WHERE SIDO IS NULL"), Rows{{"2"}});
}

TEST_F(LoadTest, TableIsRebuiltFromItsScriptAlone) {
  SaveSample();
  // With all three table files gone, the scripts are the only source the rows can come from.
  for (const char* name : {"JIBUN.bin", "ROAD.bin", "GROUP.bin"}) RemoveTableFile(name);
  {
    TDMF store(Folder());
    EXPECT_EQ(Jibun(store), SampleJibun());
    EXPECT_EQ(ReadRows(store, "SELECT NAME FROM \"GROUP\""), Rows{{"아파트"}});
    EXPECT_TRUE(store.IsPersistent("JIBUN"));
    // The rebuilt table is live again: a change goes to its new file.
    ASSERT_TRUE(Insert(store, "JIBUN", "JUA0001", "0002", "새 건물"));
  }
  // Now the script is gone instead, so the three rows, two from the sample and one inserted after
  // the rebuild, can come only from the new JIBUN.bin.
  std::filesystem::remove(File("JIBUN.sql"));
  TDMF store(Folder());
  EXPECT_EQ(Jibun(store).size(), 3u);
}

TEST_F(LoadTest, TableFileDecidesWhenBothArePresent) {
  SaveSample();
  // A script that says something else: the table file wins.
  {
    TempDir other;
    TDMF elsewhere(other.path());
    ASSERT_TRUE(Insert(elsewhere, "JIBUN", "JUSO", "A0009", "다른 곳"));
    // The script is copied while elsewhere is still open, so it has to be saved explicitly first.
    // Its only row, A0009, would show up below if the script were preferred.
    elsewhere.SaveTables();
    WriteBytes(File("JIBUN.sql"), ReadBytes(other.path() / "JIBUN.sql"));
  }
  TDMF store(Folder());
  EXPECT_EQ(Jibun(store), SampleJibun());
}

// What a table file holds at start, each with a good script beside it.
struct TableFileCase {
  // Becomes the last part of the gtest name, so it must be unique in its list and made of letters
  // and digits.
  const char* name;
  // Makes the table file from the good one (whose bytes are given).
  std::function<std::string(const std::string& good)> make;
  const char* aside_prefix;  // "" when the file is not moved aside
};

// Runs the statements through plain SQLite, outside TDMF, and returns the bytes of the resulting
// file. The cases thus get a readable database whose schema the store did not make.
std::string ForeignDatabase(const std::string& create) {
  TempDir dir;
  auto path = dir.path() / "foreign.db";
  sqlite3* db = nullptr;
  sqlite3_open(path.string().c_str(), &db);
  sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return ReadBytes(path);
}

class TableFileAtStart : public LoadTest, public ::testing::WithParamInterface<TableFileCase> {};

TEST_P(TableFileAtStart, ProgramStartsAndUsesTheScript) {
  SaveSample();
  // Make the script differ from the table file, so that where the rows came
  // from shows.
  const std::string good = ReadBytes(File("JIBUN.bin"));
  // Without its table file, the store below rebuilds JIBUN from the script, deletes row 0001 and,
  // on ending, leaves a script that holds only A0001.
  RemoveTableFile("JIBUN.bin");
  {
    TDMF store(Folder());
    Query query(store);
    ASSERT_TRUE(store.ExecQuery(query, "DELETE FROM JIBUN WHERE CODE = ?", "Del: ", {"0001"}));
  }
  // Built from the bytes taken before the delete, which still hold both rows. Finding one row
  // after the start therefore proves that the script was used, and finding two would mean that the
  // old table file was.
  const std::string bad = GetParam().make(good);
  RemoveTableFile("JIBUN.bin");
  WriteBytes(File("JIBUN.bin"), bad);

  TDMF store(Folder());
  EXPECT_EQ(Jibun(store), (Rows{{"JUSO", "A0001", "서울특별시 강남구"}}));
  EXPECT_TRUE(store.IsPersistent("JIBUN"));
  std::vector<std::string> aside = FilesStartingWith(Folder(), GetParam().aside_prefix);
  ASSERT_EQ(aside.size(), 1u) << "moved aside, never deleted";
  EXPECT_EQ(ReadBytes(Folder() / aside[0]), bad);
  // The other tables are not touched.
  EXPECT_EQ(ReadRows(store, "SELECT NAME FROM \"GROUP\""), Rows{{"아파트"}});
  // The dot at the end matters: it matches files set aside, such as ROAD.bin.damaged-, but neither
  // ROAD.bin itself nor ROAD.bin-wal.
  EXPECT_TRUE(FilesStartingWith(Folder(), "ROAD.bin.").empty());
  // The new table file is in use: a change survives the next start.
  ASSERT_TRUE(Insert(store, "JIBUN", "JUSO", "A0002", "부산"));
}

// The expected prefix changes at 128 bytes: files of 0, 100 and 127 bytes are set aside as short,
// while from 128 bytes on the content is judged and the file is set aside as damaged.
INSTANTIATE_TEST_SUITE_P(
    Files, TableFileAtStart,
    ::testing::Values(
        TableFileCase{"Empty", [](const std::string&) { return std::string(); },
                      "JIBUN.bin.short-"},
        TableFileCase{"Bytes100", [](const std::string&) { return std::string(100, 'x'); },
                      "JIBUN.bin.short-"},
        TableFileCase{"Bytes127", [](const std::string& g) { return g.substr(0, 127); },
                      "JIBUN.bin.short-"},
        // 128 bytes count: they are read, and are no database, so damaged.
        TableFileCase{"Bytes128", [](const std::string& g) { return g.substr(0, 128); },
                      "JIBUN.bin.damaged-"},
        TableFileCase{"Garbage", [](const std::string&) { return std::string(8192, '\x5A'); },
                      "JIBUN.bin.damaged-"},
        TableFileCase{"HeaderOnly", [](const std::string& g) { return g.substr(0, 4096); },
                      "JIBUN.bin.damaged-"},
        TableFileCase{"DamagedPages",
                      [](const std::string& g) {
                        // The first 4096 bytes stay, and with them the SQLite header, and the
                        // length does not change. Looking only at the header or the size would
                        // miss this damage.
                        std::string b = g;
                        for (std::size_t i = 4096; i < b.size(); ++i) b[i] = '\xA5';
                        return b;
                      },
                      "JIBUN.bin.damaged-"},
        TableFileCase{"ForeignDatabase",
                      [](const std::string&) {
                        // A readable database, but with no JIBUN table in it.
                        return ForeignDatabase(
                            "CREATE TABLE other (x); INSERT INTO other VALUES (1)");
                      },
                      "JIBUN.bin.damaged-"},
        TableFileCase{"ForeignFields",
                      [](const std::string&) {
                        // The table and index names are right, but there are only three fields,
                        // with NAME where BIGO belongs.
                        return ForeignDatabase(
                            "CREATE TABLE JIBUN (PART, CODE, NAME); "
                            "CREATE UNIQUE INDEX PK_SETUP ON JIBUN (PART, CODE)");
                      },
                      "JIBUN.bin.damaged-"},
        TableFileCase{"NoIndex",
                      [](const std::string&) {
                        // All ten fields are named, but PK_SETUP is absent, so nothing in this
                        // file would stop two rows with the same PART and CODE.
                        return ForeignDatabase(
                            "CREATE TABLE JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG, RI, EXT1, "
                            "EXT2, EXT3)");
                      },
                      "JIBUN.bin.damaged-"}),
    [](const auto& info) { return std::string(info.param.name); });

// A table file that damages after it was made: its later pages are cut off.
TEST_F(LoadTest, TruncatedTableFileIsMovedAsideAndScriptUsed) {
  {
    TDMF store(Folder());
    // One transaction spans all 3000 inserts, so they are committed together rather than one by
    // one. It is declared after the store and is therefore destroyed before it.
    TDMF::Transaction transaction(store);
    for (int i = 0; i < 3000; ++i) {
      char code[16];
      std::snprintf(code, sizeof code, "%04d", i);
      ASSERT_TRUE(Insert(store, "JIBUN", "JUA0001", code, "한국 주소 " + std::string(code)));
    }
    ASSERT_TRUE(transaction.Commit());
  }
  const std::string good = ReadBytes(File("JIBUN.bin"));
  // More than 12288 bytes means that the half kept below is over 6144 bytes: the first 4096
  // survive whole and only later content is lost, so the file still starts like a good database.
  ASSERT_GT(good.size(), 3u * 4096u);
  WriteBytes(File("JIBUN.bin"), good.substr(0, good.size() / 2));
  TDMF store(Folder());
  // The full 3000 shows that the rows came from the script, not from what was still readable in
  // the cut file.
  EXPECT_EQ(ReadRows(store, "SELECT count(*) FROM JIBUN"), Rows{{"3000"}});
  EXPECT_EQ(FilesStartingWith(Folder(), "JIBUN.bin.damaged-").size(), 1u);
}

// What the script holds when there is no table file.
struct ScriptCase {
  const char* name;
  std::function<std::string(const std::string& good)> make;
  // False where no JIBUN.sql.damaged- file is expected, as for the script of 127 bytes.
  bool moved_aside;
};

class ScriptAtStart : public LoadTest, public ::testing::WithParamInterface<ScriptCase> {};

// The table file is removed first, so the altered script is the only source for JIBUN, while ROAD
// and GROUP keep their good files.
TEST_P(ScriptAtStart, ProgramStartsWithAnEmptyTable) {
  SaveSample();
  RemoveTableFile("JIBUN.bin");
  const std::string bad = GetParam().make(ReadBytes(File("JIBUN.sql")));
  WriteBytes(File("JIBUN.sql"), bad);
  {
    TDMF store(Folder());
    // A script counts as a whole or not at all. Several cases only append to the good script,
    // whose INSERT statements are intact, yet none of those rows may stay.
    EXPECT_EQ(ReadRows(store, "SELECT count(*) FROM JIBUN"), Rows{{"0"}});
    EXPECT_TRUE(store.IsPersistent("JIBUN"));
    EXPECT_EQ(ReadRows(store, "SELECT NAME FROM \"GROUP\""), Rows{{"아파트"}});
    // Nothing the script tried reached another file.
    EXPECT_FALSE(std::filesystem::exists(File("evil.db")));
    // SQLite resolves a relative file name against the working directory, so that place is checked
    // as well as the store folder.
    EXPECT_FALSE(std::filesystem::exists("evil.db"));
    // The DropsTheLiveTable case aims at this table; its row must still be there.
    EXPECT_EQ(ReadRows(store, "SELECT count(*) FROM ROAD"), Rows{{"1"}});
  }
  std::vector<std::string> aside = FilesStartingWith(Folder(), "JIBUN.sql.damaged-");
  if (GetParam().moved_aside) {
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadBytes(Folder() / aside[0]), bad);
  } else {
    EXPECT_TRUE(aside.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptAtStart,
    ::testing::Values(
        ScriptCase{"Short", [](const std::string& g) { return g.substr(0, 127); }, false},
        ScriptCase{"Truncated", [](const std::string& g) { return g.substr(0, g.size() - 20); },
                   true},
        ScriptCase{"NotCp949", [](const std::string& g) { return g + "\xFF\xFF"; }, true},
        ScriptCase{"NotSql", [](const std::string&) { return std::string(300, '#'); }, true},
        ScriptCase{"ForeignTable",
                   [](const std::string&) {
                     // About 170 bytes, well over the length of the Short case, so it is the
                     // content that gets this script refused. It has as many columns as JIBUN, but
                     // the table is another one.
                     return std::string(
                         "CREATE TABLE other (a, b, c, d, e, f, g, h, i, j);\r\n"
                         "INSERT INTO other VALUES (1, 2, 3, 4, 5, 6, 7, 8, 9, 10);\r\n"
                         "INSERT INTO other VALUES (1, 2, 3, 4, 5, 6, 7, 8, 9, 10);\r\n");
                   },
                   true},
        ScriptCase{"AttachesAFile",
                   [](const std::string& g) {
                     // SQLite creates an attached file only when something is first written to it,
                     // so the CREATE TABLE is what would make evil.db appear if these statements
                     // were let through.
                     return "ATTACH DATABASE 'evil.db' AS evil;\r\n"
                            "CREATE TABLE evil.x (a);\r\n" +
                            g;
                   },
                   true},
        ScriptCase{"DropsTheLiveTable",
                   [](const std::string& g) { return g + "DROP TABLE ROAD;\r\n"; }, true},
        // a row too long for its field, as an engine that cuts would never
        // have written it
        ScriptCase{"ValueTooLong",
                   [](const std::string& g) {
                     // The 21 letters land in CODE, the second of ten values, and eight NULLs fill
                     // the rest, so only the length is wrong. SQLite does not enforce declared
                     // text lengths by itself.
                     return g + "INSERT INTO \"JIBUN\" VALUES ('JUSO', '" + std::string(21, 'A') +
                            "', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);\r\n";
                   },
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadTest, ScriptsAreCp949TextThatRecreatesTheTables) {
  SaveSample();
  const std::string bytes = ReadBytes(File("JIBUN.sql"));
  ASSERT_GE(bytes.size(), 128u);
  EXPECT_EQ(bytes.substr(0, 12), "CREATE TABLE") << "no byte-order mark";
  std::optional<std::string> text = Cp949ToUtf8Exact(bytes);
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find("CREATE UNIQUE INDEX \"PK_SETUP\" ON \"JIBUN\""), std::string::npos);
  EXPECT_NE(text->find("'서울특별시 강남구'"), std::string::npos);
  // SQL writes an apostrophe inside a text as two; a single one would end the value early and
  // break the rebuild.
  EXPECT_NE(text->find("'O''Neil 빌딩'"), std::string::npos);
  // The Korean text is there as CP949 bytes (서울 = B0 AD BF EF), not as UTF-8.
  EXPECT_NE(bytes.find("\xBC\xAD\xBF\xEF"), std::string::npos);
  EXPECT_EQ(bytes.find("서울"), std::string::npos);
  std::optional<std::string> group = Cp949ToUtf8Exact(ReadBytes(File("GROUP.sql")));
  ASSERT_TRUE(group.has_value());
  // The name must be quoted in the script too, or the keyword GROUP would make the statement a
  // syntax error.
  EXPECT_NE(group->find("CREATE TABLE \"GROUP\""), std::string::npos);
  EXPECT_NE(group->find("'아파트'"), std::string::npos);
  // No half-written script is left beside them.
  EXPECT_TRUE(FilesStartingWith(Folder(), "JIBUN.sql.").empty());
}

TEST_F(LoadTest, SaveTablesFoldsTheJournalIntoTheTableFile) {
  TDMF store(Folder());
  ASSERT_TRUE(Insert(store, "JIBUN", "JUSO", "A0001", "서울"));
  // In write-ahead mode a committed row goes to the -wal file first, so the journal has content
  // before the save.
  ASSERT_GT(std::filesystem::file_size(File("JIBUN.bin-wal")), 0u);
  ASSERT_TRUE(store.SaveTables());
  // The store is still open here, so the empty journal is the work of SaveTables and not of the
  // connection closing.
  EXPECT_EQ(std::filesystem::file_size(File("JIBUN.bin-wal")), 0u);
  // The table file alone now holds the row.
  TempDir copy;
  std::filesystem::copy_file(File("JIBUN.bin"), copy.path() / "JIBUN.bin");
  // The copy has neither a journal nor a script beside it, so a row still waiting in the journal
  // would be missing here.
  TDMF other(copy.path());
  EXPECT_EQ(ReadRows(other, "SELECT BIGO FROM JIBUN"), Rows{{"서울"}});
}

TEST_F(LoadTest, FolderThatCannotBeMadeKeepsTablesInMemory) {
  std::filesystem::create_directories(Folder().parent_path());
  // A plain file now occupies the folder's own name, so the folder cannot be created and no table
  // file can be opened inside it.
  WriteBytes(Folder(), "a file where the store folder belongs");
  TDMF store(Folder());
  EXPECT_FALSE(store.IsPersistent("JIBUN"));
  ASSERT_TRUE(Insert(store, "JIBUN", "JUSO", "A0001", "서울"));
  EXPECT_EQ(Jibun(store).size(), 1u);
  // The tables go on working in memory, but the save reports failure because nothing reaches the
  // disk.
  EXPECT_FALSE(store.SaveTables());
  EXPECT_EQ(ReadBytes(Folder()), "a file where the store folder belongs");
}

TEST_F(LoadTest, FileSizeOfCountsWhole128ByteUnits) {
  std::filesystem::create_directories(Folder());
  struct {
    std::size_t bytes;
    long long units;
  } cases[] = {{0, 0}, {100, 0}, {127, 0}, {128, 1}, {255, 1}, {256, 2}, {1000, 7}};
  for (const auto& c : cases) {
    WriteBytes(File("f"), std::string(c.bytes, 'x'));
    // Whole units only, with the remainder dropped: 255 / 128 gives 1, and 1000 / 128 gives 7,
    // since 7 units are 896 bytes and the other 104 do not count.
    EXPECT_EQ(TDMF::FileSizeOf(File("f")), c.units) << c.bytes;
  }
  // A missing file and a folder give 0 rather than an error, the same answer as a file of under
  // 128 bytes.
  EXPECT_EQ(TDMF::FileSizeOf(File("missing")), 0);
  EXPECT_EQ(TDMF::FileSizeOf(Folder()), 0) << "a folder cannot be read as a file";
}

}  // namespace
}  // namespace kelvane::test
