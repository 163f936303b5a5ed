// The address search dialog against kelvane-office and its real catalogue: the
// searches of both modes, the save into the local tables with its numbering,
// and what a failed or refused request leaves.
#include "lookup/addressf.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lookup/lookup_fixture.h"

namespace kelvane::test {
namespace {

using namespace address_col;

// The seven text columns in the order in which Expected builds a row. The check box column is left
// out, since ticks are tested through Check and not as text.
const std::vector<int> kAllColumns = {kSido,       kGugun,    kDong,      kRi,
                                      kManagement, kRoadCode, kTownSerial};

// A catalogue row as the grid shows it, from a legal-dong code.
std::vector<std::string> Expected(const std::string& sido, const std::string& gugun,
                                  const std::string& dong, const std::string& code) {
  // The first five digits fill the road code column and the next three the town serial. A code
  // starting 41830250 gives "41830" and "250". The village is always blank here, so this fits town
  // rows only.
  return {sido, gugun, dong, "", code, code.substr(0, 5), code.substr(5, 3)};
}

// One office process serves the whole suite, while each test gets its own LookupProgram and so its
// own local tables and message list.
class AddressSearchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { office_ = new OfficeProcess(); }
  static void TearDownTestSuite() {
    delete office_;
    office_ = nullptr;
  }

  // The suite's set-up runs before any fixture is constructed, so office_ already points to a
  // running process here.
  AddressSearchTest() : program_(office_) {}

  // A dialog of the mode, shown.
  std::unique_ptr<Taddressf> Open(int tag) {
    // Tag must be set before FormShow, which picks the visible panel and the focus from it.
    auto dialog = std::make_unique<Taddressf>(program_.form());
    dialog->Tag = tag;
    dialog->FormShow();
    return dialog;
  }

  // The text goes in after the dialog is shown, because FormShow empties both boxes. The click
  // returns once the search is over, so callers can read the grid straight away.
  std::unique_ptr<Taddressf> SearchedJibun(const std::string& text) {
    auto dialog = Open(0);
    dialog->txt_jibun_search = text;
    dialog->btn_jibun_searchClick();
    return dialog;
  }

  std::unique_ptr<Taddressf> SearchedRoad(const std::string& text) {
    auto dialog = Open(Taddressf::kRoadTag);
    dialog->txt_road_search = text;
    dialog->btn_road_searchClick();
    return dialog;
  }

  // The data row of a town in the grid; fails the test when it is missing.
  static int RowOf(const Grid& grid, const std::string& dong) {
    // Stops at the first match. When there is none, ADD_FAILURE marks the test failed without
    // ending it, and the caller goes on with -1.
    for (int row = grid.FirstDataRow(); row < grid.DataRowsEnd(); ++row) {
      if (grid.Cell(row, kDong) == dong) return row;
    }
    ADD_FAILURE() << dong << " is not listed";
    return -1;
  }

  // A table name cannot be a bound parameter, so it is joined into the text while the part is
  // bound. Sorting on the number after the letter puts A9999 before A10000, which a text sort
  // would reverse.
  Rows Zones(const char* table, const char* part) {
    return program_.Select(std::string("SELECT CODE, BIGO, SIDO, GUGUN, DONG, RI, EXT1, EXT2, EXT3 "
                                       "FROM ") +
                               table + " WHERE PART = ? ORDER BY CAST(SUBSTR(CODE, 2) AS INTEGER)",
                           {part});
  }

  static OfficeProcess* office_;
  LookupProgram program_;
};

OfficeProcess* AddressSearchTest::office_ = nullptr;

TEST_F(AddressSearchTest, ShowResetsTheBoxesAndShowsTheRowOfTheMode) {
  // Only tag 1 selects road mode. Tag 2 is included to show that other values behave like 0.
  for (int tag : {0, 1, 2}) {
    Taddressf dialog(program_.form());
    dialog.Tag = tag;
    dialog.txt_jibun_search = "old";
    dialog.txt_road_search = "old";
    dialog.FormShow();
    const bool road = tag == 1;
    EXPECT_EQ(dialog.RoadMode(), road);
    EXPECT_EQ(dialog.txt_jibun_search, "");
    EXPECT_EQ(dialog.txt_road_search, "");
    EXPECT_EQ(dialog.pnl_jibun_visible, !road);
    EXPECT_EQ(dialog.pnl_road_visible, road);
    EXPECT_EQ(dialog.focus, road ? AddressFocus::RoadSearch : AddressFocus::JibunSearch);
    EXPECT_TRUE(IsEmptied(dialog.grd_address));
  }
}

TEST_F(AddressSearchTest, GridHasItsEightColumns) {
  Taddressf dialog(program_.form());
  const Grid& grid = dialog.grd_address;
  ASSERT_EQ(grid.ColCount(), 8);
  // The three code columns have width 0 and take no room on screen, but their cells are filled by
  // a search and read by the save.
  const std::vector<std::pair<std::string, int>> columns = {
      {"선택", 60}, {"권 역", 100},  {"시/구/군", 210}, {"읍/면/동(도로명)", 210},
      {"리", 180},  {"관리코드", 0}, {"도로명코드", 0}, {"읍면동일련번호", 0}};
  for (int col = 0; col < 8; ++col) {
    EXPECT_EQ(grid.Column(col).header, columns[col].first);
    EXPECT_EQ(grid.Column(col).width, columns[col].second);
  }
}

TEST_F(AddressSearchTest, LotNumberSearchListsTheTownsOfTheDistrictWithTheirCodes) {
  const auto towns = TownsOf("서울특별시 영등포구");
  // Guards against an empty or tiny catalogue, with which the comparison below would prove little.
  ASSERT_GT(towns.size(), 20u);
  Rows expected;
  for (const auto& [code, dong] : towns)
    expected.push_back(Expected("서울특별시", "영등포구", dong, code));

  // Enter in the box runs the search; the text is trimmed first.
  auto dialog = Open(0);
  dialog->txt_jibun_search = "  영등포 ";
  dialog->txt_jibun_searchKeyDown(Taddressf::kEnterKey);
  EXPECT_EQ(GridRows(dialog->grd_address, kAllColumns), expected);
  for (int row = 1; row < dialog->grd_address.DataRowsEnd(); ++row) {
    EXPECT_EQ(dialog->grd_address.Check(row), CheckState::Unticked) << row;
  }
  EXPECT_TRUE(program_.ui.messages.empty());
  // The exchange slot is free again after a search; otherwise the next one would be turned away.
  EXPECT_FALSE(program_.form().ExchangeRunning());

  // "&" is removed: the rest goes as one value and finds the same towns.
  auto with_ampersand = SearchedJibun("영&등포");
  EXPECT_EQ(GridRows(with_ampersand->grd_address, kAllColumns), expected);
}

TEST_F(AddressSearchTest, LotNumberSearchListsVillages) {
  auto dialog = SearchedJibun("양평군");
  const Grid& grid = dialog->grd_address;
  bool village = false;
  for (int row = 1; row < grid.DataRowsEnd(); ++row) {
    if (grid.Cell(row, kDong) == "양평읍" && grid.Cell(row, kRi) == "양근리") {
      village = true;
      // Only the leading eight digits are compared, those that also supply the road code and the
      // town serial.
      EXPECT_EQ(grid.Cell(row, kManagement).substr(0, 8), "41830250");
    }
  }
  EXPECT_TRUE(village);
}

TEST_F(AddressSearchTest, OtherKeysAndEmptyTextsStartNothing) {
  auto dialog = SearchedJibun("영등포");
  const Rows listed = GridRows(dialog->grd_address, kAllColumns);
  // More than one row must be listed, so that an unchanged grid cannot be mistaken for a cleared
  // one.
  ASSERT_GT(listed.size(), 1u);

  // A text with different results: had one of the keys below started a search, the listed rows
  // would change.
  dialog->txt_jibun_search = "고양";
  dialog->txt_jibun_searchKeyDown('A');
  dialog->txt_jibun_searchKeyDown(10);
  EXPECT_EQ(GridRows(dialog->grd_address, kAllColumns), listed);

  // The other mode's Enter searches the other box, which is empty here.
  dialog->txt_road_search = " \t ";
  dialog->txt_road_searchKeyDown(Taddressf::kEnterKey);
  // Blank text is turned away before the grid is cleared, so the earlier rows stay listed.
  dialog->txt_jibun_search = "   ";
  dialog->btn_jibun_searchClick();
  EXPECT_EQ(GridRows(dialog->grd_address, kAllColumns), listed);
}

TEST_F(AddressSearchTest, SecondSearchWhileOneRunsStartsNothing) {
  auto dialog = SearchedJibun("영등포");
  const Rows listed = GridRows(dialog->grd_address, kAllColumns);
  // Holds the main form's exchange slot until the end of the test, as a running request would.
  // Acquiring it also shows that the first search gave it back.
  Tmainf::ExchangeScope running(program_.form());
  ASSERT_TRUE(running.acquired());
  dialog->txt_jibun_search = "고양";
  dialog->btn_jibun_searchClick();
  EXPECT_EQ(GridRows(dialog->grd_address, kAllColumns), listed);
}

TEST_F(AddressSearchTest, RoadSearchListsTownshipDistrictsOnceWithoutTown) {
  // Every town of 양평군 is a township: one row for the district.
  const auto yangpyeong = TownsOf("경기도 양평군");
  ASSERT_GT(yangpyeong.size(), 5u);
  auto dialog = SearchedRoad("양평");
  // The single row has a blank town and carries the code of the district's first town.
  EXPECT_EQ(GridRows(dialog->grd_address, kAllColumns),
            (Rows{Expected("경기도", "양평군", "", yangpyeong.begin()->first)}));
  EXPECT_EQ(dialog->grd_address.Check(1), CheckState::Unticked);
}

TEST_F(AddressSearchTest, RoadSearchDropsTownshipsOfADistrictWhoseTownCameFirst) {
  // 남양주시 lists its 동 (codes 101…) before its 읍 and 면 (250…).
  const auto towns = TownsOf("경기도 남양주시");
  // Checks the premise of the test: the first town listed must not be a township, or the district
  // would be reduced to one row as 양평군 is.
  ASSERT_FALSE(EndsWith(towns.begin()->second, "읍") || EndsWith(towns.begin()->second, "면"));
  Rows expected;
  bool townships = false;
  // Builds what the search should keep: every 동 with its own code, and no row at all for the 읍 and
  // 면, not even a blank one.
  for (const auto& [code, dong] : towns) {
    if (EndsWith(dong, "읍") || EndsWith(dong, "면")) {
      townships = true;
      continue;
    }
    expected.push_back(Expected("경기도", "남양주시", dong, code));
  }
  ASSERT_TRUE(townships);
  auto dialog = SearchedRoad("남양주");
  EXPECT_EQ(GridRows(dialog->grd_address, kAllColumns), expected);
}

TEST_F(AddressSearchTest, SavingTwoTickedRowsAddsTwoNumberedZonesReloadsAndCloses) {
  auto dialog = SearchedJibun("영등포");
  Grid& grid = dialog->grd_address;
  const int first = RowOf(grid, "여의도동");
  const int second = RowOf(grid, "당산동");
  // The ticks are set in the opposite order to the variables' names, and neither order matters:
  // the zone numbers follow the rows of the grid.
  grid.SetCheck(second, CheckState::Ticked);
  grid.SetCheck(first, CheckState::Ticked);
  const auto row_of = [&](int row) {
    std::vector<std::string> c;
    for (int col = kSido; col <= kTownSerial; ++col) c.push_back(grid.Cell(row, col));
    return c;
  };
  // Both rows are copied before the save and put in grid order with min and max, so a is the one
  // that gets A0001. Index 2 is the town and 4 to 6 are the codes.
  const auto a = row_of(std::min(first, second));
  const auto b = row_of(std::max(first, second));
  dialog->btn_jibun_saveClick();

  EXPECT_TRUE(dialog->Closed());
  // Grid order decides the numbers.
  EXPECT_EQ(
      Zones("JIBUN", "JUSO"),
      (Rows{{"A0001", "서울특별시 영등포구 " + a[2], a[0], a[1], a[2], "", a[4], a[5], a[6]},
            {"A0002", "서울특별시 영등포구 " + b[2], b[0], b[1], b[2], "", b[4], b[5], b[6]}}));
  // The zone list of the main window shows them.
  EXPECT_EQ(program_.form().grd_jibun_master.DataRowCount(), 2);
  // A lot-number save writes to JIBUN alone.
  EXPECT_TRUE(program_.Select("SELECT * FROM ROAD").empty());
  EXPECT_TRUE(program_.ui.messages.empty());
}

TEST_F(AddressSearchTest, SavedZonesAreOnDiskWhenTheSaveReturns) {
  auto dialog = SearchedJibun("영등포");
  dialog->grd_address.SetCheck(1, CheckState::Ticked);
  dialog->btn_jibun_saveClick();
  // Another connection sees what a kill right now would leave.
  const std::string file = (program_.settings().StoreDir() / "JIBUN.bin").string();
  // A separate read-only connection sees only what has been committed to the file. The program is
  // still alive at this point, so nothing written on shutdown can help.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(
      sqlite3_prepare_v2(db, "SELECT CODE FROM JIBUN WHERE PART = 'JUSO'", -1, &stmt, nullptr),
      SQLITE_OK)
      << sqlite3_errmsg(db);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "A0001");
  // The statement is finalized before the close, because sqlite3_close refuses while one is open.
  // The text compared above belongs to the statement and is gone after this.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

// The codes already stored, in order of insertion, and the two codes that the next save should
// hand out.
struct NumberingCase {
  std::vector<std::string> existing;
  std::vector<std::string> added;
};

class ZoneNumberingTest : public AddressSearchTest,
                          public ::testing::WithParamInterface<NumberingCase> {};

TEST_P(ZoneNumberingTest, NewCodesFollowTheGreatestNumber) {
  // The region "기존" marks these rows as old, which lets the query below pick out the added ones
  // without knowing their codes.
  for (const std::string& code : GetParam().existing) {
    program_.Exec("INSERT INTO JIBUN (PART, CODE, BIGO, SIDO) VALUES ('JUSO', ?, ?, '기존')",
                  {code, code});
  }
  // A detail row of another PART with a larger number does not count.
  program_.Exec("INSERT INTO JIBUN (PART, CODE, BIGO) VALUES ('JUA0001', 'A99999', 'x')");
  auto dialog = SearchedJibun("영등포");
  dialog->grd_address.SetCheck(1, CheckState::Ticked);
  dialog->grd_address.SetCheck(2, CheckState::Ticked);
  dialog->btn_jibun_saveClick();
  const Rows added = program_.Select(
      "SELECT CODE FROM JIBUN WHERE PART = 'JUSO' AND SIDO <> '기존' "
      "ORDER BY CAST(SUBSTR(CODE, 2) AS INTEGER)");
  Rows expected;
  for (const std::string& code : GetParam().added) expected.push_back({code});
  EXPECT_EQ(added, expected);
}

// Numbers are padded to four digits and grow past that: A9999 is followed by A10000. The last case
// needs a numeric maximum, since as text A9999 beats A10000 and the next code would be A10000,
// already taken.
INSTANTIATE_TEST_SUITE_P(Codes, ZoneNumberingTest,
                         ::testing::Values(NumberingCase{{}, {"A0001", "A0002"}},
                                           NumberingCase{{"A0099", "A0012"}, {"A0100", "A0101"}},
                                           NumberingCase{{"A9999", "A0005"}, {"A10000", "A10001"}},
                                           NumberingCase{{"A10000", "A9999"},
                                                         {"A10001", "A10002"}}));

// The zone is matched by region, district, town and village. It keeps its code A0007 and the name
// the user gave it, and only the three EXT columns take new values from the grid.
TEST_F(AddressSearchTest, TickedRowOfAnExistingZoneOnlyRefreshesItsCodes) {
  program_.Exec(
      "INSERT INTO JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG, RI, EXT1, EXT2, EXT3) "
      "VALUES ('JUSO', 'A0007', '내가 붙인 이름', '서울특별시', '영등포구', '여의도동', '', "
      "'old1', 'old2', 'old3')");
  auto dialog = SearchedJibun("영등포");
  Grid& grid = dialog->grd_address;
  const int row = RowOf(grid, "여의도동");
  grid.SetCheck(row, CheckState::Ticked);
  const std::string admsrl = grid.Cell(row, kManagement);
  dialog->btn_jibun_saveClick();
  EXPECT_EQ(Zones("JIBUN", "JUSO"),
            (Rows{{"A0007", "내가 붙인 이름", "서울특별시", "영등포구", "여의도동", "", admsrl,
                   admsrl.substr(0, 5), admsrl.substr(5, 3)}}));
}

TEST_F(AddressSearchTest, NothingTickedClosesAndReloadsWithoutChangingTables) {
  program_.Exec(
      "INSERT INTO JIBUN (PART, CODE, BIGO, SIDO) VALUES ('JUSO', 'A0001', '서울특별시', "
      "'서울특별시')");
  Grid& zones = program_.form().grd_jibun_master;
  // Blanks the main window's list while the table keeps its row, so the name seen at the end can
  // only come from a reload.
  ClearGrid(zones);
  auto dialog = SearchedJibun("영등포");
  const Rows before = program_.Select("SELECT * FROM JIBUN");
  dialog->btn_jibun_saveClick();
  EXPECT_TRUE(dialog->Closed());
  EXPECT_EQ(program_.Select("SELECT * FROM JIBUN"), before);
  EXPECT_TRUE(program_.Select("SELECT * FROM ROAD").empty());
  // Reloaded from the table.
  EXPECT_EQ(zones.Cell(1, 1), "서울특별시");
}

TEST_F(AddressSearchTest, RoadSaveAddsOneZonePerRegionDistrictAndTown) {
  auto dialog = SearchedRoad("남양주");
  Grid& grid = dialog->grd_address;
  // Row 3 is about to be overwritten with row 1, so three rows are needed to tick a repeat beside
  // two different towns.
  ASSERT_GE(grid.DataRowCount(), 3);
  // Two rows of the same place: the second finds the zone the first added.
  for (int col = kSido; col <= kTownSerial; ++col) grid.SetCell(3, col, grid.Cell(1, col));
  for (int row : {1, 2, 3}) grid.SetCheck(row, CheckState::Ticked);
  const std::string dong1 = grid.Cell(1, kDong);
  const std::string dong2 = grid.Cell(2, kDong);
  // The same save button serves both modes. Three ticks give two zones here, because the copy in
  // row 3 finds A0001 already stored.
  dialog->btn_jibun_saveClick();
  EXPECT_TRUE(dialog->Closed());
  EXPECT_EQ(
      Zones("ROAD", "ROAD"),
      (Rows{{"A0001", "경기도 남양주시 " + dong1, "경기도", "남양주시", dong1, "", "", "", ""},
            {"A0002", "경기도 남양주시 " + dong2, "경기도", "남양주시", dong2, "", "", "", ""}}));
  EXPECT_EQ(program_.form().grd_road_master.DataRowCount(), 2);
  EXPECT_TRUE(program_.Select("SELECT * FROM JIBUN").empty());
}

TEST_F(AddressSearchTest, RoadZoneOfATownshipDistrictEndsItsAddressInABlank) {
  // An existing A0041 makes the next code A0042, so road zones are numbered from the greatest code
  // as well.
  program_.Exec("INSERT INTO ROAD (PART, CODE, BIGO) VALUES ('ROAD', 'A0041', 'x')");
  auto dialog = SearchedRoad("양평");
  dialog->grd_address.SetCheck(1, CheckState::Ticked);
  dialog->btn_jibun_saveClick();
  // The address joins region, district and town with blanks, so an empty town leaves one at the
  // end. The town is stored as empty text, while the village and EXT1 stay NULL, shown as "1" by
  // IS NULL.
  EXPECT_EQ(program_.Select("SELECT CODE, BIGO, DONG, RI IS NULL, EXT1 IS NULL FROM ROAD "
                            "WHERE PART = 'ROAD' AND CODE <> 'A0041'"),
            (Rows{{"A0042", "경기도 양평군 ", "", "1", "1"}}));
}

TEST_F(AddressSearchTest, FailedStatementsAreLoggedWithTheirTagsAndTheRestIsSaved) {
  program_.Exec(
      "INSERT INTO JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG, RI) "
      "VALUES ('JUSO', 'A0001', 'x', '서울특별시', '영등포구', '여의도동', '')");
  auto dialog = SearchedJibun("영등포");
  Grid& grid = dialog->grd_address;
  const int existing = RowOf(grid, "여의도동");
  const int too_long = RowOf(grid, "당산동");
  const int fine = RowOf(grid, "문래동1가");
  // One byte more than the column takes, so both the update of the stored zone and the insert of a
  // new one fail.
  const std::string long_text(61, '9');  // EXT1 holds 60 bytes
  grid.SetCell(existing, kManagement, long_text);
  grid.SetCell(too_long, kManagement, long_text);
  // One row for each outcome: a failing update, a failing insert and an insert that works. If 당산동
  // comes before 문래동1가 in the grid, it uses up A0002 and the good row gets A0003; otherwise the
  // good row gets A0002. The update takes no number.
  for (int row : {existing, too_long, fine}) grid.SetCheck(row, CheckState::Ticked);
  dialog->btn_jibun_saveClick();
  const std::string log = program_.Log();
  EXPECT_NE(log.find("UpdateJibun:UPDATE JIBUN SET EXT1 = ?"), std::string::npos) << log;
  EXPECT_NE(log.find("InsertJibun:INSERT INTO JIBUN"), std::string::npos) << log;
  // The failed insert used its number; the zone after it is saved.
  EXPECT_EQ(program_.Select("SELECT CODE, DONG FROM JIBUN WHERE PART = 'JUSO' ORDER BY CODE"),
            (Rows{{"A0001", "여의도동"}, {too_long < fine ? "A0003" : "A0002", "문래동1가"}}));
  EXPECT_TRUE(dialog->Closed());
}

// Outcomes of a catalogue request that fails or is refused: the grid stays
// cleared and nothing is shown.
struct FaultCase {
  const char* name;
  std::vector<std::string> args;
};

// Does not build on the shared fixture, because each case needs an office process started with its
// own fault.
class AddressSearchFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(AddressSearchFaultTest, GridStaysClearedAndNothingIsShown) {
  OfficeProcess office(GetParam().args);
  LookupProgram program(&office);
  for (int tag : {0, 1}) {
    Taddressf dialog(program.form());
    dialog.Tag = tag;
    // Shortens the wait for a reply, which keeps the Hang case brief in both modes.
    dialog.SearchTimeOut = 1500;
    dialog.FormShow();
    // Rows of an earlier search go.
    dialog.grd_address.SetCell(1, kSido, "이전");
    // Gives the old row a check box as well, so the test also shows that the box goes with the
    // text.
    dialog.grd_address.SetCheck(1, CheckState::Unticked);
    dialog.txt_jibun_search = "영등포";
    dialog.txt_road_search = "영등포";
    if (tag == 1) {
      dialog.btn_road_searchClick();
    } else {
      dialog.btn_jibun_searchClick();
    }
    EXPECT_TRUE(IsEmptied(dialog.grd_address)) << tag;
    // A failed request must release the slot too, or the second pass of this loop could not send
    // its own search.
    EXPECT_FALSE(program.form().ExchangeRunning());
  }
  EXPECT_TRUE(program.ui.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, AddressSearchFaultTest,
    ::testing::Values(FaultCase{"NotJson", {"--fault", "notjson:gugunlist"}},
                      FaultCase{"Html500", {"--fault", "html500:gugunlist"}},
                      FaultCase{"Truncated", {"--fault", "truncated:gugunlist"}},
                      FaultCase{"Hang", {"--fault", "hang:gugunlist"}},
                      FaultCase{"NoRecords", {"--fault", "results-1-records-0:gugunlist"}},
                      FaultCase{"Refused", {"--fault", "results-0:gugunlist"}},
                      FaultCase{"RowsEmpty", {"--fault", "rows-empty:gugunlist"}}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// A road-name reply that lists nothing: the rows of the search before go, the
// blank row stays without a check box, and a save adds no zone.
TEST(AddressSearchRowsEmptyTest, NothingInTheReplyKeepsTheBlankRowWithoutCheckBox) {
  OfficeProcess office({"--fault", "rows-empty:gugunlist"});
  LookupProgram program(&office);
  Taddressf dialog(program.form());
  dialog.Tag = Taddressf::kRoadTag;
  dialog.FormShow();
  // What an earlier search left: a listed, ticked row.
  Grid& grid = dialog.grd_address;
  // The earlier row is merged in directly, since this office answers with no rows and no search
  // could produce one.
  CatalogueRow earlier;
  earlier.sido = "경기도";
  earlier.gugun = "양평군";
  earlier.dongtype = "1";
  ASSERT_TRUE(MergeRoadRow(grid, earlier));
  grid.AddCheckBoxes();
  // Were this tick to survive the empty reply, the save below would add a zone for 양평군.
  grid.SetCheck(1, CheckState::Ticked);
  dialog.txt_road_search = "양평";
  dialog.btn_road_searchClick();
  EXPECT_TRUE(IsEmptied(grid));
  EXPECT_TRUE(grid.TickedRows().empty());
  dialog.btn_jibun_saveClick();
  EXPECT_TRUE(dialog.Closed());
  EXPECT_TRUE(program.Select("SELECT * FROM ROAD").empty());
  EXPECT_TRUE(program.ui.messages.empty());
}

TEST(AddressSearchTransportTest, NobodyListeningShowsNothing) {
  OfficeProcess office;
  LookupProgram program(&office);
  // Stopped only after the program has been set up from the running office, so the search goes to
  // an address where nobody answers any more.
  office.Stop();
  Taddressf dialog(program.form());
  dialog.FormShow();
  dialog.txt_jibun_search = "영등포";
  dialog.btn_jibun_searchClick();
  EXPECT_TRUE(IsEmptied(dialog.grd_address));
  EXPECT_TRUE(program.ui.messages.empty());
}

// The reply carries its results and records values as JSON numbers, and the search must still list
// every town.
TEST(AddressSearchTransportTest, NumbersForResultsAndRecordsAreASuccess) {
  OfficeProcess office({"--fault", "numbers:gugunlist"});
  LookupProgram program(&office);
  Taddressf dialog(program.form());
  dialog.FormShow();
  dialog.txt_jibun_search = "영등포";
  dialog.btn_jibun_searchClick();
  // The row count is cast to match the unsigned size of the town list and avoid a signed
  // comparison.
  EXPECT_EQ(static_cast<std::size_t>(dialog.grd_address.DataRowCount()),
            TownsOf("서울특별시 영등포구").size());
}

}  // namespace
}  // namespace kelvane::test
