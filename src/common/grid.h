// The core grid: the row model that every grid of the program shares.
// Row 0 is the header row (its cells are the column headers), data rows are
// numbered from 1, footer rows (if any) follow the data rows. Column 0 of most
// grids carries a check box per row: none, unticked or ticked.
//
// Out-of-range access is harmless by design, since handlers read cells by
// index from rows the person picked: reading outside the grid gives an empty
// text (or no check box), and writing outside it is ignored.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace kelvane {

enum class CheckState { None, Unticked, Ticked };

struct GridColumn {
  std::string header;
  int width = 0;          // pixels; 0 hides the column, which still holds data
  bool editable = false;  // in-place editing of this column's cells
  // The CP949 bytes of the table field an edited cell is saved to; 0: no
  // limit. The store refuses a longer value, so typing stops at the limit
  // instead of the operator's text being lost at the save.
  int max_bytes = 0;
};

// What a view listens to. A whole fill between BeginUpdate and EndUpdate is one
// Reset; single edits outside of it are reported one by one. A change of a
// row's check box is reported as a change of its column-0 cell.
class GridObserver {
 public:
  virtual ~GridObserver() = default;
  virtual void GridReset() = 0;
  virtual void CellChanged(int row, int col) = 0;
  virtual void RowsInserted(int first, int count) = 0;
  virtual void RowsRemoved(int first, int count) = 0;
  virtual void CurrentRowChanged(int row) { (void)row; }
};

class Grid {
 public:
  // Starts with the header rows (row 0 holding the column headers), one blank
  // data row and the footer rows. Fewer than one header row counts as one.
  Grid(std::string name, std::vector<GridColumn> columns, int header_rows = 1, int footer_rows = 0);

  const std::string& Name() const { return name_; }
  int ColCount() const { return static_cast<int>(columns_.size()); }
  const GridColumn& Column(int col) const { return columns_.at(col); }

  // Rows in all: header, data and footer rows.
  int RowCount() const { return row_count_; }
  // Sets the number of rows in all; new rows are blank, rows cut off are lost.
  // Data rows are added or cut off at the end of the data rows, so the footer
  // rows keep their content. Never goes below header plus footer rows.
  void SetRowCount(int count);
  // Makes room for this many rows in all, so that a large fill does not
  // reallocate; changes nothing visible.
  void ReserveRows(int count);
  int HeaderRows() const { return header_rows_; }
  int FooterRows() const { return footer_rows_; }
  int FirstDataRow() const { return header_rows_; }
  // One past the last data row.
  int DataRowsEnd() const { return RowCount() - footer_rows_; }
  int DataRowCount() const { return DataRowsEnd() - header_rows_; }
  bool IsDataRow(int row) const { return row >= header_rows_ && row < DataRowsEnd(); }

  // Cells by row and column. Reading outside the grid gives an empty text.
  // Writing row 0 also changes that column's header. Writing outside the grid
  // is ignored.
  const std::string& Cell(int row, int col) const;
  void SetCell(int row, int col, std::string value);

  // Any row of the grid may carry a check box; outside the grid there is none
  // and setting one is ignored.
  CheckState Check(int row) const;
  void SetCheck(int row, CheckState state);
  bool IsTicked(int row) const { return Check(row) == CheckState::Ticked; }
  // Gives every data row an unticked check box (one reset for the observer).
  void AddCheckBoxes();
  // The ticked data rows, top to bottom.
  std::vector<int> TickedRows() const;

  // Inserts a blank data row without a check box before `row`
  // (row == DataRowsEnd() appends). Ignored unless FirstDataRow() <= row <=
  // DataRowsEnd(). The rows below move down with their cells and check boxes.
  void InsertRow(int row);
  // Removes a data row; the rows below move up. Ignored for any other row.
  // May leave the grid without data rows (ClearGridRow keeps one).
  void RemoveRow(int row);

  // The current row is always a data row, or -1 when there is none: setting
  // it, and every change of the row count, clamps it into the data rows.
  int CurrentRow() const { return current_row_; }
  void SetCurrentRow(int row);

  // Free text kept with the grid; the lot-number detail grid keeps its zone here.
  const std::string& Hint() const { return hint_; }
  void SetHint(std::string hint) { hint_ = std::move(hint); }

  // A fill between these two calls is reported to the observer as one reset
  // (followed by the current row when it moved). The calls nest; only the
  // outermost EndUpdate reports, and only when something changed.
  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return update_depth_ > 0; }

  // One observer at a time, not owned; nullptr detaches it. A copy of the grid
  // keeps the same observer, so a view attaches to a grid that it outlives.
  void SetObserver(GridObserver* observer) { observer_ = observer; }

 private:
  bool InGrid(int row, int col) const {
    return row >= 0 && row < row_count_ && col >= 0 && col < ColCount();
  }
  std::size_t Index(int row, int col) const {
    return static_cast<std::size_t>(row) * columns_.size() + static_cast<std::size_t>(col);
  }
  // Inserts or removes blank rows at `first`, keeping the flat cell store and
  // the check states in step.
  void InsertBlankRows(int first, int count);
  void EraseRows(int first, int count);
  void ClampCurrentRow();
  // True when a change is to be reported now; inside an update it only
  // remembers that the closing reset is due.
  bool ReportNow();
  void NotifyReset();

  std::string name_;
  std::vector<GridColumn> columns_;
  // Cells row by row, ColCount() per row: one allocation for a whole fill
  // instead of one per row.
  std::vector<std::string> cells_;
  std::vector<CheckState> checks_;
  int row_count_ = 0;
  int header_rows_;
  int footer_rows_;
  int current_row_;
  std::string hint_;
  int update_depth_ = 0;
  bool changed_while_updating_ = false;
  int current_row_before_update_ = -1;
  GridObserver* observer_ = nullptr;
};

}  // namespace kelvane
