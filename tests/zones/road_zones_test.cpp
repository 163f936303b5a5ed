/*
 * Drives the road-name page of the main window against a small SQLite store and checks both the
 * grids and the ROAD rows that result. SetUp stores two zones with details and loads the group and
 * zone lists; a test then clicks a zone or types rows, presses a button and compares. One layout
 * rule runs through the expectations: a detail without township keeps its road name in DONG with
 * RI empty, while one with a township keeps the township in DONG and the road name in RI. Stored
 * reads those raw columns, whereas GridRows reads the screen form.
 */
#include "zones_fixture.h"

namespace kelvane::test {
namespace {

namespace mc = road_master_col;
namespace dc = road_detail_col;

// Zone A0001 (기장읍) with a detail without township and one with; zone A0002.
class RoadZonesTest : public ZonesTest {
 protected:
  void SetUp() override {
    form().DbServer = "127.0.0.1:9";
    AddGroup("ROAD", "2", "상가");
    // A0002 goes in before A0001, so the listing that starts with A0001 can't be mere insertion
    // order.
    AddRoadZone("A0002", "정관읍");
    AddRoadZone("A0001", "기장읍");
    AddRoadDetail("A0001", "0001", "중앙로", "", "12", "기장상가", "2");
    // The township layout: DONG takes 기장읍 and RI takes the road name 차성로, while detail 0001 above
    // has its road name in DONG.
    AddRoadDetail("A0001", "0002", "기장읍", "차성로", "5", "기장빌라", "");
    AddRoadDetail("A0002", "0001", "정관로", "", "1", "정관아파트", "");
    form().LoadGroup2();
    form().LoadRoadMaster();
  }
  // Data rows start at 1 and DataRowsEnd is exclusive. A missing zone records a failure but
  // doesn't end the test, which goes on with row -1.
  int ZoneRow(const std::string& code) {
    const Grid& grid = form().grd_road_master;
    for (int row = 1; row < grid.DataRowsEnd(); ++row) {
      if (grid.Cell(row, mc::kCode) == code) return row;
    }
    ADD_FAILURE() << "no zone " << code;
    return -1;
  }
  void ClickZone(const std::string& code) { form().grd_road_masterClickCell(ZoneRow(code), 1); }
  // Result columns in order: code, DONG, RI, building number, detail address, group code. Tests
  // index into this, so column 4 is BIGO.
  Rows Stored(const std::string& zone) {
    return Select("SELECT CODE, DONG, RI, EXT2, BIGO, EXT1 FROM ROAD WHERE PART = ? ORDER BY CODE",
                  {"RO" + zone});
  }
  // Appends a typed row: road name, building number, detail address, township.
  void TypeRow(const std::string& road, const std::string& number, const std::string& bigo,
               const std::string& township) {
    Grid& grid = form().grd_road_detail;
    // Taken before the insertion, so it is the index the appended row will have.
    int row = grid.DataRowsEnd();
    // An emptied grid still has one blank data row. That row is filled in rather than left above
    // the typed one; part and road name both being empty tells it from a stored row.
    if (grid.DataRowCount() == 1 && grid.Cell(1, dc::kPart).empty() &&
        grid.Cell(1, dc::kRoadName).empty()) {
      row = 1;
    } else {
      grid.InsertRow(row);
    }
    // Part and code stay unset, which is how a typed row differs from one loaded from the table.
    grid.SetCell(row, dc::kRoadName, road);
    grid.SetCell(row, dc::kBuildingNumber, number);
    grid.SetCell(row, dc::kDetailAddress, bigo);
    grid.SetCell(row, dc::kTownship, township);
  }
};

TEST_F(RoadZonesTest, ZoneListAndDetailsShowRoadNameAndTownshipBothWays) {
  EXPECT_EQ(
      GridRows(form().grd_road_master, {mc::kAddress, mc::kCode, mc::kSido, mc::kGugun, mc::kDong}),
      (Rows{{"부산광역시 기장군 기장읍", "A0001", "부산광역시", "기장군", "기장읍"},
            {"부산광역시 기장군 정관읍", "A0002", "부산광역시", "기장군", "정관읍"}}));
  ClickZone("A0001");
  const Grid& details = form().grd_road_detail;
  // Ordered by DONG, RI: 기장읍 before 중앙로.
  EXPECT_EQ(GridRows(details, {dc::kGroupCode, dc::kGroupName, dc::kRoadName, dc::kBuildingNumber,
                               dc::kDetailAddress, dc::kPart, dc::kCode, dc::kTownship}),
            (Rows{{"", "", "차성로", "5", "기장빌라", "ROA0001", "0002", "기장읍"},
                  {"2", "상가", "중앙로", "12", "기장상가", "ROA0001", "0001", ""}}));
  EXPECT_EQ(details.Check(1), CheckState::Unticked);
  EXPECT_EQ(details.Hint(), "");  // no zone is remembered on this page
  form().grd_road_masterDblClick();
  EXPECT_TRUE(IsEmptied(form().grd_road_detail));
}

// RI holds two blanks, not an empty string. If blanks counted as no road name, 정관읍 would move to
// the road name column and the township would be empty.
TEST_F(RoadZonesTest, ARoadNameOfBlanksStillMarksARowWithATownship) {
  AddRoadDetail("A0002", "0002", "정관읍", "  ", "3", "공백도로");
  ClickZone("A0002");
  EXPECT_EQ(GridRows(form().grd_road_detail, {dc::kRoadName, dc::kTownship}),
            (Rows{{"정관로", ""}, {"", "정관읍"}}));
}

TEST_F(RoadZonesTest, SaveStoresDongAndRiBothWaysAndReloadsToTheSameScreen) {
  ClickZone("A0002");
  TypeRow("중앙로", "12", "새상가", "");
  TypeRow("중앙로", "14", "새빌라", "기장읍");
  form().btn_road_detail_saveClick();
  // The new codes start at 0003 although A0002 holds only 0001: 0002 is already in use in A0001.
  EXPECT_EQ(Stored("A0002"), (Rows{{"0001", "정관로", "", "1", "정관아파트", ""},
                                   {"0003", "중앙로", "", "12", "새상가", ""},
                                   {"0004", "기장읍", "중앙로", "14", "새빌라", ""}}));
  EXPECT_EQ(ui().LastMessage().caption, "도로명수정");
  EXPECT_EQ(ui().LastMessage().text, "수정완료되었습니다.");
  EXPECT_EQ(ui().LastMessage().kind, MsgKind::Information);
  EXPECT_EQ(ui().loading_shows, 1);
  EXPECT_EQ(ui().loading_hides, 1);
  // Reloaded: the new rows show their codes and the screen they were typed as.
  const Grid& details = form().grd_road_detail;
  // The order follows DONG, so the row with township 기장읍 comes first although it was typed last.
  EXPECT_EQ(GridRows(details, {dc::kRoadName, dc::kBuildingNumber, dc::kTownship, dc::kCode}),
            (Rows{{"중앙로", "14", "기장읍", "0004"},
                  {"정관로", "1", "", "0001"},
                  {"중앙로", "12", "", "0003"}}));
  // The reloaded rows carry their codes now, so a second save must update them; inserting again
  // would give five rows.
  form().btn_road_detail_saveClick();
  EXPECT_EQ(Stored("A0002").size(), 3u);
  // Reads ROAD.bin directly, showing that the rows reached the file.
  EXPECT_EQ(SelectFromFile("ROAD.bin", "SELECT COUNT(*) FROM ROAD WHERE PART = 'ROA0002'"),
            (Rows{{"3"}}));
}

TEST_F(RoadZonesTest, SaveUpdatesEveryEditableFieldOfAStoredRow) {
  ClickZone("A0001");
  Grid& details = form().grd_road_detail;
  // Row 2 is 0001 중앙로 without township: give it one and new values.
  details.SetCell(2, dc::kTownship, "일광면");
  details.SetCell(2, dc::kBuildingNumber, "99");
  details.SetCell(2, dc::kDetailAddress, "바뀐상가");
  details.SetCell(2, dc::kGroupCode, "0");
  form().btn_road_detail_saveClick();
  EXPECT_EQ(Stored("A0001"), (Rows{{"0001", "일광면", "중앙로", "99", "바뀐상가", "0"},
                                   {"0002", "기장읍", "차성로", "5", "기장빌라", ""}}));
}

TEST_F(RoadZonesTest, RowsLackingRoadNameOrBuildingNumberAreSkippedAndTheMessageStillShows) {
  ClickZone("A0002");
  TypeRow("중앙로", "", "번호없음", "");
  TypeRow("", "12", "도로없음", "");
  form().btn_road_detail_saveClick();
  EXPECT_EQ(Stored("A0002").size(), 1u);
  EXPECT_EQ(ui().MessageTexts(), (std::vector<std::string>{"수정완료되었습니다."}));
}

TEST_F(RoadZonesTest, WithNoRowToSaveTheMessageStillShows) {
  ClickZone("A0002");
  // Clearing the screen is not a deletion: the save finds no rows and the stored detail remains.
  ClearGrid(form().grd_road_detail);
  form().btn_road_detail_saveClick();
  EXPECT_EQ(ui().MessageTexts(), (std::vector<std::string>{"수정완료되었습니다."}));
  EXPECT_EQ(Stored("A0002").size(), 1u);
}

TEST_F(RoadZonesTest, RowsWithoutAZoneAreNotSavedAndNothingIsSaidToBeDone) {
  // No zone listed, none on screen: the typed rows have no zone to go to.
  ClearGrid(form().grd_road_master);
  ClearGrid(form().grd_road_detail);
  TypeRow("새길", "7", "갈곳없음", "");
  // The whole table is compared, so a row written under an unexpected PART would show up too.
  const Rows before = Select("SELECT * FROM ROAD ORDER BY PART, CODE");
  form().btn_road_detail_saveClick();
  EXPECT_EQ(Select("SELECT * FROM ROAD ORDER BY PART, CODE"), before);
  EXPECT_TRUE(ui().messages.empty());
  // The loading display must be raised and taken down once even when nothing is stored.
  EXPECT_EQ(ui().loading_shows, 1);
  EXPECT_EQ(ui().loading_hides, 1);
  // The typed row stays on screen.
  EXPECT_EQ(form().grd_road_detail.Cell(1, dc::kDetailAddress), "갈곳없음");
}

TEST_F(RoadZonesTest, AnErrorThatEndsTheSaveEarlySkipsTheMessage) {
  ClickZone("A0002");
  // After the stored row comes one whose code no integer holds: the walk
  // stops there, what it wrote before stays.
  Grid& details = form().grd_road_detail;
  details.SetCell(1, dc::kDetailAddress, "먼저저장");
  TypeRow("중앙로", "12", "못감", "");
  // 99999999999 is beyond 2147483647, the largest 32-bit integer. Row 1 comes before it and is
  // already written by then, so its new address is expected to stay.
  details.SetCell(2, dc::kCode, "99999999999");
  form().btn_road_detail_saveClick();
  EXPECT_TRUE(ui().messages.empty());
  EXPECT_EQ(ui().loading_shows, 1);
  EXPECT_EQ(ui().loading_hides, 1);
  EXPECT_EQ(Stored("A0002"), (Rows{{"0001", "정관로", "", "1", "먼저저장", ""}}));
}

TEST_F(RoadZonesTest, SaveTakesItsZoneFromTheRowsNotTheMovedCursor) {
  ClickZone("A0001");
  // The cursor moves without a click, so the detail grid still shows A0001 while the zone grid
  // points at A0002.
  form().grd_road_master.SetCurrentRow(ZoneRow("A0002"));           // cursor moved by keyboard
  form().grd_road_detail.SetCell(2, dc::kDetailAddress, "제자리");  // 0001 of A0001
  form().btn_road_detail_saveClick();
  EXPECT_EQ(Select("SELECT PART FROM ROAD WHERE BIGO = '제자리'"), (Rows{{"ROA0001"}}));
  EXPECT_EQ(Stored("A0002")[0][4], "정관아파트");
}

TEST_F(RoadZonesTest, TypedRowsOfAnEmptyGridGoToTheZoneGridsCurrentRow) {
  // No zone was clicked, so no detail row carries a part, and the zone grid's current row is the
  // one source left for it.
  form().grd_road_master.SetCurrentRow(ZoneRow("A0002"));
  TypeRow("새길", "7", "처음", "");
  form().btn_road_detail_saveClick();
  EXPECT_EQ(Select("SELECT PART, CODE FROM ROAD WHERE BIGO = '처음'"), (Rows{{"ROA0002", "0003"}}));
}

TEST_F(RoadZonesTest, ZoneDeletionRemovesTheZoneAndItsDetailsOnly) {
  // Only the tick selects the zone; it was never clicked. With no scripted answer the deletion
  // goes ahead.
  form().grd_road_master.SetCheck(ZoneRow("A0001"), CheckState::Ticked);
  form().btn_road_master_delClick();
  EXPECT_EQ(Select("SELECT PART, CODE FROM ROAD ORDER BY PART, CODE"),
            (Rows{{"ROA0002", "0001"}, {"ROAD", "A0002"}}));
  EXPECT_EQ(GridRows(form().grd_road_master, {mc::kCode}), (Rows{{"A0002"}}));
}

TEST_F(RoadZonesTest, DetailDeletionOfTwoTickedRowsAndCancel) {
  ClickZone("A0001");
  form().grd_road_detail.SetCheck(1, CheckState::Ticked);
  form().grd_road_detail.SetCheck(2, CheckState::Ticked);
  // One scripted answer, used up by the first press. The second press finds none and proceeds,
  // with the ticks still set from before.
  ui().answers = {MsgButton::Cancel};
  form().btn_road_detail_delClick();
  EXPECT_EQ(Stored("A0001").size(), 2u);
  form().btn_road_detail_delClick();
  EXPECT_EQ(Stored("A0001"), Rows{});
  EXPECT_EQ(Stored("A0002").size(), 1u);
  // Two questions; what the download of the emptied zone shows is its own.
  ASSERT_GE(ui().messages.size(), 2u);
  EXPECT_EQ(ui().messages[1].text, "상세주소 2건을 삭제합니다.\n삭제하시겠습니까?");
  EXPECT_EQ(ui().destructive_texts.size(), 2u);
  // The zone has no local rows now: nothing local is shown.
  EXPECT_NE(form().grd_road_detail.Cell(1, dc::kPart), "ROA0001");
}

}  // namespace
}  // namespace kelvane::test
