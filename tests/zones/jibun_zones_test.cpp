/*
 * Runs the lot-number zones and their details through listing, clicking, saving and deleting, and
 * checks grids, table and file after each step. Zones and details share the table JIBUN: a zone
 * has PART JUSO and its code in CODE, a detail has JU plus the zone code as PART and its own
 * number in CODE. A click on a zone fills the detail grid and leaves the zone code in that grid's
 * hint, which a later save may need to find its zone. The last tests cover the numbering
 * functions, an error in the middle of a save and the lock held during an exchange.
 */
#include <functional>

#include "zones/codes.h"
#include "zones_fixture.h"

namespace kelvane::test {
namespace {

namespace mc = jibun_master_col;
namespace dc = jibun_detail_col;

// Two zones, the first with three details in two groups, the second with one.
class JibunZonesTest : public ZonesTest {
 protected:
  void SetUp() override {
    // Nothing answers on this port: a download, once there is one, fails fast.
    form().DbServer = "127.0.0.1:9";
    AddGroup("JUSO", "1", "아파트");
    AddGroup("JUSO", "3", "빌딩");
    // Zones and details are added out of order, so the order the grids show has to come from the
    // load.
    AddJibunZone("A0002", "삼성동", "", "77");
    AddJibunZone("A0001", "역삼동", "", "3");
    AddJibunDetail("A0001", "0003", "역삼빌딩", "3-1", "3");
    AddJibunDetail("A0001", "0001", "래미안", "1-1", "1");
    AddJibunDetail("A0001", "0002", "개나리", "2-1", "");
    AddJibunDetail("A0002", "0001", "삼성아파트", "9-9", "1");
    // The detail grid takes its group names from the group grid, so the groups must be loaded
    // before a zone is clicked.
    form().LoadGroup1();
    form().LoadJibunMaster();
  }
  // The grid row of a zone code.
  int ZoneRow(const std::string& code) {
    const Grid& grid = form().grd_jibun_master;
    for (int row = 1; row < grid.DataRowsEnd(); ++row) {
      if (grid.Cell(row, mc::kCode) == code) return row;
    }
    // Records a failure but does not stop the caller, which goes on with row -1.
    ADD_FAILURE() << "no zone " << code;
    return -1;
  }
  // Looks the row up anew for each click, because a reload or an added zone can move it.
  void ClickZone(const std::string& code) {
    form().grd_jibun_masterClickCell(ZoneRow(code), mc::kAddress);
  }
  // Reads the table and not the grid, so edits that were not saved do not appear here.
  Rows Details(const std::string& zone) {
    return Select("SELECT CODE, BIGO, RI, EXT1 FROM JIBUN WHERE PART = ? ORDER BY CODE",
                  {"JU" + zone});
  }
};

TEST_F(JibunZonesTest, ZoneListShowsEveryFieldInPlaceOrderAndEmptiesTheDetails) {
  Grid& grid = form().grd_jibun_master;
  ASSERT_EQ(grid.DataRowCount(), 2);
  // Ordered by SIDO, GUGUN, DONG: 삼성동 before 역삼동.
  EXPECT_EQ(
      GridRows(grid, {mc::kAddress, mc::kCode, mc::kManagement, mc::kSido, mc::kGugun, mc::kDong,
                      mc::kRi}),
      (Rows{{"서울특별시 강남구 삼성동", "A0002", "77", "서울특별시", "강남구", "삼성동", ""},
            {"서울특별시 강남구 역삼동", "A0001", "3", "서울특별시", "강남구", "역삼동", ""}}));
  EXPECT_EQ(grid.Check(1), CheckState::Unticked);
  EXPECT_EQ(grid.Check(2), CheckState::Unticked);
  ClickZone("A0001");
  EXPECT_GT(form().grd_jibun_detail.DataRowCount(), 1);
  form().grd_jibun_masterDblClick();
  EXPECT_TRUE(IsEmptied(form().grd_jibun_detail));
  EXPECT_EQ(grid.DataRowCount(), 2);
}

TEST_F(JibunZonesTest, ZoneClickShowsItsDetailsByNameWithGroupNamesAndRemembersTheZone) {
  ClickZone("A0001");
  const Grid& details = form().grd_jibun_detail;
  // Sorted by name, the codes come out as 0002, 0001, 0003. Later tests that address details by
  // row number depend on this order.
  EXPECT_EQ(GridRows(details, {dc::kGroupCode, dc::kGroupName, dc::kDetailAddress, dc::kLotNumber,
                               dc::kPart, dc::kCode}),
            (Rows{{"", "", "개나리", "2-1", "JUA0001", "0002"},
                  {"1", "아파트", "래미안", "1-1", "JUA0001", "0001"},
                  {"3", "빌딩", "역삼빌딩", "3-1", "JUA0001", "0003"}}));
  for (int row = 1; row <= 3; ++row) EXPECT_EQ(details.Check(row), CheckState::Unticked);
  EXPECT_EQ(details.Hint(), "A0001");
  EXPECT_EQ(form().grd_jibun_master.CurrentRow(), ZoneRow("A0001"));
}

TEST_F(JibunZonesTest, AnUnsavedGroupRowNamesNoDetailWithoutGroup) {
  form().grd_group1.InsertRow(1);
  form().grd_group1.SetCell(1, 1, "입력중");  // typed, no code yet
  ClickZone("A0001");
  // Row 1 is 개나리, which has no group. If its empty code were matched with the empty code of the
  // typed row, it would show 입력중.
  EXPECT_EQ(form().grd_jibun_detail.Cell(1, dc::kGroupName), "");
}

TEST_F(JibunZonesTest, ClicksThatNameNoZoneLoadNothing) {
  ClickZone("A0002");
  const Rows before = GridRows(form().grd_jibun_detail, {dc::kDetailAddress});
  // A click on the header must leave both the shown details and the remembered zone as they were.
  form().grd_jibun_masterClickCell(0, 1);  // header row
  EXPECT_EQ(GridRows(form().grd_jibun_detail, {dc::kDetailAddress}), before);
  EXPECT_EQ(form().grd_jibun_detail.Hint(), "A0002");
  // The blank row of an empty zone grid.
  Exec("DELETE FROM JIBUN");
  form().LoadJibunMaster();
  // Set again so that the last check starts from a known value, whatever the reload did to the
  // hint.
  form().grd_jibun_detail.SetHint("A0002");
  // Row 1 is a data row but its code cell is empty, so the row number alone does not prove that a
  // zone was clicked.
  form().grd_jibun_masterClickCell(1, 1);
  EXPECT_TRUE(IsEmptied(form().grd_jibun_detail));
  EXPECT_EQ(form().grd_jibun_detail.Hint(), "A0002");
}

TEST_F(JibunZonesTest, AZoneWithoutLocalDetailsShowsNothingLocal) {
  AddJibunZone("A0003", "대치동");
  AddJibunDetail("A0033", "0001", "엉뚱한구역", "1");  // JUA0033 is not JUA0003
  form().LoadJibunMaster();
  // The details of A0001 are shown first, so rows left behind by the second click would be
  // noticed.
  ClickZone("A0001");
  ClickZone("A0003");
  // Whatever the download brings, none of the local rows of other zones show.
  const Grid& details = form().grd_jibun_detail;
  for (int row = 1; row < details.DataRowsEnd(); ++row) {
    EXPECT_NE(details.Cell(row, dc::kPart), "JUA0001");
    EXPECT_NE(details.Cell(row, dc::kDetailAddress), "엉뚱한구역");
  }
  EXPECT_EQ(details.Hint(), "A0003");
}

TEST_F(JibunZonesTest, ZoneDeletionRemovesExactlyTheTickedZonesAndTheirDetails) {
  AddJibunZone("A0010", "논현동");
  AddJibunDetail("A0010", "0001", "논현빌딩", "10");
  // A00010 and A0010 have the same number but are different texts. Deleting A0010 must compare
  // PART as a whole text and leave this row alone.
  AddJibunDetail("A00010", "0001", "비슷한코드", "10");  // another zone's PART
  form().LoadJibunMaster();
  form().grd_jibun_master.SetCheck(ZoneRow("A0010"), CheckState::Ticked);
  form().grd_jibun_master.SetCheck(ZoneRow("A0002"), CheckState::Ticked);
  form().grd_jibun_master.SetCurrentRow(ZoneRow("A0001"));  // not ticked: stays
  form().btn_jibun_master_delClick();
  EXPECT_EQ(ui().LastMessage().caption, "삭제확인");
  EXPECT_EQ(Select("SELECT PART, CODE FROM JIBUN ORDER BY PART, CODE"), (Rows{{"JUA0001", "0001"},
                                                                              {"JUA0001", "0002"},
                                                                              {"JUA0001", "0003"},
                                                                              {"JUA00010", "0001"},
                                                                              {"JUSO", "A0001"}}));
  EXPECT_EQ(GridRows(form().grd_jibun_master, {mc::kCode}), (Rows{{"A0001"}}));
  // Five rows are left in the file: zone A0001, its three details and the detail of A00010.
  EXPECT_EQ(SelectFromFile("JIBUN.bin", "SELECT COUNT(*) FROM JIBUN"), (Rows{{"5"}}));
}

// Every deletion asks a question whose default is 취소 and which says how
// many rows it takes.
TEST_F(JibunZonesTest, DeletionQuestionsSayHowManyRowsGo) {
  struct Case {
    const char* name;
    // A std::function, because some of the lambdas capture the fixture to look up zone rows.
    std::function<void(Tmainf&)> act;
    const char* question;
  };
  const Case cases[] = {
      {"current zone",
       [this](Tmainf& f) {
         // This case has to run before the one that ticks zones: ticks take precedence over the
         // current row, and the loop does not clear them.
         f.grd_jibun_master.SetCurrentRow(ZoneRow("A0001"));
         f.btn_jibun_master_delClick();
       },
       "구역 1건과 그 상세주소 3건을 삭제합니다.\n삭제하시겠습니까?"},
      {"ticked zones",
       [this](Tmainf& f) {
         // Two zones with 3 and 1 details give the 4 in the question.
         f.grd_jibun_master.SetCheck(ZoneRow("A0001"), CheckState::Ticked);
         f.grd_jibun_master.SetCheck(ZoneRow("A0002"), CheckState::Ticked);
         f.btn_jibun_master_delClick();
       },
       "구역 2건과 그 상세주소 4건을 삭제합니다.\n삭제하시겠습니까?"},
      {"current detail",
       [this](Tmainf& f) {
         ClickZone("A0001");
         f.grd_jibun_detail.SetCurrentRow(2);
         f.btn_jibun_detail_delClick();
       },
       "상세주소 1건을 삭제합니다.\n삭제하시겠습니까?"},
      {"group",
       [](Tmainf& f) {
         // Group 1 is held by 래미안 in A0001 and 삼성아파트 in A0002, so the count covers the details of
         // both zones, not just those on screen.
         f.grd_group1.SetCurrentRow(2);  // 아파트 (1): rows by name 빌딩, 아파트
         f.btn_group1_delClick();
       },
       "그룹 '아파트'을(를) 삭제합니다. 이 그룹으로 지정된 상세주소 2건은 그룹이 해제됩니다.\n"
       "삭제하시겠습니까?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rows before = Select("SELECT * FROM JIBUN ORDER BY PART, CODE");
    ui().destructive_texts.clear();
    // Cancelling each question keeps the table the same for the next case, so the counts do not
    // depend on what ran before.
    ui().answers = {MsgButton::Cancel};
    c.act(form());
    EXPECT_EQ(ui().destructive_texts, std::vector<std::string>{c.question});
    EXPECT_EQ(Select("SELECT * FROM JIBUN ORDER BY PART, CODE"), before);
  }
}

TEST_F(JibunZonesTest, ZoneDeletionWithoutTicksTakesTheCurrentRowAndCancelTakesNothing) {
  form().grd_jibun_master.SetCurrentRow(ZoneRow("A0002"));
  // The answers are used up in order: the first click is cancelled, the second confirmed.
  ui().answers = {MsgButton::Cancel, MsgButton::Ok};
  form().btn_jibun_master_delClick();
  // Two zones and four details make 6. The confirmed deletion takes zone A0002 and its single
  // detail, which leaves 4.
  EXPECT_EQ(Select("SELECT COUNT(*) FROM JIBUN")[0][0], "6");
  form().btn_jibun_master_delClick();
  EXPECT_EQ(Select("SELECT COUNT(*) FROM JIBUN WHERE PART IN ('JUA0002') OR CODE = 'A0002'"),
            (Rows{{"0"}}));
  EXPECT_EQ(Select("SELECT COUNT(*) FROM JIBUN")[0][0], "4");
}

TEST_F(JibunZonesTest, DetailSaveUpdatesOnlyBigoRiAndExt1) {
  ClickZone("A0001");
  Grid& details = form().grd_jibun_detail;
  // Row 3 is 0003 역삼빌딩; give it group 1 by picking.
  form().grd_group1.SetCheck(2, CheckState::Ticked);  // 아파트 (1): rows by name 빌딩, 아파트
  ASSERT_EQ(form().grd_group1.Cell(2, 2), "1");
  // The row already has a group, so this click only removes it although another group is ticked.
  // It takes a second click to assign the ticked one.
  form().grd_jibun_detailClickCell(3, dc::kGroupName);  // takes group 3 away
  form().grd_jibun_detailClickCell(3, dc::kGroupName);  // gives group 1
  details.SetCell(3, dc::kDetailAddress, " 새이름 ");
  details.SetCell(3, dc::kLotNumber, "33-3");
  form().btn_jibun_detail_saveClick();
  // EXT2 and SIDO are not edited in the grid and must come back as they were stored.
  EXPECT_EQ(Select("SELECT PART, CODE, BIGO, RI, EXT1, EXT2, SIDO FROM JIBUN "
                   "WHERE PART = 'JUA0001' AND CODE = '0003'"),
            (Rows{{"JUA0001", "0003", "새이름", "33-3", "1", "keep", ""}}));
  EXPECT_EQ(Details("A0001").size(), 3u);
  // The loading panel is shown once for the whole save, not once per row, and hidden again.
  EXPECT_EQ(ui().loading_shows, 1);
  EXPECT_EQ(ui().loading_hides, 1);
  EXPECT_FALSE(form().pnl_loading_visible);
  EXPECT_TRUE(ui().messages.empty());
  EXPECT_EQ(SelectFromFile("JIBUN.bin",
                           "SELECT EXT1 FROM JIBUN WHERE PART = 'JUA0001' AND CODE = '0003'"),
            (Rows{{"1"}}));
}

// New rows (no detail code) are numbered greatest + 2, then one more each;
// the reload shows their codes, so a second save inserts nothing again.
TEST_F(JibunZonesTest, NewRowsTakeGreatestPlusTwoAndASecondSaveInsertsNothing) {
  // The gap between 0003 and 0007 is not filled; numbering goes on from 7, so the first new row
  // gets 9.
  AddJibunDetail("A0001", "0007", "칠번", "7");
  ClickZone("A0001");
  Grid& details = form().grd_jibun_detail;
  // The index of the first appended row. The three rows follow each other, so 신축나 is at first_new
  // + 2.
  const int first_new = details.DataRowsEnd();
  for (const char* name : {"신축가", "", "신축나"}) {
    details.InsertRow(details.DataRowsEnd());
    details.SetCell(details.DataRowsEnd() - 1, dc::kDetailAddress, name);
  }
  details.SetCell(first_new + 2, dc::kLotNumber, "");  // 신축나 with its name only
  form().btn_jibun_detail_saveClick();
  // Codes of four digits compare correctly as text. The skipped row used up no number, so 0010
  // follows 0009 directly.
  EXPECT_EQ(Select("SELECT CODE, BIGO FROM JIBUN WHERE PART = 'JUA0001' AND CODE > '0007' "
                   "ORDER BY CODE"),
            (Rows{{"0009", "신축가"}, {"0010", "신축나"}}));
  // The row with both address cells empty was skipped; the grid now holds the
  // table's rows with their codes.
  EXPECT_EQ(details.DataRowCount(), 6);
  for (int row = 1; row < details.DataRowsEnd(); ++row) {
    EXPECT_FALSE(details.Cell(row, dc::kCode).empty()) << row;
    EXPECT_EQ(details.Cell(row, dc::kPart), "JUA0001");
  }
  // If the grid kept its rows without codes after the first save, this one would insert them a
  // second time.
  form().btn_jibun_detail_saveClick();
  EXPECT_EQ(Details("A0001").size(), 6u);
}

TEST_F(JibunZonesTest, ARowWithBothAddressCellsEmptyIsNeitherUpdatedNorInserted) {
  ClickZone("A0001");
  Grid& details = form().grd_jibun_detail;
  // 0001 래미안 is row 2; its group changes but its address cells are empty.
  details.SetCell(2, dc::kDetailAddress, "");
  // A single blank counts as empty, so the cells are trimmed before the row is judged.
  details.SetCell(2, dc::kLotNumber, " ");
  details.SetCell(2, dc::kGroupCode, "3");
  form().btn_jibun_detail_saveClick();
  // The changed group is not stored either: the row is skipped as a whole, not cell by cell.
  EXPECT_EQ(Select("SELECT BIGO, RI, EXT1 FROM JIBUN WHERE PART = 'JUA0001' AND CODE = '0001'"),
            (Rows{{"래미안", "1-1", "1"}}));
  EXPECT_EQ(Details("A0001").size(), 3u);
}

// The zone of a save: the rows' own zone, else the last clicked zone, else
// the zone grid's current row.
TEST_F(JibunZonesTest, SaveFindsItsZoneFromRowsThenTheClickThenTheZoneGrid) {
  Grid& details = form().grd_jibun_detail;
  auto type_row = [&](const std::string& name) {
    // Clearing leaves one blank row, which removes the PART cells that would otherwise name the
    // zone.
    ClearGrid(details);
    details.SetCell(1, dc::kDetailAddress, name);
  };
  ClickZone("A0001");
  // The zone grid's current row now differs from the clicked zone, so the result shows which of
  // the two the save prefers.
  form().grd_jibun_master.SetCurrentRow(ZoneRow("A0002"));
  type_row("클릭한구역");  // no PART in the rows: the clicked zone
  form().btn_jibun_detail_saveClick();
  EXPECT_EQ(Select("SELECT PART FROM JIBUN WHERE BIGO = '클릭한구역'"), (Rows{{"JUA0001"}}));
  // With the hint empty too, only the current row of the zone grid, A0002, is left to name the
  // zone.
  details.SetHint("");
  type_row("현재행구역");  // neither: the zone grid's current row
  form().btn_jibun_detail_saveClick();
  EXPECT_EQ(Select("SELECT PART FROM JIBUN WHERE BIGO = '현재행구역'"), (Rows{{"JUA0002"}}));
}

TEST_F(JibunZonesTest, DetailDeletionTakesTickedRowsElseTheCurrentRowAndReloads) {
  ClickZone("A0001");
  Grid& details = form().grd_jibun_detail;
  details.SetCheck(1, CheckState::Ticked);  // 0002 개나리
  details.SetCheck(3, CheckState::Ticked);  // 0003 역삼빌딩
  details.SetCurrentRow(2);                 // 0001 래미안, not ticked: stays
  form().btn_jibun_detail_delClick();
  EXPECT_EQ(ui().LastMessage().text, "상세주소 2건을 삭제합니다.\n삭제하시겠습니까?");
  EXPECT_EQ(ui().destructive_texts.size(), 1u);
  EXPECT_EQ(Details("A0001"), (Rows{{"0001", "래미안", "1-1", "1"}}));
  EXPECT_EQ(Details("A0002").size(), 1u);
  // The grid matches the table again, with the one row that was not ticked.
  EXPECT_EQ(GridRows(details, {dc::kCode}), (Rows{{"0001"}}));
  // No tick: the current row goes.
  details.SetCurrentRow(1);
  // The one queued answer cancels the first click. The second click finds no answer waiting and
  // goes through as confirmed.
  ui().answers = {MsgButton::Cancel};
  form().btn_jibun_detail_delClick();
  EXPECT_EQ(Details("A0001").size(), 1u);
  form().btn_jibun_detail_delClick();
  EXPECT_EQ(Details("A0001"), Rows{});
}

TEST_F(JibunZonesTest, DetailDeletionOnAnEmptyGridAsksAndChangesNothing) {
  const Rows before = Select("SELECT * FROM JIBUN ORDER BY PART, CODE");
  form().btn_jibun_detail_delClick();
  // The question comes up even when there is nothing to delete, and confirming it must not change
  // the table.
  EXPECT_EQ(ui().messages.size(), 1u);
  EXPECT_EQ(Select("SELECT * FROM JIBUN ORDER BY PART, CODE"), before);
  EXPECT_TRUE(IsEmptied(form().grd_jibun_detail));
}

TEST_F(JibunZonesTest, TheTenThousandthDetailCodeFollows9999) {
  // The detail 0100 added next has a lower number but a later insertion, so taking the last row
  // added for the greatest would go wrong.
  AddJibunDetail("A0002", "9999", "구구구구", "9");
  AddJibunDetail("A0002", "0100", "백", "1");
  ClickZone("A0002");
  Grid& details = form().grd_jibun_detail;
  details.InsertRow(details.DataRowsEnd());
  details.SetCell(details.DataRowsEnd() - 1, dc::kDetailAddress, "만번째");
  form().btn_jibun_detail_saveClick();
  // The greatest as a number is 9999, so with the "+2" rule the row gets 10001.
  EXPECT_EQ(Select("SELECT CODE FROM JIBUN WHERE BIGO = '만번째'"), (Rows{{"10001"}}));
  // And 10001 is the greatest now, not 9999 as text would say.
  details.InsertRow(details.DataRowsEnd());
  details.SetCell(details.DataRowsEnd() - 1, dc::kDetailAddress, "그다음");
  // Compared as text, 9999 would be the greatest once more and this row would get 10001, a code
  // already taken.
  form().btn_jibun_detail_saveClick();
  EXPECT_EQ(Select("SELECT CODE FROM JIBUN WHERE BIGO = '그다음'"), (Rows{{"10003"}}));
}

TEST_F(JibunZonesTest, TheTenThousandthZoneWorksLikeAnyOther) {
  AddJibunZone("A10000", "만번동");
  AddJibunDetail("A10000", "0001", "만번째구역", "1");
  form().LoadJibunMaster();
  ClickZone("A10000");
  Grid& details = form().grd_jibun_detail;
  // The zone code has five digits, so PART must not be cut to the length it has for A0001.
  ASSERT_EQ(details.Cell(1, dc::kPart), "JUA10000");
  details.InsertRow(1);  // a row without PART above the zone's rows
  details.SetCell(1, dc::kDetailAddress, "새로");
  form().grd_jibun_master.SetCurrentRow(ZoneRow("A0001"));  // cursor moved away
  form().btn_jibun_detail_saveClick();
  // The greatest detail number of this zone is 1, so the new row gets 1 + 2 = 3, written as 0003.
  EXPECT_EQ(Select("SELECT PART, CODE FROM JIBUN WHERE BIGO = '새로'"),
            (Rows{{"JUA10000", "0003"}}));
}

// The width of four is a minimum: 7 is padded to 0007, while 10000 keeps its five digits.
TEST(ZoneCodesTest, CodesHaveAtLeastFourDigits) {
  EXPECT_EQ(ZoneCode(1), "A0001");
  EXPECT_EQ(ZoneCode(9999), "A9999");
  EXPECT_EQ(ZoneCode(10000), "A10000");
  EXPECT_EQ(DetailCode(7), "0007");
  EXPECT_EQ(DetailCode(10000), "10000");
  EXPECT_TRUE(IsZoneCode("A0001"));
  EXPECT_TRUE(IsZoneCode("A10000"));
  // These fail for being empty, having no digits, having only three, a wrong letter, a letter
  // among the digits and a lower-case a.
  for (const char* bad : {"", "A", "A001", "B0001", "A00x1", "a0001"}) {
    EXPECT_FALSE(IsZoneCode(bad)) << bad;
  }
  EXPECT_EQ(NumberFromField(""), 0);
  EXPECT_EQ(NumberFromField("12"), 12);
  // Negative numbers and texts read as 0, the same as an empty field, so one bad field does not
  // end the operation.
  EXPECT_EQ(NumberFromField("-3"), 0);
  EXPECT_EQ(NumberFromField("x"), 0);
}

TEST_F(JibunZonesTest, TheGreatestZoneNumberIsTakenAsANumber) {
  // The fixture's zones are A0001 and A0002.
  EXPECT_EQ(GreatestZoneNumber(dm(), "JIBUN", "JUSO", "Test: "), 2);
  AddJibunZone("A9999", "구구동");
  AddJibunZone("A10000", "만동");
  // As text, A9999 would sort after A10000, and the next zone would get the code A10000 again.
  EXPECT_EQ(GreatestZoneNumber(dm(), "JIBUN", "JUSO", "Test: "), 10000);
  EXPECT_EQ(ZoneCode(GreatestZoneNumber(dm(), "JIBUN", "JUSO", "Test: ") + 1), "A10001");
  // Without any zone the result is 0, so adding one gives the first code, A0001.
  EXPECT_EQ(GreatestZoneNumber(dm(), "ROAD", "ROAD", "Test: "), 0);
  EXPECT_EQ(GreatestDetailNumber(dm(), "JIBUN", "JUA0001", "Test: "), 3);
}

TEST_F(JibunZonesTest, AnErrorEndsTheSaveKeepsWhatRanBeforeAndHidesThePanel) {
  ClickZone("A0001");
  Grid& details = form().grd_jibun_detail;
  details.SetCell(1, dc::kDetailAddress, "먼저바뀜");  // 0002
  // Rows are saved from the top down, so the unreadable code in row 2 stops the save after row 1
  // is written and before row 3 is reached.
  details.SetCell(2, dc::kCode, "99999999999");        // no such number
  details.SetCell(3, dc::kDetailAddress, "나중");      // 0003, after the error
  form().btn_jibun_detail_saveClick();
  // Row 1 keeps its new name because the rows are not saved as one unit; nothing is rolled back.
  EXPECT_EQ(Details("A0001"), (Rows{{"0001", "래미안", "1-1", "1"},
                                    {"0002", "먼저바뀜", "2-1", ""},
                                    {"0003", "역삼빌딩", "3-1", "3"}}));
  EXPECT_EQ(ui().loading_shows, 1);
  // The panel must be hidden on the way out of an error too, or it would stay over the form.
  EXPECT_EQ(ui().loading_hides, 1);
  EXPECT_TRUE(ui().messages.empty());
}

// While an exchange runs, no click starts another operation.
TEST_F(JibunZonesTest, HandlersDoNothingWhileAnExchangeRuns) {
  ClickZone("A0001");
  const Rows before = Select("SELECT * FROM JIBUN ORDER BY PART, CODE");
  const Rows shown = GridRows(form().grd_jibun_detail, {dc::kCode});
  {
    // Holds the form busy until the end of this block. The checks come after it, once the lock is
    // released.
    Tmainf::ExchangeScope exchange(form());
    // Without the lock the handlers would run as usual and the test would prove nothing, so it
    // stops here.
    ASSERT_TRUE(exchange.acquired());
    // Gives the deletion a row to work on, so that the lock and not an empty selection is what
    // keeps the table unchanged.
    form().grd_jibun_detail.SetCheck(1, CheckState::Ticked);
    form().btn_jibun_detail_delClick();
    form().btn_jibun_master_delClick();
    form().btn_jibun_detail_saveClick();
    form().btn_group1_delClick();
    form().btn_excel_jibunClick();
    form().grd_jibun_masterClickCell(ZoneRow("A0002"), 1);
    // A double click would normally empty the detail grid, which the last comparison would show.
    form().grd_jibun_masterDblClick();
  }
  EXPECT_TRUE(ui().messages.empty());
  // The Excel click must stop before it proposes a file path.
  EXPECT_TRUE(ui().proposed_paths.empty());
  EXPECT_EQ(ui().loading_shows, 0);
  EXPECT_EQ(Select("SELECT * FROM JIBUN ORDER BY PART, CODE"), before);
  EXPECT_EQ(GridRows(form().grd_jibun_detail, {dc::kCode}), shown);
}

}  // namespace
}  // namespace kelvane::test
