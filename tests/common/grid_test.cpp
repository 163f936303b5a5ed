/*
 * Checks what a grid holds after each change and what it tells its observer about it. Where
 * notifications matter, a Recorder is attached, usually after the setup so that its events stay
 * out, and the list it returns is compared with the exact expected sequence. Fill wraps many
 * changes in one update and so yields a single reset, while edits outside an update are reported
 * one by one. Row numbers include the header, so with one header row the data starts at row 1.
 */
#include "common/grid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/global_module.h"

namespace kelvane {
namespace {

// Writes every notification as a line, so that a test states the exact
// sequence a view would see.
class Recorder : public GridObserver {
 public:
  void GridReset() override { events.push_back("reset"); }
  void CellChanged(int row, int col) override {
    events.push_back("cell " + std::to_string(row) + "," + std::to_string(col));
  }
  // Written as first row plus count: "insert 4+2" means that rows 4 and 5 are new.
  void RowsInserted(int first, int count) override {
    events.push_back("insert " + std::to_string(first) + "+" + std::to_string(count));
  }
  void RowsRemoved(int first, int count) override {
    events.push_back("remove " + std::to_string(first) + "+" + std::to_string(count));
  }
  void CurrentRowChanged(int row) override { events.push_back("current " + std::to_string(row)); }
  // Hands over the events and leaves an empty list, so the next Take shows just what happened
  // since this one.
  std::vector<std::string> Take() { return std::exchange(events, {}); }
  std::vector<std::string> events;
};

using Events = std::vector<std::string>;

// Seven columns, each with header, width and an optional editable flag, which column 4 alone sets.
// Tests rely on these positions and on the count.
std::vector<GridColumn> DetailColumns() {
  return {{"", 35},           {"그룹코드", 0},     {"그룹명", 100},
          {"상세주소", 180},  {"번지", 100, true}, {"주소코드", 0},
          {"상세주소코드", 0}};
}

// Fills the grid the way the loaders do: cut back, size, cells, check boxes.
void Fill(Grid& grid, int rows) {
  grid.BeginUpdate();
  ClearGrid(grid);
  // The extra row is the header, which the row count includes.
  grid.ReserveRows(rows + 1);
  grid.SetRowCount(rows + 1);
  for (int row = 1; row <= rows; ++row) {
    // Column 0 is left out because it belongs to the check boxes.
    for (int col = 1; col < grid.ColCount(); ++col) {
      grid.SetCell(row, col, std::to_string(row) + ":" + std::to_string(col));
    }
  }
  // Has to follow SetRowCount: boxes go to the data rows that exist at this moment, and a row
  // inserted later has none.
  grid.AddCheckBoxes();
  grid.EndUpdate();
}

TEST(Grid, StartsWithHeadersAndOneBlankRow) {
  Grid grid("grd_jibun_detail", DetailColumns());
  EXPECT_EQ(grid.Name(), "grd_jibun_detail");
  EXPECT_EQ(grid.ColCount(), 7);
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.DataRowCount(), 1);
  EXPECT_EQ(grid.Cell(0, 3), "상세주소");
  EXPECT_EQ(grid.Cell(0, 0), "");
  EXPECT_EQ(grid.Column(4).width, 100);
  EXPECT_TRUE(grid.Column(4).editable);
  EXPECT_FALSE(grid.Column(3).editable);
  EXPECT_EQ(grid.Cell(1, 3), "");
  EXPECT_EQ(grid.Check(1), CheckState::None);
  EXPECT_EQ(grid.CurrentRow(), 1);
  EXPECT_TRUE(grid.TickedRows().empty());
}

// Zero header rows are raised to one and negative footer rows to none. A grid without columns
// still has its two rows, reads as empty and drops writes.
TEST(Grid, StrangeRowArgumentsGiveAUsableGrid) {
  Grid grid("g", {{"a", 1}}, 0, -3);
  EXPECT_EQ(grid.HeaderRows(), 1);
  EXPECT_EQ(grid.FooterRows(), 0);
  EXPECT_EQ(grid.RowCount(), 2);
  Grid empty("g", {});
  EXPECT_EQ(empty.RowCount(), 2);
  EXPECT_EQ(empty.Cell(1, 0), "");
  empty.SetCell(1, 0, "x");
  EXPECT_EQ(empty.Cell(1, 0), "");
}

TEST(Grid, OutsideTheGridReadsEmptyAndWritesNothing) {
  Grid grid("g", DetailColumns());
  Recorder recorder;
  grid.SetObserver(&recorder);
  // The grid has rows 0 to 1 and columns 0 to 6, so each pair lies one step beyond one edge.
  for (auto [row, col] : std::vector<std::pair<int, int>>{{-1, 0}, {2, 0}, {1, -1}, {1, 7}}) {
    SCOPED_TRACE(std::to_string(row) + "," + std::to_string(col));
    grid.SetCell(row, col, "x");
    EXPECT_EQ(grid.Cell(row, col), "");
  }
  for (int row : {-1, 2, 1000}) {
    grid.SetCheck(row, CheckState::Ticked);
    EXPECT_EQ(grid.Check(row), CheckState::None) << row;
  }
  // Rows can be inserted from the first data row up to DataRowsEnd, here 1 to 2, so 0 and 3 are
  // refused. Row 2 can be inserted at but not removed, since no row is there yet.
  grid.InsertRow(0);
  grid.InsertRow(3);
  grid.RemoveRow(0);
  grid.RemoveRow(2);
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(recorder.Take(), Events{});
}

// Cell in row 0 and the column's header are two views of the same text.
TEST(Grid, WritingRowZeroChangesTheHeader) {
  Grid grid("g", DetailColumns());
  grid.SetCell(0, 2, "그룹");
  EXPECT_EQ(grid.Cell(0, 2), "그룹");
  EXPECT_EQ(grid.Column(2).header, "그룹");
}

TEST(Grid, AFillIsOneReset) {
  Grid grid("g", DetailColumns());
  Recorder recorder;
  grid.SetObserver(&recorder);
  Fill(grid, 500);
  EXPECT_EQ(recorder.Take(), Events{"reset"});
  EXPECT_EQ(grid.RowCount(), 501);
  EXPECT_EQ(grid.Cell(500, 6), "500:6");
  EXPECT_EQ(grid.Check(500), CheckState::Unticked);
  EXPECT_EQ(grid.Check(0), CheckState::None);
}

// Fill opens and ends its own update inside the outer one. Its EndUpdate must stay silent, because
// the outer update is still open and more changes follow.
TEST(Grid, NestedUpdatesReportOnceAtTheOutermostEnd) {
  Grid grid("g", DetailColumns());
  Recorder recorder;
  grid.SetObserver(&recorder);
  grid.BeginUpdate();
  EXPECT_TRUE(grid.Updating());
  Fill(grid, 3);
  grid.SetCell(2, 3, "inner");
  EXPECT_EQ(recorder.Take(), Events{});
  grid.EndUpdate();
  EXPECT_FALSE(grid.Updating());
  EXPECT_EQ(recorder.Take(), Events{"reset"});
  grid.EndUpdate();  // unbalanced: harmless
  EXPECT_EQ(recorder.Take(), Events{});
}

// Each setter is given the value already there, so no change is noted and EndUpdate has nothing to
// report.
TEST(Grid, AnUpdateThatChangesNothingReportsNothing) {
  Grid grid("g", DetailColumns());
  Recorder recorder;
  grid.SetObserver(&recorder);
  grid.BeginUpdate();
  grid.SetCell(1, 1, "");
  grid.SetCheck(1, CheckState::None);
  grid.SetRowCount(2);
  grid.EndUpdate();
  EXPECT_EQ(recorder.Take(), Events{});
}

TEST(Grid, TheCurrentRowMovedInAnUpdateIsReportedAfterTheReset) {
  Grid grid("g", DetailColumns());
  Fill(grid, 10);
  grid.SetCurrentRow(9);
  Recorder recorder;
  grid.SetObserver(&recorder);
  // The current row was 9. Fitting it into four rows would give 4, but the ClearGrid inside Fill
  // has already taken it to 1. The reset comes first so that a view knows the new rows before it
  // is told which one is current.
  Fill(grid, 4);
  // The extra parentheses are needed because the macro would otherwise split its arguments at the
  // comma between the braces.
  EXPECT_EQ(recorder.Take(), (Events{"reset", "current 1"}));  // a refill starts at the top
  grid.BeginUpdate();
  // Moving the current row alone does not cause a reset.
  grid.SetCurrentRow(2);
  grid.EndUpdate();
  EXPECT_EQ(recorder.Take(), Events{"current 2"});
}

TEST(Grid, SingleEditsAreReportedOneByOne) {
  Grid grid("g", DetailColumns());
  Fill(grid, 3);
  Recorder recorder;
  grid.SetObserver(&recorder);
  grid.SetCell(2, 3, "보람아파트");
  grid.SetCell(2, 3, "보람아파트");  // unchanged: silent
  // A check change is reported as a change of the cell in column 0.
  grid.SetCheck(3, CheckState::Ticked);
  grid.SetCheck(3, CheckState::Ticked);
  // The grid has 4 rows, so 6 adds rows 4 and 5; going to 2 then removes rows 2 to 5. The current
  // row is already 1, so setting it again is silent.
  grid.SetRowCount(6);
  grid.SetRowCount(2);
  grid.SetCurrentRow(1);
  EXPECT_EQ(recorder.Take(), (Events{"cell 2,3", "cell 3,0", "insert 4+2", "remove 2+4"}));
  EXPECT_EQ(grid.Cell(1, 1), "1:1");
  grid.SetObserver(nullptr);
  grid.SetCell(1, 1, "x");
  EXPECT_EQ(recorder.Take(), Events{});
}

// The ticks start on rows 2 and 4. Inserting at 2 moves them to 3 and 5, appending at the end
// leaves them there, and removing row 1 brings them to 2 and 4.
TEST(Grid, InsertAndRemoveMoveCellsAndChecksWithTheirRows) {
  Grid grid("g", DetailColumns());
  Fill(grid, 4);
  grid.SetCheck(2, CheckState::Ticked);
  grid.SetCheck(4, CheckState::Ticked);
  Recorder recorder;
  grid.SetObserver(&recorder);

  grid.InsertRow(2);
  EXPECT_EQ(grid.DataRowCount(), 5);
  EXPECT_EQ(grid.Cell(2, 1), "");
  EXPECT_EQ(grid.Check(2), CheckState::None);
  EXPECT_EQ(grid.Cell(3, 1), "2:1");
  EXPECT_EQ(grid.TickedRows(), (std::vector<int>{3, 5}));

  grid.InsertRow(grid.DataRowsEnd());
  EXPECT_EQ(grid.Cell(6, 1), "");
  EXPECT_EQ(grid.Cell(5, 1), "4:1");

  grid.RemoveRow(1);
  EXPECT_EQ(grid.Cell(1, 1), "");
  EXPECT_EQ(grid.Cell(2, 1), "2:1");
  EXPECT_EQ(grid.TickedRows(), (std::vector<int>{2, 4}));
  EXPECT_EQ(recorder.Take(), (Events{"insert 2+1", "insert 6+1", "remove 1+1"}));
}

TEST(Grid, FooterRowsStayBelowTheDataRows) {
  Grid grid("g", {{"", 35}, {"이름", 100}}, 1, 2);
  EXPECT_EQ(grid.RowCount(), 4);
  grid.SetCell(2, 1, "합계");
  grid.SetCell(3, 1, "평균");
  // One header and two footers leave 7 data rows, and the footers move down to rows 8 and 9.
  grid.SetRowCount(10);
  EXPECT_EQ(grid.DataRowCount(), 7);
  EXPECT_EQ(grid.Cell(8, 1), "합계");
  EXPECT_EQ(grid.Cell(9, 1), "평균");
  grid.InsertRow(grid.DataRowsEnd());
  EXPECT_EQ(grid.Cell(9, 1), "합계");
  grid.RemoveRow(9);  // a footer row is not removed
  EXPECT_EQ(grid.RowCount(), 11);
  // Header and footers cannot be cut away, so the smallest size here is 3 with no data rows.
  grid.SetRowCount(0);
  EXPECT_EQ(grid.RowCount(), 3);
  EXPECT_EQ(grid.DataRowCount(), 0);
  EXPECT_EQ(grid.Cell(1, 1), "합계");
  ClearGrid(grid);
  EXPECT_EQ(grid.RowCount(), 4);
  EXPECT_EQ(grid.Cell(1, 1), "");
  EXPECT_EQ(grid.Cell(2, 1), "합계");
  EXPECT_EQ(grid.Cell(3, 1), "평균");
}

TEST(Grid, TheCurrentRowIsClampedIntoTheDataRows) {
  Grid grid("g", DetailColumns());
  Fill(grid, 5);
  Recorder recorder;
  grid.SetObserver(&recorder);
  const struct {
    // The row asked for and the row that results. Asking for 6 or 1000 ends at 5, where the grid
    // already is, so those two send no event.
    int asked, expected;
  } cases[] = {{3, 3}, {0, 1}, {-7, 1}, {5, 5}, {6, 5}, {1000, 5}};
  for (const auto& c : cases) {
    grid.SetCurrentRow(c.asked);
    EXPECT_EQ(grid.CurrentRow(), c.expected) << c.asked;
  }
  EXPECT_EQ(recorder.Take(), (Events{"current 3", "current 1", "current 5"}));

  // The row event comes before the event for the current row that had to move.
  grid.SetRowCount(3);  // rows 1 and 2 left
  EXPECT_EQ(grid.CurrentRow(), 2);
  grid.RemoveRow(2);
  grid.RemoveRow(1);
  // Without data rows the current row is -1 and cannot be set; inserting a row makes that row
  // current again.
  EXPECT_EQ(grid.CurrentRow(), -1);
  grid.SetCurrentRow(1);
  EXPECT_EQ(grid.CurrentRow(), -1);
  grid.InsertRow(1);
  EXPECT_EQ(grid.CurrentRow(), 1);
  EXPECT_EQ(recorder.Take(), (Events{"remove 3+3", "current 2", "remove 2+1", "current 1",
                                     "remove 1+1", "current -1", "insert 1+1", "current 1"}));
}

TEST(Grid, CellsKeepKoreanTextAndTheHint) {
  Grid grid("g", DetailColumns());
  grid.SetCell(1, 3, "래미안 아파트 101동 (가)");
  // The hint belongs to the grid and not to its rows, so clearing keeps it.
  grid.SetHint("JUA0001");
  ClearGrid(grid);
  EXPECT_EQ(grid.Hint(), "JUA0001");
  grid.SetCell(1, 3, "래미안 아파트 101동 (가)");
  EXPECT_EQ(grid.Cell(1, 3), "래미안 아파트 101동 (가)");
}

TEST(Grid, ALargeFillKeepsEveryCell) {
  Grid grid("g", DetailColumns());
  Recorder recorder;
  grid.SetObserver(&recorder);
  Fill(grid, 200000);
  EXPECT_EQ(recorder.Take(), Events{"reset"});
  EXPECT_EQ(grid.DataRowCount(), 200000);
  // Spot checks near the start, in the middle and at the very end stand for the 1.2 million cells.
  for (int row : {1, 99999, 200000}) {
    for (int col = 1; col < 7; ++col) {
      EXPECT_EQ(grid.Cell(row, col), std::to_string(row) + ":" + std::to_string(col));
    }
  }
  // Called outside an update, ClearGrid still sends one reset and not a list of removals.
  ClearGrid(grid);
  EXPECT_EQ(recorder.Take(), Events{"reset"});
  EXPECT_EQ(grid.RowCount(), 2);
}

}  // namespace
}  // namespace kelvane
