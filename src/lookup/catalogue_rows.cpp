/*
 * Turns the text of a catalogue reply into trimmed rows and puts them into the address search
 * dialog's grid. ReadCatalogue tests the reply and reads its list through ReadCatalogueRow without
 * touching a grid, so an unreadable element cannot leave a grid row half written. WriteJibunRow
 * and MergeRoadRow then place one entry each. Road-name merging keeps no list of its own: the rows
 * already in the grid decide whether the next entry is added.
 */
#include "lookup/catalogue_rows.h"

#include "common/text.h"
#include "net/reply.h"

namespace kelvane {

// The order must follow address_col, because cells are reached by those numbers alone.
Grid MakeAddressGrid() {
  return Grid("grd_address", {{"선택", 60, false},
                              {"권 역", 100, false},
                              {"시/구/군", 210, false},
                              {"읍/면/동(도로명)", 210, false},
                              {"리", 180, false},
                              {"관리코드", 0, false},
                              {"도로명코드", 0, false},
                              {"읍면동일련번호", 0, false}});
}

namespace {

constexpr const char* kTown = "0";
constexpr const char* kTownship = "1";

// A township matches any row of its district, whatever town that row names; a town must match by
// name too. An entry of any other type matches nothing, so it is added each time.
bool StandsFor(const Grid& grid, int row, const CatalogueRow& entry) {
  if (Trim(grid.Cell(row, address_col::kSido)) != entry.sido) return false;
  if (Trim(grid.Cell(row, address_col::kGugun)) != entry.gugun) return false;
  if (entry.dongtype == kTownship) return true;
  return entry.dongtype == kTown && Trim(grid.Cell(row, address_col::kDong)) == entry.dong;
}

}  // namespace

CatalogueReading ReadCatalogue(std::string_view body, bool road) {
  CatalogueReading read;
  const Reply reply = Reply::Parse(body);
  if (!reply.Succeeded(ResultsCheck::Trimmed)) return read;
  const ReplyRows rows = reply.Rows("rows");
  read.listed = rows.size();
  read.rows.reserve(rows.size());
  // Only the elements are guarded: an error from Parse or Rows still reaches the caller, while a
  // bad element ends the list. If the third of five fails, rows holds 2, listed is 5 and cut_short
  // is true.
  try {
    for (std::size_t i = 0; i < rows.size(); ++i)
      read.rows.push_back(ReadCatalogueRow(rows[i], road));
  } catch (const ReplyError&) {
    read.cut_short = true;
  }
  return read;
}

CatalogueRow ReadCatalogueRow(const ReplyRow& row, bool road) {
  CatalogueRow entry;
  entry.sido = Trim(row.View("sido"));
  entry.gugun = Trim(row.View("gugun"));
  entry.dong = Trim(row.View("dong"));
  entry.ri = Trim(row.View("ri"));
  entry.admsrl = Trim(row.View("admsrl"));
  entry.code = Trim(row.View("code"));
  entry.dongsrl = Trim(row.View("dongsrl"));
  if (road) entry.dongtype = Trim(row.View("dongtype"));
  return entry;
}

void WriteJibunRow(Grid& grid, int row, const CatalogueRow& entry) {
  grid.SetCell(row, address_col::kSido, entry.sido);
  grid.SetCell(row, address_col::kGugun, entry.gugun);
  grid.SetCell(row, address_col::kDong, entry.dong);
  grid.SetCell(row, address_col::kRi, entry.ri);
  grid.SetCell(row, address_col::kManagement, entry.admsrl);
  grid.SetCell(row, address_col::kRoadCode, entry.code);
  grid.SetCell(row, address_col::kTownSerial, entry.dongsrl);
}

bool MergeRoadRow(Grid& grid, const CatalogueRow& entry) {
  for (int row = grid.FirstDataRow(); row < grid.DataRowsEnd(); ++row) {
    if (StandsFor(grid, row, entry)) return false;
  }
  int last = grid.DataRowsEnd() - 1;
  // The blank row of an emptied grid is used up first. After an insert the end has moved, so last
  // is worked out again.
  if (last < grid.FirstDataRow() || !grid.Cell(last, address_col::kSido).empty()) {
    grid.InsertRow(grid.DataRowsEnd());
    last = grid.DataRowsEnd() - 1;
  }
  grid.SetCell(last, address_col::kSido, entry.sido);
  grid.SetCell(last, address_col::kGugun, entry.gugun);
  grid.SetCell(last, address_col::kDong, entry.dongtype == kTown ? entry.dong : std::string());
  grid.SetCell(last, address_col::kManagement, entry.admsrl);
  grid.SetCell(last, address_col::kRoadCode, entry.code);
  grid.SetCell(last, address_col::kTownSerial, entry.dongsrl);
  return true;
}

}  // namespace kelvane
