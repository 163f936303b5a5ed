// The rows of the address catalogue ("gugunlist") as the address search dialog
// puts them into its result grid: copied one per row in lot-number mode,
// merged by town type in road-name mode.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/grid.h"

namespace kelvane {

class ReplyRow;

// Columns of the address search dialog's result grid.
namespace address_col {
enum : int { kCheck = 0, kSido, kGugun, kDong, kRi, kManagement, kRoadCode, kTownSerial };
}

// The address search dialog's result grid, empty: header and columns.
Grid MakeAddressGrid();

// One catalogue entry, every field trimmed.
struct CatalogueRow {
  std::string sido;
  std::string gugun;
  std::string dong;
  std::string ri;
  std::string admsrl;
  std::string code;
  std::string dongsrl;
  std::string dongtype;  // road-name replies only: "0" a town, "1" a township
};

// Reads one element of the reply's `rows`; `road` also reads `dongtype`.
// Throws ReplyError when the element lacks a member.
CatalogueRow ReadCatalogueRow(const ReplyRow& row, bool road);

// A catalogue reply read as a whole, apart from the grid it goes into.
struct CatalogueReading {
  // The entries read, in list order, up to the first that could not be read.
  std::vector<CatalogueRow> rows;
  // The length of the reply's list; 0 when the reply failed its test.
  std::size_t listed = 0;
  bool cut_short = false;
};

// Parses a catalogue reply and reads its rows when it succeeded. Throws
// ReplyError when it cannot be read as a JSON object with `results`,
// `records` and, on success, the list `rows`.
CatalogueReading ReadCatalogue(std::string_view body, bool road);

// Lot-number mode: the entry fills columns 1 to 7 of the grid row.
void WriteJibunRow(Grid& grid, int row, const CatalogueRow& entry);

// Road-name mode: adds the entry unless a data row already stands for it.
// A row stands for it when region and district match and either the entry is
// a town ("0") of the same name, or a township ("1"), which the road names
// of a whole district serve. An added entry goes into the last row when that
// row has no region yet (the blank row of an emptied grid), else into a new
// row at the end; its town column is filled for a town only, its village
// column stays empty. Returns true when the entry was added.
bool MergeRoadRow(Grid& grid, const CatalogueRow& entry);

}  // namespace kelvane
