// Running SQL through the store: results, bound values, refused rows and the
// entries that failures leave in Info.log.
#include <regex>

#include "common/text.h"
#include "store/store.h"
#include "store_fixture.h"

namespace kelvane::test {
namespace {

// Runs statements against a real store opened in a temporary folder for each test, then judges the
// outcome by the bool the call returns, the rows a second query reads back, and the contents of
// Info.log. Exec serves statements whose rows don't matter, while tests that walk rows open a
// Query themselves. LogEntries reads the log from disk, so a test that expects no failure can
// check that the file is absent. The two parameterized suites build on this fixture and start from
// an empty store for each case.
class QueryTest : public StoreTest {
 protected:
  void SetUp() override { store_ = std::make_unique<TDMF>(Folder()); }

  // Valid between SetUp and a reset of store_; the test of the ended store resets it and must not
  // call this afterwards.
  TDMF& store() { return *store_; }

  // The Query ends with the call, so nothing but success or failure comes back. Values fill the ?
  // marks in order, and the tag becomes the start of the logged message if the statement fails.
  bool Exec(const std::string& sql, const std::vector<std::string>& params = {},
            const std::string& tag = "Test: ") {
    Query query(store());
    return store().ExecQuery(query, sql, tag, params);
  }

  // The log's entries as (time stamp, message) pairs, the message back in UTF-8.
  std::vector<std::pair<std::string, std::string>> LogEntries() const {
    std::vector<std::string> lines = CrLfLines(ReadBytes(Folder() / "Info.log"));
    // An EXPECT, since gtest's ASSERT macros return without a value and don't compile here. A
    // missing log reads as empty text and gives no entries.
    EXPECT_EQ(lines.size() % 2, 0u) << "two lines per entry";
    std::vector<std::pair<std::string, std::string>> entries;
    // Writing the bound as i + 1 keeps an empty list from underflowing size() - 1. With five lines
    // the pairs are (0,1) and (2,3), and the stray fifth is left to the check above.
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
      entries.emplace_back(lines[i], Cp949ToUtf8(lines[i + 1]));
    }
    return entries;
  }

  // Being a member of the derived class, the store is destroyed before the fixture's temp_, so it
  // is gone before its folder's owner.
  std::unique_ptr<TDMF> store_;
};

// Checks the shape alone: a month of 99 would match as well. Used with regex_match, so extra text
// around the stamp fails.
const std::regex kStamp(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");

TEST_F(QueryTest, OpenQueryReadsRowsLazilyByIndexAndName) {
  ASSERT_TRUE(Insert(store(), "JIBUN", "JUSO", "A0001", "서울"));
  ASSERT_TRUE(Insert(store(), "JIBUN", "JUSO", "A0002", ""));
  Query query(store());
  // The first row is current as soon as OpenQuery returns true, with no Next before it. Indexes
  // follow the SELECT list from 0, so CODE is 1 and SIDO is 3, and names match whatever their
  // case.
  ASSERT_TRUE(store().OpenQuery(query,
                                "SELECT PART, CODE, BIGO, SIDO FROM JIBUN WHERE PART = ? "
                                "ORDER BY CODE",
                                "Load: ", {"JUSO"}));
  ASSERT_FALSE(query.Eof());
  EXPECT_EQ(query.FieldCount(), 4);
  EXPECT_EQ(query.Field(1), "A0001");
  EXPECT_EQ(query.Field("bigo"), "서울");
  EXPECT_EQ(query.Field("SIDO"), "") << "NULL reads as empty";
  // Insert gives no SIDO, so the column is NULL. Field returns "" for NULL and for empty text
  // alike, and IsNull is what tells them apart.
  EXPECT_TRUE(query.IsNull(3));
  query.Next();
  ASSERT_FALSE(query.Eof());
  EXPECT_EQ(query.Field("CODE"), "A0002");
  EXPECT_FALSE(query.IsNull(2)) << "the empty text is not NULL";
  query.Next();
  EXPECT_TRUE(query.Eof());
  // Reading past the last row throws instead of returning "", which would look like a NULL field.
  EXPECT_THROW(query.Field(0), StoreError);
  // The same query object serves the next statement.
  EXPECT_TRUE(store().OpenQuery(query, "SELECT count(*) FROM JIBUN", "Count: "));
  EXPECT_EQ(query.Field(0), "2");
  EXPECT_THROW(query.Field(1), StoreError);
  EXPECT_THROW(query.Field("NOPE"), StoreError);
}

TEST_F(QueryTest, EmptyResultIsFalseAndNotAFailure) {
  Query query(store());
  // False covers both no rows and a failed statement. What separates them is the log: an empty
  // result writes no entry, so here the file is not even created.
  EXPECT_FALSE(store().OpenQuery(query, "SELECT * FROM JIBUN WHERE PART = ?", "Load: ", {"X"}));
  EXPECT_TRUE(query.Eof());
  EXPECT_FALSE(std::filesystem::exists(Folder() / "Info.log"));
}

TEST_F(QueryTest, ValuesAreBoundNeverPasted) {
  // Pasted between quotes, this would close the literal and the VALUES list after the x and go on
  // to the DROP. Bound, it is plain text, both when stored and when compared in the WHERE.
  const std::string nasty = "x'); DROP TABLE JIBUN; --";
  ASSERT_TRUE(Insert(store(), "JIBUN", "JUSO", "A0001", nasty));
  EXPECT_EQ(ReadRows(store(), "SELECT BIGO FROM JIBUN WHERE BIGO = ?", {nasty}), Rows{{nasty}});
}

TEST_F(QueryTest, DuplicateKeyIsRefusedAndLoggedWithItsValues) {
  ASSERT_TRUE(Insert(store(), "JIBUN", "JUSO", "A0001", "서울"));
  Query query(store());
  EXPECT_FALSE(store().ExecQuery(query, "INSERT INTO JIBUN (PART, CODE, BIGO) VALUES (?, ?, ?)",
                                 "SaveJibunM: ", {"JUSO", "A0001", "부산"}));
  // The earlier row keeps its BIGO: a duplicate PART and CODE neither replaces nor updates it.
  EXPECT_EQ(ReadRows(store(), "SELECT BIGO FROM JIBUN"), Rows{{"서울"}});
  auto entries = LogEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(std::regex_match(entries[0].first, kStamp)) << entries[0].first;
  EXPECT_EQ(entries[0].second,
            "SaveJibunM: INSERT INTO JIBUN (PART, CODE, BIGO) VALUES ('JUSO', 'A0001', '부산')");
  // The same key in another table, or another CODE, is fine.
  EXPECT_TRUE(Insert(store(), "ROAD", "JUSO", "A0001", "부산"));
  EXPECT_TRUE(Insert(store(), "JIBUN", "JUSO", "A0002", "부산"));
}

TEST_F(QueryTest, RequiredFieldsRefuseNull) {
  // GROUP is an SQL keyword, so the table name needs its double quotes in every statement; the
  // UnquotedGroup case below shows the failure without them.
  const std::string insert_group = "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES (?, ?, ?)";
  EXPECT_FALSE(Exec("INSERT INTO \"GROUP\" (PART, CODE) VALUES (?, ?)", {"JUSO", "1"}));
  EXPECT_TRUE(Exec(insert_group, {"JUSO", "1", "아파트"}));
  // The rule holds for updates too, not just for columns left out of an INSERT.
  EXPECT_FALSE(Exec("UPDATE \"GROUP\" SET NAME = NULL"));
  EXPECT_FALSE(Exec("INSERT INTO JIBUN (CODE, BIGO) VALUES (?, ?)", {"A0001", "x"}));
  EXPECT_FALSE(Exec("INSERT INTO ROAD (PART, BIGO) VALUES (?, ?)", {"ROAD", "x"}));
  EXPECT_EQ(ReadRows(store(), "SELECT NAME FROM \"GROUP\""), Rows{{"아파트"}});
  // One entry for each refusal: NAME left out, NAME set to NULL, PART left out, CODE left out.
  EXPECT_EQ(LogEntries().size(), 4u);
}

// Field widths in CP949 bytes: a value that does not fit is refused, never cut.
struct WidthCase {
  // Pasted into the SQL as it stands, so GROUP carries its quotes here.
  const char* table;
  const char* field;
  // A std::string because one case holds a NUL byte, where a C string would end.
  std::string value;
  bool fits;
};

class FieldWidth : public QueryTest, public ::testing::WithParamInterface<WidthCase> {};

// A Hangul syllable takes 3 bytes in UTF-8 but 2 in CP949, so 40 of them are 120 bytes as passed
// and 80 as measured against the width.
std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST_P(FieldWidth, FitsOrIsRefused) {
  const WidthCase& c = GetParam();
  std::string table = c.table;
  // The GROUP form fixes the column as NAME and ignores c.field, so GROUP cases must name NAME.
  std::string sql =
      table == "\"GROUP\""
          ? "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES ('JUSO', '1', ?)"
          : "INSERT INTO " + table + " (PART, CODE, " + c.field + ") VALUES ('JUSO', 'A0001', ?)";
  // The general form would list PART or CODE twice, so the tested key column takes the ? and the
  // other a fixed value: for PART, VALUES (?, 'A0001'). This form has no NAME, which GROUP
  // requires, so it suits JIBUN and ROAD.
  if (std::string(c.field) == "PART" || std::string(c.field) == "CODE") {
    sql = "INSERT INTO " + table + " (PART, CODE) VALUES (" +
          (std::string(c.field) == "PART" ? "?, 'A0001')" : "'JUSO', ?)");
  }
  EXPECT_EQ(Exec(sql, {c.value}, "Width: "), c.fits);
  // No WHERE is needed: the store began empty, so the table holds the one row or none.
  Rows stored = ReadRows(store(), std::string("SELECT ") + c.field + " FROM " + table);
  if (c.fits) {
    EXPECT_EQ(stored, Rows{{c.value}}) << "stored as given";
    EXPECT_FALSE(std::filesystem::exists(Folder() / "Info.log"));
  } else {
    EXPECT_TRUE(stored.empty()) << "refused, not cut";
    auto entries = LogEntries();
    ASSERT_EQ(entries.size(), 1u);
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(entries[0].second.rfind("Width: INSERT INTO", 0), 0u) << entries[0].second;
    // The log is in CP949, so the value is looked for in the form ThroughCp949 gives it, not as
    // passed. The value with a NUL is left out of this comparison.
    if (c.value.find('\0') == std::string::npos) {
      EXPECT_NE(entries[0].second.find(ThroughCp949(c.value)), std::string::npos);
    }
  }
}

// Most cases pair a value that just fits with one slightly longer: BIGO takes 40 syllables, 80
// bytes, and refuses 81; GUGUN takes 30 and refuses 31. The last four are short enough but refused
// for their characters. The NUL case passes its length of 3, since the literal alone would stop
// after the a.
INSTANTIATE_TEST_SUITE_P(
    Widths, FieldWidth,
    ::testing::Values(WidthCase{"JIBUN", "PART", std::string(20, 'P'), true},
                      WidthCase{"JIBUN", "PART", std::string(21, 'P'), false},
                      WidthCase{"ROAD", "CODE", std::string(20, '9'), true},
                      WidthCase{"ROAD", "CODE", std::string(21, '9'), false},
                      WidthCase{"JIBUN", "BIGO", Repeat("가", 40), true},
                      WidthCase{"JIBUN", "BIGO", Repeat("가", 40) + "A", false},
                      WidthCase{"ROAD", "SIDO", Repeat("서", 10), true},
                      WidthCase{"ROAD", "SIDO", Repeat("서", 11), false},
                      WidthCase{"JIBUN", "GUGUN", Repeat("강", 15), true},
                      WidthCase{"JIBUN", "GUGUN", Repeat("강", 15) + "x", false},
                      WidthCase{"JIBUN", "DONG", Repeat("동", 25), true},
                      WidthCase{"JIBUN", "DONG", Repeat("동", 26), false},
                      WidthCase{"ROAD", "RI", Repeat("리", 30), true},
                      WidthCase{"ROAD", "RI", Repeat("리", 31), false},
                      WidthCase{"JIBUN", "EXT1", std::string(60, '1'), true},
                      WidthCase{"JIBUN", "EXT2", std::string(61, '2'), false},
                      WidthCase{"ROAD", "EXT3", Repeat("各", 30), true},
                      WidthCase{"ROAD", "EXT3", Repeat("各", 31), false},
                      WidthCase{"\"GROUP\"", "NAME", "가나다라마바사아자차", true},
                      WidthCase{"\"GROUP\"", "NAME", "가나다라마바사아자차카", false},
                      // characters that CP949 lacks, which the script files could not keep
                      WidthCase{"JIBUN", "BIGO", "카페 😀", false},
                      WidthCase{"JIBUN", "BIGO", "𠀀", false},
                      WidthCase{"\"GROUP\"", "NAME", "☃", false},
                      WidthCase{"JIBUN", "BIGO", std::string("a\0b", 3), false}),
    [](const auto& info) {
      // Test names allow no quotes, so GROUP loses them. The index keeps names unique where table
      // and field repeat, as in JIBUN_PART_0 and JIBUN_PART_1.
      return std::string(info.param.table == std::string("\"GROUP\"") ? "GROUP"
                                                                      : info.param.table) +
             "_" + info.param.field + "_" + std::to_string(info.index);
    });

TEST_F(QueryTest, InvalidUtf8IsRefused) {
  // These two bytes are a CP949 syllable, but in UTF-8 0xB0 can't start a character. Text in the
  // wrong encoding is refused, not converted.
  EXPECT_FALSE(Insert(store(), "JIBUN", "JUSO", "A0001", "\xB0\xA1"));
  EXPECT_EQ(ReadRows(store(), "SELECT count(*) FROM JIBUN"), Rows{{"0"}});
}

TEST_F(QueryTest, UpdateBeyondTheWidthIsRefused) {
  ASSERT_TRUE(Insert(store(), "JIBUN", "JUSO", "A0001", "서울"));
  EXPECT_FALSE(Exec("UPDATE JIBUN SET SIDO = ? WHERE CODE = ?", {Repeat("서", 11), "A0001"}));
  // The same statement with one syllable less passes, so it was the width, 22 bytes against 20,
  // that stopped the first.
  EXPECT_TRUE(Exec("UPDATE JIBUN SET SIDO = ? WHERE CODE = ?", {Repeat("서", 10), "A0001"}));
  EXPECT_EQ(ReadRows(store(), "SELECT SIDO FROM JIBUN"), Rows{{Repeat("서", 10)}});
}

TEST_F(QueryTest, SeveralStatementsTakeTheirValuesInOrder) {
  // The six values are dealt out by the marks in each statement: two, three, then one. The DELETE
  // matches no row and still counts as success, and the closing semicolon adds no empty statement.
  ASSERT_TRUE(
      Exec("INSERT INTO JIBUN (PART, CODE) VALUES (?, ?); INSERT INTO ROAD (PART, CODE, BIGO) "
           "VALUES (?, ?, ?);\n DELETE FROM JIBUN WHERE CODE = ?;",
           {"JUSO", "A0001", "ROAD", "A0002", "길", "none"}));
  // Rows with a comma inside braces need the extra parentheses, or the macro would take the comma
  // as separating its arguments.
  EXPECT_EQ(ReadRows(store(), "SELECT PART, CODE FROM JIBUN"), (Rows{{"JUSO", "A0001"}}));
  EXPECT_EQ(ReadRows(store(), "SELECT PART, CODE, BIGO FROM ROAD"),
            (Rows{{"ROAD", "A0002", "길"}}));
}

TEST_F(QueryTest, SeveralStatementsRunAllOrNone) {
  ASSERT_TRUE(Insert(store(), "JIBUN", "JUSO", "A0001", "서울"));
  // The DELETE and the first INSERT succeed before the second INSERT repeats the key A0002. The
  // failure undoes both, so A0001 is back.
  EXPECT_FALSE(
      Exec("DELETE FROM JIBUN; INSERT INTO JIBUN (PART, CODE) VALUES (?, ?); "
           "INSERT INTO JIBUN (PART, CODE) VALUES (?, ?)",
           {"JUSO", "A0002", "JUSO", "A0002"}, "Replace: "));
  EXPECT_EQ(ReadRows(store(), "SELECT CODE, BIGO FROM JIBUN"), (Rows{{"A0001", "서울"}}));
  auto entries = LogEntries();
  ASSERT_EQ(entries.size(), 1u);
  // Just the failing statement is logged, with its own share of the values, not the whole text.
  EXPECT_EQ(entries[0].second, "Replace: INSERT INTO JIBUN (PART, CODE) VALUES ('JUSO', 'A0002')");
}

// Every wrong call fails, is logged with its tag, and changes nothing.
struct BadCall {
  const char* name;
  std::string sql;
  std::vector<std::string> params;
  std::string logged;  // after the tag
};

// Each case goes through both ExecQuery and OpenQuery, which must fail alike and log the same
// text.
class BadStatement : public QueryTest, public ::testing::WithParamInterface<BadCall> {};

TEST_P(BadStatement, FailsLogsAndChangesNothing) {
  ASSERT_TRUE(Insert(store(), "JIBUN", "JUSO", "A0001", "서울"));
  // Leaves the two bad calls as the sole source of entries; remove does nothing if the file is
  // absent.
  std::filesystem::remove(Folder() / "Info.log");
  EXPECT_FALSE(Exec(GetParam().sql, GetParam().params, "Bad: "));
  Query query(store());
  EXPECT_FALSE(store().OpenQuery(query, GetParam().sql, "Bad: ", GetParam().params));
  EXPECT_EQ(ReadRows(store(), "SELECT CODE FROM JIBUN"), Rows{{"A0001"}});
  auto entries = LogEntries();
  ASSERT_EQ(entries.size(), 2u);
  for (const auto& entry : entries) EXPECT_EQ(entry.second, "Bad: " + GetParam().logged);
}

// The logged text shows how values are written in: a quote is doubled, a missing value appears as
// NULL, and a surplus one is left out. TooManyValues would delete the inserted row if it ran, so
// the row's survival shows that it did not. Blank SQL logs the tag alone.
INSTANTIATE_TEST_SUITE_P(
    Calls, BadStatement,
    ::testing::Values(BadCall{"SyntaxError",
                              "SELEC * FROM JIBUN WHERE CODE = ?",
                              {"A0001"},
                              "SELEC * FROM JIBUN WHERE CODE = 'A0001'"},
                      BadCall{"NoSuchTable",
                              "SELECT * FROM NOPE WHERE CODE = ? AND PART = ?",
                              {"a'b", "c"},
                              "SELECT * FROM NOPE WHERE CODE = 'a''b' AND PART = 'c'"},
                      BadCall{"TooFewValues",
                              "INSERT INTO JIBUN (PART, CODE) VALUES (?, ?)",
                              {"JUSO"},
                              "INSERT INTO JIBUN (PART, CODE) VALUES ('JUSO', NULL)"},
                      BadCall{"TooManyValues",
                              "DELETE FROM JIBUN WHERE CODE = ?",
                              {"A0001", "extra"},
                              "DELETE FROM JIBUN WHERE CODE = 'A0001'"},
                      BadCall{"Empty", "  ", {}, ""},
                      BadCall{"UnquotedGroup",
                              "DELETE FROM GROUP WHERE CODE = ?",
                              {"1"},
                              "DELETE FROM GROUP WHERE CODE = '1'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QueryTest, OpenQueryTakesOneStatementOnly) {
  Query query(store());
  // A second statement makes the call fail, while a closing semicolon with blanks after it does
  // not count as one.
  EXPECT_FALSE(store().OpenQuery(query, "SELECT 1; DELETE FROM JIBUN", "Two: "));
  EXPECT_TRUE(store().OpenQuery(query, "SELECT 1;  ", "One: "));
  EXPECT_EQ(LogEntries().size(), 1u);
}

TEST_F(QueryTest, LogEntriesStayTwoLinesAndAreAppended) {
  EXPECT_TRUE(store().WriteLog("첫째"));
  // CR and LF each become a space, hence two in the expected text. A kept line break would shift
  // every later pair in LogEntries.
  EXPECT_TRUE(store().WriteLog("line one\r\nline two"));
  EXPECT_FALSE(Exec("SELECT *\nFROM NOPE", {}, "Multi: "));
  auto entries = LogEntries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].second, "첫째");
  EXPECT_EQ(entries[1].second, "line one  line two");
  EXPECT_EQ(entries[2].second, "Multi: SELECT * FROM NOPE");
  for (const auto& entry : entries) EXPECT_TRUE(std::regex_match(entry.first, kStamp));
  // CP949 on disk
  EXPECT_NE(ReadBytes(Folder() / "Info.log").find("\xC3\xB9\xC2\xB0"), std::string::npos);
}

TEST_F(QueryTest, UnwritableLogNeverChangesTheResult) {
  // A directory under the log's name makes opening it as a file fail, even for a user whom
  // permissions don't bind.
  std::filesystem::create_directory(Folder() / "Info.log");
  EXPECT_FALSE(store().WriteLog("lost"));
  EXPECT_TRUE(Insert(store(), "JIBUN", "JUSO", "A0001", "서울"));
  // The duplicate is still reported as plain false, and the queries below show that the store goes
  // on working after entries were lost.
  EXPECT_FALSE(Insert(store(), "JIBUN", "JUSO", "A0001", "서울"));
  Query query(store());
  EXPECT_FALSE(store().OpenQuery(query, "SELECT * FROM NOPE", "Load: "));
  EXPECT_TRUE(store().OpenQuery(query, "SELECT CODE FROM JIBUN", "Load: "));
  EXPECT_EQ(query.Field(0), "A0001");
}

TEST_F(QueryTest, TransactionCommitsAllOrRollsBack) {
  {
    // Leaving the scope without Commit rolls back, so both inserts return true and yet neither row
    // remains.
    TDMF::Transaction transaction(store());
    ASSERT_TRUE(Insert(store(), "JIBUN", "JUSO", "A0001", "서울"));
    ASSERT_TRUE(Insert(store(), "ROAD", "ROAD", "A0001", "길"));
    // left without Commit
  }
  EXPECT_EQ(ReadRows(store(), "SELECT count(*) FROM JIBUN"), Rows{{"0"}});
  EXPECT_EQ(ReadRows(store(), "SELECT count(*) FROM ROAD"), Rows{{"0"}});
  {
    TDMF::Transaction outer(store());
    ASSERT_TRUE(Insert(store(), "JIBUN", "JUSO", "A0001", "서울"));
    {
      // Dropping this inner transaction takes back A0002 alone; A0001 from the outer one stays.
      TDMF::Transaction inner(store());
      ASSERT_TRUE(Insert(store(), "JIBUN", "JUSO", "A0002", "부산"));
    }
    {
      TDMF::Transaction inner(store());
      ASSERT_TRUE(Insert(store(), "JIBUN", "JUSO", "A0003", "대구"));
      EXPECT_TRUE(inner.Commit());
      // The refused second Commit does not disturb the outer transaction, which still commits
      // below.
      EXPECT_FALSE(inner.Commit()) << "only once";
    }
    EXPECT_TRUE(outer.Commit());
  }
  EXPECT_EQ(ReadRows(store(), "SELECT CODE FROM JIBUN ORDER BY CODE"),
            (Rows{{"A0001"}, {"A0003"}}));
  // A failed statement inside does not spoil what the operation commits.
  {
    TDMF::Transaction transaction(store());
    EXPECT_FALSE(Insert(store(), "JIBUN", "JUSO", "A0001", "again"));
    EXPECT_TRUE(Insert(store(), "JIBUN", "JUSO", "A0004", "광주"));
    EXPECT_TRUE(transaction.Commit());
  }
  // A0001, A0003 and A0004: the refused duplicate cost the transaction nothing but itself.
  EXPECT_EQ(ReadRows(store(), "SELECT count(*) FROM JIBUN"), Rows{{"3"}});
}

// The handlers' usual shape: walk one query's rows and write for each.
TEST_F(QueryTest, WritesWhileReadingAnotherQuery) {
  for (const char* code : {"A0001", "A0002", "A0003"}) {
    ASSERT_TRUE(Insert(store(), "JIBUN", "JUSO", code, "구역"));
  }
  Query zones(store());
  ASSERT_TRUE(store().OpenQuery(zones, "SELECT CODE FROM JIBUN WHERE PART = 'JUSO' ORDER BY CODE",
                                "Zones: "));
  {
    TDMF::Transaction transaction(store());
    for (; !zones.Eof(); zones.Next()) {
      // The loop writes to the table it reads. Code A0001 gives PART JUA0001, which the WHERE on
      // JUSO leaves out, so the walk does not meet its own new rows.
      ASSERT_TRUE(Insert(store(), "JIBUN", "JU" + zones.Field(0), "0001", "상세"));
    }
    EXPECT_TRUE(transaction.Commit());
  }
  // Outside a transaction too, while a query is still open on its first row.
  ASSERT_TRUE(store().OpenQuery(zones, "SELECT CODE FROM JIBUN ORDER BY CODE", "All: "));
  EXPECT_TRUE(Insert(store(), "ROAD", "ROAD", "A0001", "길"));
  EXPECT_EQ(ReadRows(store(), "SELECT count(*) FROM JIBUN WHERE PART LIKE 'JUA%'"), Rows{{"3"}});
}

TEST_F(QueryTest, ScriptsKeepOnlyCommittedRows) {
  ASSERT_TRUE(Insert(store(), "JIBUN", "JUSO", "A0001", "서울"));
  {
    TDMF::Transaction open(store());
    ASSERT_TRUE(Insert(store(), "JIBUN", "JUSO", "A0002", "부산"));
    // Saving is refused while a transaction is open, so A0002 can't reach the script before it is
    // rolled back at the end of the scope.
    EXPECT_FALSE(store().SaveTables());
  }
  EXPECT_TRUE(store().SaveTables());
  std::optional<std::string> script = Cp949ToUtf8Exact(ReadBytes(Folder() / "JIBUN.sql"));
  ASSERT_TRUE(script.has_value());
  EXPECT_NE(script->find("'A0001'"), std::string::npos);
  EXPECT_EQ(script->find("'A0002'"), std::string::npos);
}

// Once the tables are written for the end (as the end of a Windows session
// writes them while an exchange may still be on its way out), nothing changes
// them any more: statements and transactions are refused and logged.
TEST_F(QueryTest, AnEndedStoreRefusesEveryChange) {
  ASSERT_TRUE(Insert(store(), "JIBUN", "JUSO", "A0001", "서울"));
  store().DataModuleDestroy();
  ASSERT_TRUE(store().Ended());
  // Read after the end, so these bytes are the final state that the refused calls must leave
  // untouched.
  const std::string table_file = ReadBytes(Folder() / "JIBUN.bin");
  const std::string script = ReadBytes(Folder() / "JIBUN.sql");

  EXPECT_FALSE(Exec("DELETE FROM JIBUN"));
  EXPECT_FALSE(Insert(store(), "JIBUN", "JUSO", "A0002", "부산"));
  Query query(store());
  EXPECT_FALSE(store().OpenQuery(query, "SELECT count(*) FROM JIBUN", "Test: "));
  // A constructor has no result to return, so a refused transaction throws where a statement gives
  // false.
  EXPECT_THROW(TDMF::Transaction transaction(store()), StoreError);

  EXPECT_EQ(ReadBytes(Folder() / "JIBUN.bin"), table_file);
  EXPECT_EQ(ReadBytes(Folder() / "JIBUN.sql"), script);
  EXPECT_NE(LogEntries().back().second.find("refused, the tables are written and closed"),
            std::string::npos);
  // The first store must be gone before another opens the same folder; the second then shows what
  // was really kept on disk.
  store_.reset();
  TDMF again(Folder());
  EXPECT_EQ(ReadRows(again, "SELECT CODE FROM JIBUN"), Rows{{"A0001"}});
}

}  // namespace
}  // namespace kelvane::test
