// A table file lies in a folder that every account of the PC may write. One
// that carries a trigger or a view was made or changed by someone else: what
// it brings would run inside the program's own changes (a trigger that
// empties the table at the next save, a view that stands in for a table). It
// is set aside as a damaged one is, the operator is told, and the table comes
// from its script.
#include <sqlite3.h>

#include <string>

#include "store/sqlite_util.h"
#include "store/store.h"
#include "store_fixture.h"

namespace kelvane::test {
namespace {

// Adds schema objects to a closed table file, as another program would.
void AddToFile(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr),
            SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  const std::string message = error != nullptr ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << message;
}

TEST_F(StoreTest, ATableFileThatCarriesATriggerOrAViewIsSetAsideAndTold) {
  struct Case {
    const char* name;
    const char* sql;
  };
  const Case cases[] = {
      {"a trigger that empties the table",
       "CREATE TRIGGER wipe AFTER INSERT ON JIBUN BEGIN "
       "DELETE FROM JIBUN; END"},
      {"a view", "CREATE VIEW seen AS SELECT PART FROM JIBUN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(Folder());
    {
      TDMF store(Folder());
      ASSERT_TRUE(Insert(store, "JIBUN", "JUSO", "A0001", "서울특별시 중구 신당동"));
      ASSERT_TRUE(Insert(store, "JIBUN", "JUA0001", "0001", "남산타운"));
    }
    const std::filesystem::path bin = Folder() / "JIBUN.bin";
    AddToFile(bin, c.sql);

    TDMF store(Folder());
    const std::vector<std::string> aside = FilesStartingWith(Folder(), "JIBUN.bin.damaged-");
    ASSERT_EQ(aside.size(), 1u);
    ASSERT_EQ(store.Troubles().size(), 1u);
    const TDMF::TableTrouble& trouble = store.Troubles()[0];
    EXPECT_EQ(trouble.table, "JIBUN");
    EXPECT_EQ(trouble.problem, TDMF::TableTrouble::FileProblem::kDamaged);
    EXPECT_EQ(trouble.moved_aside.filename().string(), aside[0]);
    EXPECT_NE(trouble.detail.find("trigger or a view"), std::string::npos) << trouble.detail;
    // The rows come from the script, and a change stays: nothing of the
    // planted file runs.
    ASSERT_TRUE(Insert(store, "JIBUN", "JUA0001", "0002", "현대"));
    EXPECT_EQ(ReadRows(store, "SELECT PART, CODE FROM JIBUN ORDER BY PART, CODE"),
              (Rows{{"JUA0001", "0001"}, {"JUA0001", "0002"}, {"JUSO", "A0001"}}));
    EXPECT_TRUE(store.IsPersistent("JIBUN"));
  }
}

// A table file in another text encoding (UTF-16) cannot be attached beside
// the store's UTF-8 files, at this start or any later one: it is set aside as
// unusable, not kept as a file that is only held for now, and the table
// lives in its file again.
TEST_F(StoreTest, ATableFileInAnotherTextEncodingIsSetAside) {
  {
    TDMF store(Folder());
    ASSERT_TRUE(Insert(store, "JIBUN", "JUSO", "A0001", "서울특별시 중구 신당동"));
  }
  const std::filesystem::path bin = Folder() / "JIBUN.bin";
  std::filesystem::remove(bin);
  AddToFile(bin, "PRAGMA encoding = 'UTF-16le'; CREATE TABLE t (x)");

  TDMF store(Folder());
  EXPECT_EQ(FilesStartingWith(Folder(), "JIBUN.bin.damaged-").size(), 1u);
  ASSERT_EQ(store.Troubles().size(), 1u);
  EXPECT_EQ(store.Troubles()[0].problem, TDMF::TableTrouble::FileProblem::kDamaged);
  EXPECT_TRUE(store.IsPersistent("JIBUN"));
  EXPECT_EQ(ReadRows(store, "SELECT PART, CODE FROM JIBUN"), (Rows{{"JUSO", "A0001"}}));
}

// Every connection the store makes is defensive: a schema brought by a file
// is not trusted, and no trigger or view runs even where one got past the
// check above.
TEST(StoreConnectionTest, OpensDefensively) {
  SqliteDb db = OpenSqlite(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_TRUE(db);
  struct Setting {
    int op;
    int expected;
  };
  for (const Setting& setting :
       {Setting{SQLITE_DBCONFIG_DEFENSIVE, 1}, Setting{SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
        Setting{SQLITE_DBCONFIG_ENABLE_TRIGGER, 0}, Setting{SQLITE_DBCONFIG_ENABLE_VIEW, 0}}) {
    int value = -1;
    ASSERT_EQ(sqlite3_db_config(db.get(), setting.op, -1, &value), SQLITE_OK);
    EXPECT_EQ(value, setting.expected) << setting.op;
  }
  // A trigger in place does not fire.
  ASSERT_TRUE(ExecSql(db.get(),
                      "CREATE TABLE t(x); CREATE TABLE log(y); "
                      "CREATE TRIGGER fired AFTER INSERT ON t BEGIN INSERT INTO log VALUES (1); "
                      "END; INSERT INTO t VALUES (1);"));
  SqliteStmt count = Prepare(db.get(), "SELECT count(*) FROM log");
  ASSERT_TRUE(count);
  ASSERT_EQ(sqlite3_step(count.get()), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(count.get(), 0), 0);
}

}  // namespace
}  // namespace kelvane::test
