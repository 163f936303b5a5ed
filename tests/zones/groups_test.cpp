/*
 * Checks how the group lists of the two address systems are loaded, seeded, numbered, saved and
 * deleted. The lists share one table, where PART tells the systems apart and the same code may
 * occur once in each. A test usually stores rows, loads them into a grid, edits cells there and
 * calls a button handler; it then compares the table, the reloaded grid and sometimes the file on
 * disk. The load has to come before the edits, since it replaces what the grid shows. Deletion
 * reaches further, as detail rows that hold the group's code are set back to no group.
 */
#include "zones_fixture.h"

namespace kelvane::test {
namespace {

using GroupsTest = ZonesTest;

TEST_F(GroupsTest, LoadShowsGroupsOfItsSystemSortedByNameWithUntickedBoxes) {
  AddGroup("JUSO", "2", "모텔/호텔");
  AddGroup("JUSO", "1", "아파트 ");
  AddGroup("ROAD", "1", "상가");
  form().LoadGroup1();
  form().LoadGroup2();
  // Rows read name, then code. The name stored with a trailing blank is shown without it, and the
  // ROAD group with the same code 1 stays out of this list.
  EXPECT_EQ(GridRows(form().grd_group1, {1, 2}), (Rows{{"모텔/호텔", "2"}, {"아파트", "1"}}));
  EXPECT_EQ(GridRows(form().grd_group2, {1, 2}), (Rows{{"상가", "1"}}));
  for (int row : {1, 2}) EXPECT_EQ(form().grd_group1.Check(row), CheckState::Unticked);
}

TEST_F(GroupsTest, LoadOfAnEmptyListLeavesOneBlankRowWithoutCheckBox) {
  // Three data rows with an old text stand in the grid first, so the load has to shrink it as well
  // as clear it.
  form().grd_group2.SetRowCount(4);
  form().grd_group2.SetCell(2, 1, "stale");
  form().LoadGroup2();
  EXPECT_TRUE(IsEmptied(form().grd_group2));
}

TEST_F(GroupsTest, SeedingFillsTheEightDefaultsOnceAndOnlyForLotNumbers) {
  // Seeding goes by what the grid shows, not by the table, so the list is loaded first. The
  // failing seed further down relies on the same rule.
  form().LoadGroup1();
  form().SeedDefaultGroups();
  const Rows expected_sorted = {{"관공서/은행", "4"}, {"교회/성당/종교", "6"},
                                {"모텔/호텔", "2"},   {"병원/상가/공공업소", "8"},
                                {"빌딩", "3"},        {"빌라/주택/오피스텔", "5"},
                                {"아파트", "1"},      {"학교/학원/유치원", "7"}};
  EXPECT_EQ(GridRows(form().grd_group1, {1, 2}), expected_sorted);
  EXPECT_TRUE(IsEmptied(form().grd_group2));
  // A second run finds the list filled and adds nothing.
  form().SeedDefaultGroups();
  // This count has no PART condition, so 8 also proves that no ROAD group was added.
  EXPECT_EQ(Select("SELECT COUNT(*) FROM \"GROUP\"")[0][0], "8");
  EXPECT_EQ(SelectFromFile("GROUP.bin", "SELECT COUNT(*) FROM \"GROUP\" WHERE PART = 'JUSO'"),
            (Rows{{"8"}}));
}

TEST_F(GroupsTest, SeedingThatFailsIsLoggedUnderItsTagAloneAndReloads) {
  AddGroup("JUSO", "3", "빌딩");  // clashes with the seed's code 3, but is not on screen
  form().SeedDefaultGroups();
  // The batch runs all or none, and the list is reloaded all the same.
  EXPECT_EQ(GridRows(form().grd_group1, {1, 2}), (Rows{{"빌딩", "3"}}));
  // The tag stands directly before the statement in the log, which tells a reader which operation
  // failed.
  const std::string log = Log();
  EXPECT_NE(log.find("Group1:INSERT INTO \"GROUP\""), std::string::npos) << log;
}

// New groups are numbered from the greatest code taken as a number.
struct NumberingCase {
  std::vector<std::string> stored_codes;
  std::vector<std::string> typed_names;
  // Runs parallel to typed_names: the name at index i must be stored with the code at index i.
  std::vector<std::string> expected_new_codes;
};

class GroupNumberingTest : public GroupsTest,
                           public ::testing::WithParamInterface<NumberingCase> {};

TEST_P(GroupNumberingTest, NewRowsGetTheNextNumbersInGridOrder) {
  const NumberingCase& c = GetParam();
  for (const std::string& code : c.stored_codes) AddGroup("JUSO", code, "그룹" + code);
  form().LoadGroup1();
  Grid& grid = form().grd_group1;
  for (const std::string& name : c.typed_names) {
    // DataRowsEnd is one past the last row, so the insertion appends and the new row is then at
    // DataRowsEnd - 1. With an empty table the grid still has its blank row 1; the typed row
    // becomes row 2 and the save passes over the blank one.
    grid.InsertRow(grid.DataRowsEnd());
    grid.SetCell(grid.DataRowsEnd() - 1, 1, name);
  }
  form().btn_group1_saveClick();
  // The stored names begin with 그룹, so the pattern finds just the typed ones. Without the cast,
  // code "10" would sort before "9" and the comparison by index would fail.
  Rows added = Select(
      "SELECT NAME, CODE FROM \"GROUP\" WHERE PART = 'JUSO' AND NAME LIKE '새%' "
      "ORDER BY CAST(CODE AS INTEGER)");
  ASSERT_EQ(added.size(), c.expected_new_codes.size());
  for (std::size_t i = 0; i < added.size(); ++i) {
    EXPECT_EQ(added[i][0], c.typed_names[i]);
    EXPECT_EQ(added[i][1], c.expected_new_codes[i]);
  }
  // The reload shows every group with its code.
  EXPECT_EQ(grid.DataRowCount(), static_cast<int>(c.stored_codes.size() + added.size()));
  // A row with an empty code would be one that was typed but never came back from the table.
  for (int row = 1; row < grid.DataRowsEnd(); ++row) EXPECT_FALSE(grid.Cell(row, 2).empty());
}

// In the second case the greatest code is 10, so the new group gets 11; compared as text, "2"
// would win and give 3. An empty list starts at 1.
INSTANTIATE_TEST_SUITE_P(Cases, GroupNumberingTest,
                         ::testing::Values(NumberingCase{{"1", "2", "3", "4", "5", "6", "7", "8"},
                                                         {"새그룹가", "새그룹나"},
                                                         {"9", "10"}},
                                           NumberingCase{{"2", "10"}, {"새그룹"}, {"11"}},
                                           NumberingCase{{}, {"새그룹"}, {"1"}}));

TEST_F(GroupsTest, SaveRenamesByCodeSkipsEmptyNamesAndKeepsTheOtherSystem) {
  AddGroup("JUSO", "1", "아파트");
  AddGroup("JUSO", "2", "빌딩");
  AddGroup("ROAD", "1", "아파트");
  form().LoadGroup1();
  Grid& grid = form().grd_group1;
  // Rows by name: 빌딩 (2), 아파트 (1).
  grid.SetCell(1, 1, "");              // a cleared name keeps the stored one
  grid.SetCell(2, 1, " 대단지 ");      // renamed, trimmed
  grid.InsertRow(grid.DataRowsEnd());  // a typed row left empty is ignored
  form().btn_group1_saveClick();
  EXPECT_EQ(StoredGroups("JUSO"), (Rows{{"1", "대단지"}, {"2", "빌딩"}}));
  // The ROAD group has the same code 1 and the same old name, so an update by code alone would
  // have renamed it too.
  EXPECT_EQ(StoredGroups("ROAD"), (Rows{{"1", "아파트"}}));
  // The reload sorts by the new name, which moves 대단지 to the top, and brings back the name that
  // was cleared on screen.
  EXPECT_EQ(GridRows(grid, {1, 2}), (Rows{{"대단지", "1"}, {"빌딩", "2"}}));
  EXPECT_TRUE(ui().messages.empty());
}

TEST_F(GroupsTest, RoadGroupSaveNumbersItsOwnList) {
  // If the codes of both systems were counted together, the new road group would get 13; its own
  // greatest code is 3, so it gets 4.
  AddGroup("JUSO", "12", "많다");
  AddGroup("ROAD", "3", "상가");
  form().LoadGroup2();
  Grid& grid = form().grd_group2;
  grid.InsertRow(1);
  grid.SetCell(1, 1, "새상가");
  form().btn_group2_saveClick();
  EXPECT_EQ(StoredGroups("ROAD"), (Rows{{"3", "상가"}, {"4", "새상가"}}));
}

TEST_F(GroupsTest, ANameTooLongForItsFieldIsRefusedAndLoggedTheOthersAreStored) {
  form().LoadGroup1();
  Grid& grid = form().grd_group1;
  grid.SetCell(1, 1, "이름이너무길어서들어가지않는그룹");  // 32 CP949 bytes, the field holds 20
  grid.InsertRow(2);
  grid.SetCell(2, 1, "짧은이름");
  form().btn_group1_saveClick();
  // The first new row used up number 1 although it was refused.
  EXPECT_EQ(StoredGroups("JUSO"), (Rows{{"2", "짧은이름"}}));
  // Each insert stands alone here, unlike the seeding batch, so the refused one is logged and the
  // next row is still stored.
  EXPECT_NE(Log().find("InsertGroup1:INSERT INTO \"GROUP\""), std::string::npos);
}

// Lot-number detail rows holding group 3, a zone whose management code is 3,
// and a road-name detail holding road group 3.
class GroupDeleteTest : public GroupsTest {
 protected:
  void SetUp() override {
    AddGroup("JUSO", "3", "빌딩");
    AddGroup("JUSO", "4", "관공서/은행");
    AddGroup("ROAD", "3", "빌딩");
    // A zone keeps its management code in EXT1, the column in which a detail keeps its group code.
    // The deletion has to tell the two apart by PART.
    AddJibunZone("A0001", "역삼동", "", "3");
    AddJibunDetail("A0001", "0001", "강남빌딩", "1-1", "3");
    AddJibunDetail("A0001", "0002", "역삼아파트", "1-2", "4");
    // No zone A0002 is stored, yet this detail must be counted and released like the others.
    AddJibunDetail("A0002", "0001", "다른빌딩", "2-1", "3");
    AddRoadZone("A0001", "기장읍");
    AddRoadDetail("A0001", "0001", "중앙로", "", "12", "상가", "3");
    form().LoadGroup1();
    form().LoadGroup2();
    form().grd_group1.SetCurrentRow(2);  // 빌딩 (3), after 관공서/은행 (4)
    ASSERT_EQ(form().grd_group1.Cell(2, 2), "3");
  }
};

TEST_F(GroupDeleteTest, OkReleasesOnlyLotNumberDetailRowsAndDeletesTheGroup) {
  // No answer is queued, and the question then counts as confirmed. The delete handler takes the
  // grid's current row, set in SetUp.
  form().btn_group1_delClick();
  ASSERT_EQ(ui().messages.size(), 1u);
  EXPECT_EQ(ui().messages[0].caption, "삭제확인");
  // The two are detail 0001 of A0001 and detail 0001 of A0002. The zone row that also holds 3 is
  // not counted.
  EXPECT_EQ(ui().messages[0].text,
            "그룹 '빌딩'을(를) 삭제합니다. 이 그룹으로 지정된 상세주소 2건은 그룹이 해제됩니다."
            "\n삭제하시겠습니까?");
  EXPECT_EQ(ui().destructive_texts.size(), 1u);
  EXPECT_EQ(ui().messages[0].kind, MsgKind::Question);
  EXPECT_EQ(Select("SELECT PART, CODE, EXT1 FROM JIBUN ORDER BY PART, CODE"),
            (Rows{{"JUA0001", "0001", "0"},
                  {"JUA0001", "0002", "4"},
                  {"JUA0002", "0001", "0"},
                  {"JUSO", "A0001", "3"}}));
  EXPECT_EQ(Select("SELECT EXT1 FROM ROAD WHERE PART = 'ROA0001'"), (Rows{{"3"}}));
  EXPECT_EQ(StoredGroups("JUSO"), (Rows{{"4", "관공서/은행"}}));
  EXPECT_EQ(StoredGroups("ROAD"), (Rows{{"3", "빌딩"}}));
  EXPECT_EQ(GridRows(form().grd_group1, {1, 2}), (Rows{{"관공서/은행", "4"}}));
  // On disk for any other reader.
  EXPECT_EQ(SelectFromFile("GROUP.bin", "SELECT CODE FROM \"GROUP\" WHERE PART = 'JUSO'"),
            (Rows{{"4"}}));
  EXPECT_EQ(SelectFromFile("JIBUN.bin", "SELECT EXT1 FROM JIBUN WHERE PART = 'JUA0002'"),
            (Rows{{"0"}}));
}

TEST_F(GroupDeleteTest, RoadGroupDeletionReleasesOnlyRoadDetailRows) {
  form().grd_group2.SetCurrentRow(1);
  form().btn_group2_delClick();
  EXPECT_EQ(Select("SELECT EXT1 FROM ROAD WHERE PART = 'ROA0001'"), (Rows{{"0"}}));
  // All three lot-number rows with a 3 are still there: two details and the zone with its
  // management code.
  EXPECT_EQ(Select("SELECT COUNT(*) FROM JIBUN WHERE EXT1 = '3'")[0][0], "3");
  EXPECT_EQ(StoredGroups("ROAD"), Rows{});
  EXPECT_EQ(StoredGroups("JUSO").size(), 2u);
}

TEST_F(GroupDeleteTest, CancelLeavesGroupsAndDetailsUnchanged) {
  ui().answers.push_back(MsgButton::Cancel);
  // Whole rows are compared, so a change in a column the test does not name would show as well.
  const Rows jibun_before = Select("SELECT * FROM JIBUN ORDER BY PART, CODE");
  form().btn_group1_delClick();
  EXPECT_EQ(ui().messages.size(), 1u);
  EXPECT_EQ(Select("SELECT * FROM JIBUN ORDER BY PART, CODE"), jibun_before);
  EXPECT_EQ(StoredGroups("JUSO").size(), 2u);
  EXPECT_EQ(form().grd_group1.DataRowCount(), 2);
}

TEST_F(GroupDeleteTest, AnUnsavedRowIsRemovedWithoutQuestionOrTableChange) {
  Grid& grid = form().grd_group1;
  // An inserted row has no code, and that marks it as not stored: there is nothing to delete in
  // the table and no reason to ask.
  grid.InsertRow(1);
  grid.SetCell(1, 1, "입력중");
  grid.SetCurrentRow(1);
  form().btn_group1_delClick();
  EXPECT_TRUE(ui().messages.empty());
  EXPECT_EQ(GridRows(grid, {1, 2}), (Rows{{"관공서/은행", "4"}, {"빌딩", "3"}}));
  EXPECT_EQ(StoredGroups("JUSO").size(), 2u);
}

TEST_F(GroupDeleteTest, ACodeThatIsNoNumberEndsTheDeletionAndTheListIsReloaded) {
  // A code beyond what TextToInt reads (a copy fetched from elsewhere); the
  // name changed on screen shows whether the list came back from the table.
  AddGroup("JUSO", "99999999999", "큰번호");
  form().LoadGroup1();
  Grid& grid = form().grd_group1;
  // Stays -1 if the code is not listed, and the assertion below stops the test before it is used
  // as a row index.
  int row = -1;
  for (int r = grid.FirstDataRow(); r < grid.DataRowsEnd(); ++r) {
    if (grid.Cell(r, 2) == "99999999999") row = r;
  }
  ASSERT_GT(row, 0);
  grid.SetCell(row, 1, "화면에서만");
  grid.InsertRow(grid.DataRowsEnd());  // a typed row, which the reload drops
  grid.SetCurrentRow(row);
  const Rows jibun_before = Select("SELECT * FROM JIBUN ORDER BY PART, CODE");
  form().btn_group1_delClick();
  // The code is read before the question is put, so a code that cannot be read ends the deletion
  // without a message.
  EXPECT_TRUE(ui().messages.empty());
  EXPECT_EQ(Select("SELECT * FROM JIBUN ORDER BY PART, CODE"), jibun_before);
  EXPECT_EQ(StoredGroups("JUSO").size(), 3u);
  EXPECT_EQ(GridRows(grid, {1, 2}),
            (Rows{{"관공서/은행", "4"}, {"빌딩", "3"}, {"큰번호", "99999999999"}}));
  // The road-name list alike.
  AddGroup("ROAD", "88888888888", "큰길");
  form().LoadGroup2();
  // The changed name is in row 1 and the unreadable code in row 2, so the old name in row 1 can
  // only come from a reload of the whole list.
  form().grd_group2.SetCell(1, 1, "화면에서만");
  form().grd_group2.SetCurrentRow(2);
  ASSERT_EQ(form().grd_group2.Cell(2, 2), "88888888888");
  form().btn_group2_delClick();
  EXPECT_TRUE(ui().messages.empty());
  EXPECT_EQ(GridRows(form().grd_group2, {1, 2}), (Rows{{"빌딩", "3"}, {"큰길", "88888888888"}}));
}

TEST_F(GroupsTest, DoubleClickDropsTypedRowsAndUnsavedNames) {
  AddGroup("JUSO", "1", "아파트");
  form().LoadGroup1();
  form().grd_group1.InsertRow(1);
  form().grd_group1.SetCell(1, 1, "입력중");
  form().grd_group1.SetCell(2, 1, "바뀐이름");
  form().grd_group1DblClick();
  // Both edits are gone because a double click reads the list from the table again and saves
  // nothing first.
  EXPECT_EQ(GridRows(form().grd_group1, {1, 2}), (Rows{{"아파트", "1"}}));
}

}  // namespace
}  // namespace kelvane::test
