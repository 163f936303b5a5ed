#include "zones/grid_fill.h"

#include <exception>

#include "common/text.h"

namespace kelvane {

int FillGrid(Grid& grid, Query& query, std::span<const FieldColumn> mapping,
             const RowExtra& extra) {
  grid.BeginUpdate();
  const int first = grid.FirstDataRow();
  int written = 0;
  try {
    for (; !query.Eof(); query.Next()) {
      const int row = first + written;
      // Growing one row at a time appends to the cell store, which keeps the
      // cost of a fill linear without counting the result first.
      if (row >= grid.DataRowsEnd()) grid.SetRowCount(grid.RowCount() + 1);
      for (const FieldColumn& map : mapping)
        grid.SetCell(row, map.column, Trim(query.Field(map.field)));
      if (extra) extra(query, grid, row);
      ++written;
    }
  } catch (const std::exception&) {
    // The store has logged nothing for a failed read; the rows so far stay.
  }
  if (written > 0) {
    grid.SetRowCount(grid.HeaderRows() + written + grid.FooterRows());
    for (int row = first; row < first + written; ++row) grid.SetCheck(row, CheckState::Unticked);
  }
  grid.EndUpdate();
  return written;
}

}  // namespace kelvane
