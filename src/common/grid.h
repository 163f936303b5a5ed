// The core grid: the row model that every grid of the program shares.
// Row 0 is the header row (its cells are the column headers), data rows are
// numbered from 1, footer rows (if any) follow the data rows. Column 0 of most
// grids carries a check box per row: none, unticked or ticked.
#pragma once

#include <string>
#include <vector>

namespace kelvane {

enum class CheckState { None, Unticked, Ticked };

struct GridColumn {
  std::string header;
  int width = 0;          // pixels; 0 hides the column, which still holds data
  bool editable = false;  // in-place editing of this column's cells
};

// What a view listens to. A whole fill between BeginUpdate and EndUpdate is one
// Reset; single edits outside of it are reported one by one.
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
  Grid(std::string name, std::vector<GridColumn> columns, int header_rows = 1,
       int footer_rows = 0);

  const std::string& Name() const { return name_; }
  int ColCount() const { return static_cast<int>(columns_.size()); }
  const GridColumn& Column(int col) const { return columns_.at(col); }

  // Rows in all: header, data and footer rows.
  int RowCount() const { return static_cast<int>(rows_.size()); }
  // Sets the number of rows in all; new rows are blank, rows cut off are lost.
  // Never goes below header plus footer rows.
  void SetRowCount(int count);
  int HeaderRows() const { return header_rows_; }
  int FooterRows() const { return footer_rows_; }
  int FirstDataRow() const { return header_rows_; }
  // One past the last data row.
  int DataRowsEnd() const { return RowCount() - footer_rows_; }
  int DataRowCount() const { return DataRowsEnd() - header_rows_; }
  bool IsDataRow(int row) const { return row >= header_rows_ && row < DataRowsEnd(); }

  // Cells by row and column. Reading outside the grid gives an empty text.
  const std::string& Cell(int row, int col) const;
  void SetCell(int row, int col, std::string value);

  CheckState Check(int row) const;
  void SetCheck(int row, CheckState state);
  bool IsTicked(int row) const { return Check(row) == CheckState::Ticked; }
  // Gives every data row an unticked check box.
  void AddCheckBoxes();

  // Inserts a blank data row before `row` (row == DataRowsEnd() appends).
  void InsertRow(int row);
  void RemoveRow(int row);

  int CurrentRow() const { return current_row_; }
  void SetCurrentRow(int row);

  // Free text kept with the grid; the lot-number detail grid keeps its zone here.
  const std::string& Hint() const { return hint_; }
  void SetHint(std::string hint) { hint_ = std::move(hint); }

  // A fill between these two calls is reported to the observer as one reset.
  void BeginUpdate();
  void EndUpdate();

  void SetObserver(GridObserver* observer) { observer_ = observer; }

 private:
  struct Row {
    std::vector<std::string> cells;
    CheckState check = CheckState::None;
  };
  void NotifyReset();

  std::string name_;
  std::vector<GridColumn> columns_;
  std::vector<Row> rows_;
  int header_rows_;
  int footer_rows_;
  int current_row_;
  std::string hint_;
  int update_depth_ = 0;
  bool changed_while_updating_ = false;
  GridObserver* observer_ = nullptr;
};

}  // namespace kelvane
