// The road-name page: zones (ROAD rows with PART "ROAD") and the details of
// one zone (PART "RO" and the zone code). A detail keeps its road name and
// township in DONG and RI: with a township, DONG is the township and RI the
// road name; without one, DONG is the road name and RI is empty.
#include <exception>
#include <string>

#include "app/mainf.h"
#include "common/global_module.h"
#include "common/text.h"
#include "zones/codes.h"
#include "zones/grid_fill.h"
#include "zones/zone_ops.h"

namespace kelvane {

namespace {

constexpr const char* kZonePart = "ROAD";
constexpr const char* kDetailPrefix = "RO";

bool IsRoadDetailPart(const std::string& part) {
  return part.starts_with(kDetailPrefix) && IsZoneCode(part.substr(2));
}

// The zone the detail rows carry: the first row whose PART cell names one
// (typed rows carry none). Empty when none does.
std::string ShownRoadPart(const Grid& details) {
  for (int row = details.FirstDataRow(); row < details.DataRowsEnd(); ++row) {
    std::string part = Trim(details.Cell(row, road_detail_col::kPart));
    if (IsRoadDetailPart(part)) return part;
  }
  return {};
}

// The detail PART of the zone whose details are on screen: the zone the detail
// rows carry, else the zone grid's current row. The rows come first because
// moving the zone grid's cursor does not reload the details, and a save under
// another zone would overwrite that zone's rows of the same codes.
std::string RoadDetailPart(const Tmainf& form) {
  std::string from_rows = ShownRoadPart(form.grd_road_detail);
  if (!from_rows.empty()) return from_rows;
  const Grid& zones = form.grd_road_master;
  const std::string current = Trim(zones.Cell(zones.CurrentRow(), road_master_col::kCode));
  if (current.empty()) return {};
  return kDetailPrefix + current;
}

// Resets grd_road_detail and fills it from the table; false when the zone has
// no rows or the query failed.
bool ShowRoadDetails(Tmainf& form, const std::string& part) {
  Grid& grid = form.grd_road_detail;
  ClearGrid(grid);
  Query query(form.dm);
  if (!form.OpenQuery(query,
                      "SELECT EXT1, EXT2, BIGO, CODE, DONG, RI FROM ROAD WHERE PART = ? "
                      "ORDER BY DONG, RI, BIGO, CODE",
                      "LoadRoadJ: ", {part})) {
    return false;
  }
  using namespace road_detail_col;
  static constexpr FieldColumn kMapping[] = {
      {0, kGroupCode}, {1, kBuildingNumber}, {2, kDetailAddress}, {3, kCode}};
  const auto names = GroupNamesByCode(form.grd_group2);
  FillGrid(grid, query, kMapping, [&](const Query& q, Grid& g, int row) {
    const auto found = names.find(g.Cell(row, kGroupCode));
    if (found != names.end()) g.SetCell(row, kGroupName, found->second);
    // A road name of blanks still marks a row with a township.
    const std::string ri = q.Field(5);
    if (!ri.empty()) {
      g.SetCell(row, kRoadName, Trim(ri));
      g.SetCell(row, kTownship, Trim(q.Field(4)));
    } else {
      g.SetCell(row, kRoadName, Trim(q.Field(4)));
    }
    g.SetCell(row, kPart, part);
  });
  return true;
}

// `walked`: the walk went through every row; an error that ended it early
// (its rows before the error are kept) leaves it false.
CommitOutcome SaveRoadDetails(Tmainf& form, const std::string& part, bool& walked) {
  walked = false;
  return RunCommitted(form.dm, [&] {
    using namespace road_detail_col;
    Grid& grid = form.grd_road_detail;
    Query query(form.dm);
    std::int64_t counter = GreatestDetailNumber(form.dm, "ROAD", part, "LoadRoad: ");
    const std::string update =
        "UPDATE ROAD SET BIGO = ?, DONG = ?, RI = ?, EXT1 = ?, EXT2 = ? WHERE PART = ? AND CODE = "
        "?";
    const std::string insert =
        "INSERT INTO ROAD (PART, CODE, BIGO, DONG, RI, EXT1, EXT2) VALUES (?, ?, ?, ?, ?, ?, ?)";
    for (int row = grid.FirstDataRow(); row < grid.DataRowsEnd(); ++row) {
      const std::string road = Trim(grid.Cell(row, kRoadName));
      const std::string number = Trim(grid.Cell(row, kBuildingNumber));
      if (!RoadDetailRowIsStored(grid, row)) continue;
      const std::string township = Trim(grid.Cell(row, kTownship));
      const std::string dong = township.empty() ? road : township;
      const std::string ri = township.empty() ? std::string() : road;
      const std::string address = Trim(grid.Cell(row, kDetailAddress));
      const std::string group = Trim(grid.Cell(row, kGroupCode));
      if (TextToInt(grid.Cell(row, kCode)) != 0) {
        form.ExecQuery(query, update, "UpdateRoadD:" + update,
                       {address, dong, ri, group, number, part, Trim(grid.Cell(row, kCode))});
      } else {
        ++counter;  // as on the lot-number page: the first new row takes greatest + 2
        form.ExecQuery(query, insert, "InsertRoadD:" + insert,
                       {part, DetailCode(counter + 1), address, dong, ri, group, number});
      }
    }
    walked = true;
  });
}

}  // namespace

void Tmainf::LoadRoadMaster() {
  ClearGrid(grd_road_master);
  ClearGrid(grd_road_detail);
  Query query(dm);
  if (!OpenQuery(query,
                 "SELECT BIGO, CODE, SIDO, GUGUN, DONG FROM ROAD WHERE PART = ? "
                 "ORDER BY SIDO, GUGUN, DONG, RI",
                 "LoadRoadM: ", {kZonePart})) {
    return;
  }
  using namespace road_master_col;
  static constexpr FieldColumn kMapping[] = {
      {0, kAddress}, {1, kCode}, {2, kSido}, {3, kGugun}, {4, kDong}};
  FillGrid(grd_road_master, query, kMapping);
}

void Tmainf::LoadRoadDetail(const std::string& zone_code) {
  if (zone_code.empty()) return;
  if (!ShowRoadDetails(*this, kDetailPrefix + zone_code)) DownloadRoadDetail(zone_code);
}

void Tmainf::grd_road_masterClickCell(int row, int col) {
  if (ExchangeRunning() || !grd_road_master.IsDataRow(row)) return;
  try {
    if (!SettleUnsavedGroups()) return;
    grd_road_master.SetCurrentRow(row);
    const std::string zone = Trim(grd_road_master.Cell(row, road_master_col::kCode));
    if (!zone.empty()) LoadRoadDetail(zone);
  } catch (const std::exception&) {
  }
}

void Tmainf::grd_road_masterDblClick() {
  if (ExchangeRunning()) return;
  if (!SettleUnsavedGroups()) return;
  LoadRoadMaster();
}

void Tmainf::btn_road_master_delClick() {
  if (ExchangeRunning()) return;
  try {
    if (!SettleUnsavedGroups()) return;
    const ChosenRows chosen = TickedOrCurrent(grd_road_master);
    if (!ConfirmDelete(ui, ZonesToDelete(dm, grd_road_master, chosen, road_master_col::kCode,
                                         "ROAD", kDetailPrefix))) {
      return;
    }
    const CommitOutcome outcome = RunCommitted(dm, [&] {
      Query query(dm);
      const std::string zone_row = "DELETE FROM ROAD WHERE PART = ? AND CODE = ?";
      const std::string detail_rows = "DELETE FROM ROAD WHERE PART = ?";
      for (int row : chosen.rows) {
        const std::string zone = Trim(grd_road_master.Cell(row, road_master_col::kCode));
        if (zone.empty()) continue;
        ExecQuery(query, zone_row, "DeleteRoadM:" + zone_row, {kZonePart, zone});
        ExecQuery(query, detail_rows, "DeleteRoadD:" + detail_rows, {kDetailPrefix + zone});
      }
    });
    LoadRoadMaster();
    if (!outcome.committed) TellNotStored(ui, outcome, StoreAction::kDelete);
  } catch (const std::exception&) {
  }
}

void Tmainf::btn_road_detail_saveClick() {
  if (ExchangeRunning()) return;
  try {
    LoadingPanelScope panel(*this);
    // Without a zone for the rows nothing can be written, and nothing is
    // said to be done.
    const std::string part = RoadDetailPart(*this);
    if (part.empty()) return;
    bool walked = false;
    const CommitOutcome outcome = SaveRoadDetails(*this, part, walked);
    if (!outcome.committed) {
      // What the operator typed stays on screen, to be saved again.
      TellNotStored(ui, outcome, StoreAction::kSave, true);
      return;
    }
    // New rows show their codes at once, so that a second save updates them.
    ShowRoadDetails(*this, part);
    // An error that ended the save early skips the message.
    if (!walked) return;
    ShowMessageBox(ui, "도로명수정", MsgKind::Information, "수정완료되었습니다.");
  } catch (const std::exception&) {
  }
}

void Tmainf::btn_road_detail_delClick() {
  if (ExchangeRunning()) return;
  try {
    const Grid& grid = grd_road_detail;
    const std::string part = ShownRoadPart(grid);
    const ChosenRows chosen = TickedOrCurrent(grid);
    // Taken by their codes: saving unsaved groups first shows the rows anew.
    const std::vector<std::string> codes = ChosenCodes(grid, chosen, road_detail_col::kCode);
    const std::string question = DetailsToDelete(grid, chosen, road_detail_col::kCode);
    if (!SettleUnsavedGroups()) return;
    if (!ConfirmDelete(ui, question)) return;
    const CommitOutcome outcome = RunCommitted(dm, [&] {
      Query query(dm);
      const std::string remove = "DELETE FROM ROAD WHERE PART = ? AND CODE = ?";
      for (const std::string& code : codes) {
        if (part.empty()) continue;
        ExecQuery(query, remove, "UpdateGroup:" + remove, {part, code});
      }
    });
    LoadRoadDetail(WithoutPrefix(part));
    if (!outcome.committed) TellNotStored(ui, outcome, StoreAction::kDelete);
  } catch (const std::exception&) {
  }
}

}  // namespace kelvane
