/*
 * Stores a downloaded address list in the table and then shows what was stored in the grid. The
 * insert functions return one flag for each address read, and the show functions take the same
 * list with those flags to leave out refused rows. Both sides work out a row's code from its place
 * in the list, so the table and the grid agree without passing codes between them.
 */
#include "exchange/download_rows.h"

#include "app/mainf.h"
#include "exchange/row_inserter.h"
#include "zones/codes.h"

namespace kelvane {

namespace {

// One reset of the grid for the whole fill, on every way out.
class GridUpdate {
 public:
  explicit GridUpdate(Grid& grid) : grid_(grid) { grid_.BeginUpdate(); }
  ~GridUpdate() { grid_.EndUpdate(); }
  GridUpdate(const GridUpdate&) = delete;
  GridUpdate& operator=(const GridUpdate&) = delete;

 private:
  Grid& grid_;
};

std::string CodeOfRow(std::size_t index) {
  // Index 0 becomes detail number 1. The index is the place in the downloaded list, so a refused
  // row leaves a gap in the codes and later rows keep theirs.
  return DetailCode(static_cast<std::int64_t>(index) + 1);
}

// The grid's rows: one for each row of the list that was not refused (the
// rows that could not be read stay as blank rows, as before).
int ShownRowCount(const DownloadedList& list, const StoredRows& stored) {
  // With 10 rows listed, 8 read and 1 of those refused, the result is 9: the fill writes 7 rows
  // and the last 2 stay blank. `stored` must hold a flag for each row read, as it is indexed
  // without a check.
  std::size_t refused = 0;
  for (std::size_t i = 0; i < list.rows.size(); ++i) refused += stored[i] ? 0 : 1;
  return static_cast<int>(list.listed - refused);
}

}  // namespace

StoredRows InsertDownloadedJibunRows(TDMF& store, const std::string& part,
                                     const DownloadedList& list) {
  const std::string sql = "INSERT INTO JIBUN (PART, CODE, BIGO, RI) VALUES (?, ?, ?, ?)";
  RowInserter inserter(store, sql, "InsertJibunD:" + sql);
  StoredRows stored(list.rows.size(), false);
  for (std::size_t i = 0; i < list.rows.size(); ++i) {
    const DownloadedAddress& address = list.rows[i];
    const std::string code = CodeOfRow(i);
    // The order follows the column list of the statement: the detail address goes to BIGO and the
    // lot number to RI. The entries are views, so `code` has to stay a named local until the
    // insert is done.
    const std::string_view values[] = {part, code, address.apt, address.bunji};
    stored[i] = inserter.Insert(values);
  }
  return stored;
}

StoredRows InsertDownloadedRoadRows(TDMF& store, const std::string& part,
                                    const DownloadedList& list) {
  const std::string sql =
      "INSERT INTO ROAD (PART, CODE, BIGO, DONG, RI, EXT2) VALUES (?, ?, ?, ?, ?, ?)";
  RowInserter inserter(store, sql, "InsertRoadD:" + sql);
  StoredRows stored(list.rows.size(), false);
  for (std::size_t i = 0; i < list.rows.size(); ++i) {
    const DownloadedAddress& address = list.rows[i];
    const std::string code = CodeOfRow(i);
    // Here RI takes the road name, and the building number goes to EXT2.
    const std::string_view values[] = {part,         code,       address.apt,
                                       address.dong, address.ri, address.bunji};
    stored[i] = inserter.Insert(values);
  }
  return stored;
}

void ShowDownloadedJibunRows(Grid& grid, const std::string& part, const DownloadedList& list,
                             const StoredRows& stored) {
  // Declared first, so the update ends last, after the check boxes are added, and also when a cell
  // cannot be written.
  GridUpdate update(grid);
  grid.SetRowCount(grid.HeaderRows() + ShownRowCount(list, stored) + grid.FooterRows());
  int row = grid.FirstDataRow();
  for (std::size_t i = 0; i < list.rows.size(); ++i) {
    // `row` moves on only for stored addresses while `i` counts them all. If the second of three
    // was refused, codes 0001 and 0003 stand in adjacent rows.
    if (!stored[i]) continue;
    const DownloadedAddress& address = list.rows[i];
    using namespace jibun_detail_col;
    grid.SetCell(row, kPart, part);
    grid.SetCell(row, kCode, CodeOfRow(i));
    grid.SetCell(row, kDetailAddress, address.apt);
    grid.SetCell(row, kLotNumber, address.bunji);
    grid.SetCell(row, kGroupCode, "0");
    grid.SetCell(row, kGroupName, "");
    ++row;
  }
  if (!list.cut_short) grid.AddCheckBoxes();
}

void ShowDownloadedRoadRows(Grid& grid, const std::string& part, const DownloadedList& list,
                            const StoredRows& stored) {
  GridUpdate update(grid);
  grid.SetRowCount(grid.HeaderRows() + ShownRowCount(list, stored) + grid.FooterRows());
  int row = grid.FirstDataRow();
  for (std::size_t i = 0; i < list.rows.size(); ++i) {
    if (!stored[i]) continue;
    const DownloadedAddress& address = list.rows[i];
    using namespace road_detail_col;
    grid.SetCell(row, kPart, part);
    grid.SetCell(row, kCode, CodeOfRow(i));
    grid.SetCell(row, kDetailAddress, address.apt);
    // Without a road name the town's name stands in the road-name column.
    if (!address.ri.empty()) grid.SetCell(row, kTownship, address.dong);
    // With `dong` A and `ri` B, the township shows A and the road name B. With `ri` empty, the
    // township cell is not written and the road name shows A.
    grid.SetCell(row, kRoadName, address.ri.empty() ? address.dong : address.ri);
    grid.SetCell(row, kBuildingNumber, address.bunji);
    grid.SetCell(row, kGroupCode, "0");
    grid.SetCell(row, kGroupName, "");
    ++row;
  }
  if (!list.cut_short) grid.AddCheckBoxes();
}

}  // namespace kelvane
