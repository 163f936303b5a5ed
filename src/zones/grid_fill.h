// The one way every list of the main window is filled from a table: the n-th
// result row fills grid row n, each mapped field trimmed into its column, and
// every filled row gets an unticked check box.
#pragma once

#include <functional>
#include <span>

#include "common/grid.h"
#include "store/query.h"

namespace kelvane {

struct FieldColumn {
  int field;   // index in the query's select list
  int column;  // grid column
};

// Called for each filled row after the mapped fields, for the cells that are
// worked out rather than copied.
using RowExtra = std::function<void(const Query& query, Grid& grid, int row)>;

// Writes the rows of a query that OpenQuery left open on its first row into a
// grid that ClearGrid has reset. The whole fill is one reset for the view.
// Returns the number of rows written. A read that fails part-way ends the fill
// there; the rows read so far stay, with their check boxes.
int FillGrid(Grid& grid, Query& query, std::span<const FieldColumn> mapping,
             const RowExtra& extra = {});

}  // namespace kelvane
