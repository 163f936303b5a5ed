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

}  // namespace

void WriteDownloadedJibunRows(Tmainf& form, const std::string& part, const DownloadedList& list) {
  Grid& grid = form.grd_jibun_detail;
  const std::string sql = "INSERT INTO JIBUN (PART, CODE, BIGO, RI) VALUES (?, ?, ?, ?)";
  RowInserter inserter(form.dm, sql, "InsertJibunD:" + sql);
  GridUpdate update(grid);
  grid.SetRowCount(grid.HeaderRows() + static_cast<int>(list.listed) + grid.FooterRows());
  int row = grid.FirstDataRow();
  for (std::size_t i = 0; i < list.rows.size(); ++i, ++row) {
    const DownloadedAddress& address = list.rows[i];
    const std::string code = DetailCode(static_cast<std::int64_t>(i) + 1);
    using namespace jibun_detail_col;
    grid.SetCell(row, kPart, part);
    grid.SetCell(row, kCode, code);
    grid.SetCell(row, kDetailAddress, address.apt);
    grid.SetCell(row, kLotNumber, address.bunji);
    grid.SetCell(row, kGroupCode, "0");
    grid.SetCell(row, kGroupName, "");
    const std::string_view values[] = {part, code, address.apt, address.bunji};
    inserter.Insert(values);
  }
  if (!list.cut_short) grid.AddCheckBoxes();
}

void WriteDownloadedRoadRows(Tmainf& form, const std::string& part, const DownloadedList& list) {
  Grid& grid = form.grd_road_detail;
  const std::string sql =
      "INSERT INTO ROAD (PART, CODE, BIGO, DONG, RI, EXT2) VALUES (?, ?, ?, ?, ?, ?)";
  RowInserter inserter(form.dm, sql, "InsertRoadD:" + sql);
  GridUpdate update(grid);
  grid.SetRowCount(grid.HeaderRows() + static_cast<int>(list.listed) + grid.FooterRows());
  int row = grid.FirstDataRow();
  for (std::size_t i = 0; i < list.rows.size(); ++i, ++row) {
    const DownloadedAddress& address = list.rows[i];
    const std::string code = DetailCode(static_cast<std::int64_t>(i) + 1);
    using namespace road_detail_col;
    grid.SetCell(row, kPart, part);
    grid.SetCell(row, kCode, code);
    grid.SetCell(row, kDetailAddress, address.apt);
    // Without a road name the town's name stands in the road-name column.
    if (!address.ri.empty()) grid.SetCell(row, kTownship, address.dong);
    grid.SetCell(row, kRoadName, address.ri.empty() ? address.dong : address.ri);
    grid.SetCell(row, kBuildingNumber, address.bunji);
    grid.SetCell(row, kGroupCode, "0");
    grid.SetCell(row, kGroupName, "");
    const std::string_view values[] = {part,         code,       address.apt,
                                       address.dong, address.ri, address.bunji};
    inserter.Insert(values);
  }
  if (!list.cut_short) grid.AddCheckBoxes();
}

}  // namespace kelvane
