/*
 * Calls the form's click handlers directly and checks what they leave in the grids. The tests
 * cover the tick-all boxes, the picking of a group for a detail row and the single tick a group
 * grid may hold. Rows, ticks and box states are put in place first, because the handlers find them
 * on the form and get at most a cell position and a new state as arguments. Where both address
 * systems have a handler of the same kind, a case table pairs grids with member function pointers,
 * and one body runs the same steps for each.
 */
#include "zones_fixture.h"

namespace kelvane::test {
namespace {

using GridInteractionsTest = ZonesTest;

// A grid with `rows` data rows, each with a text in column 3 (if it has one)
// and an unticked check box.
void Fill(Grid& grid, int rows) {
  // Row 0 is the header, so three data rows need a row count of 4.
  grid.SetRowCount(rows + 1);
  for (int row = 1; row <= rows; ++row) {
    grid.SetCell(row, 3, "x" + std::to_string(row));
    grid.SetCheck(row, CheckState::Unticked);
  }
}

std::vector<CheckState> Checks(const Grid& grid) {
  std::vector<CheckState> states;
  for (int row = 1; row < grid.DataRowsEnd(); ++row) states.push_back(grid.Check(row));
  return states;
}

TEST_F(GridInteractionsTest, TickAllFollowsItsBoxInEachOfTheFourGrids) {
  struct Case {
    Grid* grid;
    CheckBoxState* box;
    void (Tmainf::*click)();
  };
  Tmainf& f = form();
  const Case cases[] = {{&f.grd_jibun_master, &f.chk_jibun_master, &Tmainf::chk_jibun_masterClick},
                        {&f.grd_jibun_detail, &f.chk_jibun_detail, &Tmainf::chk_jibun_detailClick},
                        {&f.grd_road_master, &f.chk_road_master, &Tmainf::chk_road_masterClick},
                        {&f.grd_road_detail, &f.chk_road_detail, &Tmainf::chk_road_detailClick}};
  using S = CheckState;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grid->Name());
    Fill(*c.grid, 3);
    // One row is ticked beforehand, so a handler that toggled rows instead of setting them would
    // leave row 2 unticked.
    c.grid->SetCheck(2, S::Ticked);
    c.grid->InsertRow(4);  // a typed row without a check box stays without one
    c.box->SetChecked(true);
    (f.*c.click)();
    EXPECT_EQ(Checks(*c.grid), (std::vector<S>{S::Ticked, S::Ticked, S::Ticked, S::None}));
    c.box->SetChecked(false);
    (f.*c.click)();
    EXPECT_EQ(Checks(*c.grid), (std::vector<S>{S::Unticked, S::Unticked, S::Unticked, S::None}));
  }
}

TEST_F(GridInteractionsTest, TickAllOnAnEmptiedGridChangesNothing) {
  form().chk_jibun_detail.SetChecked(true);
  form().chk_jibun_detailClick();
  EXPECT_TRUE(IsEmptied(form().grd_jibun_detail));
}

// grd_group1 rows: 1 아파트 (1), 2 빌딩 (3).
class GroupPickingTest : public GridInteractionsTest {
 protected:
  void SetUp() override {
    for (Grid* groups : {&form().grd_group1, &form().grd_group2}) {
      Fill(*groups, 2);
      // The blanks around name and code must not reach the detail row; the expected cells hold the
      // trimmed texts.
      groups->SetCell(1, 1, " 아파트 ");
      groups->SetCell(1, 2, " 1 ");
      groups->SetCell(2, 1, "빌딩");
      groups->SetCell(2, 2, "3");
    }
    Fill(form().grd_jibun_detail, 2);
    Fill(form().grd_road_detail, 2);
  }
};

TEST_F(GroupPickingTest, ClickAssignsTheTickedGroupAndTheNextClickTakesItAway) {
  struct Case {
    Grid* details;
    Grid* groups;
    void (Tmainf::*click)(int, int);
  };
  Tmainf& f = form();
  const Case cases[] = {{&f.grd_jibun_detail, &f.grd_group1, &Tmainf::grd_jibun_detailClickCell},
                        {&f.grd_road_detail, &f.grd_group2, &Tmainf::grd_road_detailClickCell}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.details->Name());
    c.groups->SetCheck(1, CheckState::Ticked);
    (f.*c.click)(1, 2);
    EXPECT_EQ(GridRows(*c.details, {1, 2}), (Rows{{"1", "아파트"}, {"", ""}}));
    (f.*c.click)(1, 2);
    // Taking a group away writes "0" as the code, while row 2, which was not clicked, keeps its
    // empty cell.
    EXPECT_EQ(GridRows(*c.details, {1, 2}), (Rows{{"0", ""}, {"", ""}}));
    // Clicks outside the group-name column or on the header do nothing.
    (f.*c.click)(2, 3);
    (f.*c.click)(0, 2);
    EXPECT_EQ(GridRows(*c.details, {1, 2}), (Rows{{"0", ""}, {"", ""}}));
    EXPECT_EQ(c.details->Cell(0, 1), "그룹코드");
  }
}

TEST_F(GroupPickingTest, WithNoGroupTickedAnUngroupedRowStaysAsItIs) {
  // Zero, an empty cell, a text and a number too large for an int all count as no group. Taken for
  // a group, the last two would be overwritten with "0".
  for (const char* code : {"0", "", "abc", "99999999999999"}) {
    form().grd_jibun_detail.SetCell(1, 1, code);
    form().grd_jibun_detail.SetCell(1, 2, "");
    form().grd_jibun_detailClickCell(1, 2);
    EXPECT_EQ(form().grd_jibun_detail.Cell(1, 1), code);
    EXPECT_EQ(form().grd_jibun_detail.Cell(1, 2), "");
  }
}

TEST_F(GroupPickingTest, GroupGridsKeepAtMostOneTick) {
  using S = CheckState;
  struct Case {
    Grid* groups;
    void (Tmainf::*click)(int, int, bool);
  };
  Tmainf& f = form();
  for (const Case& c : {Case{&f.grd_group1, &Tmainf::grd_group1CheckBoxClick},
                        Case{&f.grd_group2, &Tmainf::grd_group2CheckBoxClick}}) {
    SCOPED_TRACE(c.groups->Name());
    // The view sets the clicked row's new state before it calls.
    c.groups->SetCheck(1, S::Ticked);
    (f.*c.click)(0, 1, true);
    // Row 1 is still ticked here, so two ticks stand until the handler clears the one that was not
    // clicked.
    c.groups->SetCheck(2, S::Ticked);
    (f.*c.click)(0, 2, true);
    EXPECT_EQ(Checks(*c.groups), (std::vector<S>{S::Unticked, S::Ticked}));
    // Unticking the only ticked row must leave none, not bring back row 1.
    c.groups->SetCheck(2, S::Unticked);
    (f.*c.click)(0, 2, false);
    EXPECT_EQ(Checks(*c.groups), (std::vector<S>{S::Unticked, S::Unticked}));
  }
}

}  // namespace
}  // namespace kelvane::test
