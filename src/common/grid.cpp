/*
 * Keeps rows in two parallel stores, a flat cell vector and a check state per row, which
 * InsertBlankRows and EraseRows resize together. A change of rows, cells or checks first alters
 * the stores, then asks ReportNow whether the observer hears of it at once or through the reset at
 * the outermost EndUpdate. Row changes end by clamping the current row, so the observer learns of
 * the rows before it learns of a moved selection.
 */
#include "common/grid.h"

#include <algorithm>

namespace kelvane {

namespace {
// Cell returns a reference, so a read outside the grid needs a string that outlives the call.
const std::string kEmpty;
}  // namespace

Grid::Grid(std::string name, std::vector<GridColumn> columns, int header_rows, int footer_rows)
    : name_(std::move(name)),
      columns_(std::move(columns)),
      header_rows_(std::max(1, header_rows)),
      footer_rows_(std::max(0, footer_rows)),
      current_row_(header_rows_) {
  // With one header row and no footer this makes two rows, and current row 1 is the blank data
  // row.
  InsertBlankRows(0, header_rows_ + 1 + footer_rows_);
  for (int col = 0; col < ColCount(); ++col) cells_[Index(0, col)] = columns_[col].header;
}

// Does no range check and reports nothing; callers do both. With 4 columns, 2 rows inserted at row
// 3 become 8 empty strings at offset 12.
void Grid::InsertBlankRows(int first, int count) {
  const auto at = static_cast<std::ptrdiff_t>(Index(first, 0));
  cells_.insert(cells_.begin() + at, static_cast<std::size_t>(count) * columns_.size(),
                std::string());
  checks_.insert(checks_.begin() + first, static_cast<std::size_t>(count), CheckState::None);
  row_count_ += count;
}

void Grid::EraseRows(int first, int count) {
  const auto from = static_cast<std::ptrdiff_t>(Index(first, 0));
  const auto to = static_cast<std::ptrdiff_t>(Index(first + count, 0));
  cells_.erase(cells_.begin() + from, cells_.begin() + to);
  checks_.erase(checks_.begin() + first, checks_.begin() + first + count);
  row_count_ -= count;
}

bool Grid::ReportNow() {
  if (update_depth_ > 0) {
    // Remembered even without an observer, so one attached before the closing EndUpdate still gets
    // the reset.
    changed_while_updating_ = true;
    return false;
  }
  return observer_ != nullptr;
}

void Grid::SetRowCount(int count) {
  count = std::max(count, header_rows_ + footer_rows_);
  const int old = row_count_;
  if (count == old) return;
  const int data_end = DataRowsEnd();
  if (count > old) {
    InsertBlankRows(data_end, count - old);
    if (ReportNow()) observer_->RowsInserted(data_end, count - old);
  } else {
    // With 1 header, 5 data rows and 1 footer, a count of 4 gives data_end 6 and first 3: rows 3
    // to 5 go and the footer moves up to row 3.
    const int first = data_end - (old - count);
    EraseRows(first, old - count);
    if (ReportNow()) observer_->RowsRemoved(first, old - count);
  }
  ClampCurrentRow();
}

void Grid::ReserveRows(int count) {
  if (count <= 0) return;
  cells_.reserve(static_cast<std::size_t>(count) * columns_.size());
  checks_.reserve(static_cast<std::size_t>(count));
}

// The reference points into the cell store, so it must not be kept across calls that insert or
// remove rows.
const std::string& Grid::Cell(int row, int col) const {
  if (!InGrid(row, col)) return kEmpty;
  return cells_[Index(row, col)];
}

void Grid::SetCell(int row, int col, std::string value) {
  if (!InGrid(row, col)) return;
  std::string& cell = cells_[Index(row, col)];
  // Writing the same text again is no change and causes no report or reset.
  if (cell == value) return;
  cell = std::move(value);
  if (row == 0) columns_[col].header = cell;
  if (ReportNow()) observer_->CellChanged(row, col);
}

CheckState Grid::Check(int row) const {
  if (row < 0 || row >= row_count_) return CheckState::None;
  return checks_[row];
}

void Grid::SetCheck(int row, CheckState state) {
  if (row < 0 || row >= row_count_ || checks_[row] == state) return;
  checks_[row] = state;
  if (ReportNow()) observer_->CellChanged(row, 0);
}

void Grid::AddCheckBoxes() {
  BeginUpdate();
  // Ticked rows lose their tick as well.
  for (int row = FirstDataRow(); row < DataRowsEnd(); ++row) SetCheck(row, CheckState::Unticked);
  EndUpdate();
}

std::vector<int> Grid::TickedRows() const {
  std::vector<int> rows;
  for (int row = FirstDataRow(); row < DataRowsEnd(); ++row) {
    if (checks_[row] == CheckState::Ticked) rows.push_back(row);
  }
  return rows;
}

// The current row keeps its number, not its content: with row 3 current, inserting before row 2
// moves the old row 3 to 4 and leaves 3 current.
void Grid::InsertRow(int row) {
  if (row < FirstDataRow() || row > DataRowsEnd()) return;
  InsertBlankRows(row, 1);
  if (ReportNow()) observer_->RowsInserted(row, 1);
  ClampCurrentRow();
}

void Grid::RemoveRow(int row) {
  if (!IsDataRow(row)) return;
  EraseRows(row, 1);
  if (ReportNow()) observer_->RowsRemoved(row, 1);
  ClampCurrentRow();
}

void Grid::SetCurrentRow(int row) {
  int clamped = -1;
  // std::clamp needs its low bound not above its high one, hence the check for data rows. A
  // current row of -1 becomes the first data row once there is one again.
  if (DataRowCount() > 0) clamped = std::clamp(row, FirstDataRow(), DataRowsEnd() - 1);
  if (clamped == current_row_) return;
  current_row_ = clamped;
  if (update_depth_ == 0 && observer_ != nullptr) observer_->CurrentRowChanged(current_row_);
}

void Grid::ClampCurrentRow() { SetCurrentRow(current_row_); }

void Grid::BeginUpdate() {
  if (update_depth_++ == 0) {
    changed_while_updating_ = false;
    current_row_before_update_ = current_row_;
  }
}

void Grid::EndUpdate() {
  if (update_depth_ == 0) return;  // unbalanced: nothing to close
  if (--update_depth_ > 0) return;
  const bool changed = changed_while_updating_;
  changed_while_updating_ = false;
  if (changed) NotifyReset();
  // Compared with the row at the outermost BeginUpdate, so a selection that moved and came back is
  // not reported.
  if (current_row_ != current_row_before_update_ && observer_ != nullptr) {
    observer_->CurrentRowChanged(current_row_);
  }
}

void Grid::NotifyReset() {
  if (observer_ != nullptr) observer_->GridReset();
}

}  // namespace kelvane
