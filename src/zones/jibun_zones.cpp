// The lot-number page: the zone list (JIBUN rows with PART "JUSO") and the
// details of one zone (PART "JU" and the zone code), with their deletion and
// the save of the detail grid.
#include <exception>
#include <string>

#include "app/mainf.h"
#include "common/global_module.h"
#include "common/text.h"
#include "zones/codes.h"
#include "zones/grid_fill.h"
#include "zones/jibun_details.h"
#include "zones/zone_ops.h"

namespace kelvane {

namespace {

constexpr const char* kZonePart = "JUSO";
constexpr const char* kDetailPrefix = "JU";

// The zone the detail rows carry: the first row whose PART cell names one (a
// blank row inserted above the others names none). Empty when none does.
std::string ShownJibunPart(const Grid& details) {
  for (int row = details.FirstDataRow(); row < details.DataRowsEnd(); ++row) {
    std::string part = Trim(details.Cell(row, jibun_detail_col::kPart));
    if (part.starts_with(kDetailPrefix) && IsZoneCode(part.substr(2))) return part;
  }
  return {};
}

// The detail PART of the zone whose details are on screen: the rows' own zone
// first, then the zone of the last click, then the zone grid's current row.
// Empty when none of them names a zone.
std::string JibunDetailPart(const Tmainf& form) {
  const Grid& details = form.grd_jibun_detail;
  std::string from_rows = ShownJibunPart(details);
  if (!from_rows.empty()) return from_rows;
  const std::string clicked = Trim(details.Hint());
  if (IsZoneCode(clicked)) return kDetailPrefix + clicked;
  const Grid& zones = form.grd_jibun_master;
  const std::string current = Trim(zones.Cell(zones.CurrentRow(), jibun_master_col::kCode));
  if (current.empty()) return {};
  return kDetailPrefix + current;
}

CommitOutcome SaveJibunDetails(Tmainf& form, const std::string& part) {
  return RunCommitted(form.dm, [&] {
    Grid& grid = form.grd_jibun_detail;
    Query query(form.dm);
    std::int64_t counter = GreatestDetailNumber(form.dm, "JIBUN", part, "LoadRoad: ");
    const std::string update =
        "UPDATE JIBUN SET BIGO = ?, RI = ?, EXT1 = ? WHERE PART = ? AND CODE = ?";
    const std::string insert =
        "INSERT INTO JIBUN (PART, CODE, BIGO, RI, EXT1) VALUES (?, ?, ?, ?, ?)";
    for (int row = grid.FirstDataRow(); row < grid.DataRowsEnd(); ++row) {
      if (!JibunDetailRowIsStored(grid, row)) continue;
      const std::string address = Trim(grid.Cell(row, jibun_detail_col::kDetailAddress));
      const std::string lot = Trim(grid.Cell(row, jibun_detail_col::kLotNumber));
      const std::string group = Trim(grid.Cell(row, jibun_detail_col::kGroupCode));
      if (TextToInt(grid.Cell(row, jibun_detail_col::kCode)) != 0) {
        form.ExecQuery(query, update, "UpdateRoadD:" + update,
                       {address, lot, group, part, Trim(grid.Cell(row, jibun_detail_col::kCode))});
      } else {
        // The first new row takes the greatest code plus two: the numbering
        // the head office and the shops already know.
        ++counter;
        form.ExecQuery(query, insert, "InsertRoadD:" + insert,
                       {part, DetailCode(counter + 1), address, lot, group});
      }
    }
  });
}

}  // namespace

bool ShowJibunDetails(Tmainf& form, const std::string& part) {
  Grid& grid = form.grd_jibun_detail;
  ClearGrid(grid);
  Query query(form.dm);
  if (!form.OpenQuery(query,
                      "SELECT EXT1, BIGO, RI, CODE FROM JIBUN WHERE PART = ? ORDER BY BIGO, CODE",
                      "LoadJibunD: ", {part})) {
    return false;
  }
  static constexpr FieldColumn kMapping[] = {{0, jibun_detail_col::kGroupCode},
                                             {1, jibun_detail_col::kDetailAddress},
                                             {2, jibun_detail_col::kLotNumber},
                                             {3, jibun_detail_col::kCode}};
  const auto names = GroupNamesByCode(form.grd_group1);
  FillGrid(grid, query, kMapping, [&](const Query&, Grid& g, int row) {
    const auto found = names.find(g.Cell(row, jibun_detail_col::kGroupCode));
    if (found != names.end()) g.SetCell(row, jibun_detail_col::kGroupName, found->second);
    g.SetCell(row, jibun_detail_col::kPart, part);
  });
  return true;
}

void Tmainf::LoadJibunMaster() {
  ClearGrid(grd_jibun_master);
  ClearGrid(grd_jibun_detail);
  Query query(dm);
  if (!OpenQuery(query,
                 "SELECT BIGO, CODE, EXT1, EXT2, EXT3, SIDO, GUGUN, DONG, RI FROM JIBUN "
                 "WHERE PART = ? ORDER BY SIDO, GUGUN, DONG, RI",
                 "LoadJibunM: ", {kZonePart})) {
    return;
  }
  using namespace jibun_master_col;
  static constexpr FieldColumn kMapping[] = {{0, kAddress},  {1, kCode},       {2, kManagement},
                                             {3, kRoadCode}, {4, kTownSerial}, {5, kSido},
                                             {6, kGugun},    {7, kDong},       {8, kRi}};
  FillGrid(grd_jibun_master, query, kMapping);
}

void Tmainf::LoadJibunDetail(const std::string& zone_code, const std::string& management_code) {
  if (zone_code.empty()) return;
  if (!ShowJibunDetails(*this, kDetailPrefix + zone_code)) DownloadJibunDetail(zone_code);
}

void Tmainf::grd_jibun_masterClickCell(int row, int col) {
  if (ExchangeRunning() || !grd_jibun_master.IsDataRow(row)) return;
  try {
    if (!SettleUnsavedGroups()) return;
    // The download reads the zone's place names from the current row.
    grd_jibun_master.SetCurrentRow(row);
    const std::string zone = Trim(grd_jibun_master.Cell(row, jibun_master_col::kCode));
    if (zone.empty()) return;
    LoadJibunDetail(zone, Trim(grd_jibun_master.Cell(row, jibun_master_col::kManagement)));
    grd_jibun_detail.SetHint(zone);
  } catch (const std::exception&) {
  }
}

void Tmainf::grd_jibun_masterDblClick() {
  if (ExchangeRunning()) return;
  if (!SettleUnsavedGroups()) return;
  LoadJibunMaster();
}

void Tmainf::btn_jibun_master_delClick() {
  if (ExchangeRunning()) return;
  try {
    if (!SettleUnsavedGroups()) return;
    const ChosenRows chosen = TickedOrCurrent(grd_jibun_master);
    if (!ConfirmDelete(ui, ZonesToDelete(dm, grd_jibun_master, chosen, jibun_master_col::kCode,
                                         "JIBUN", kDetailPrefix))) {
      return;
    }
    const CommitOutcome outcome = RunCommitted(dm, [&] {
      Query query(dm);
      const std::string zone_row = "DELETE FROM JIBUN WHERE PART = ? AND CODE = ?";
      const std::string detail_rows = "DELETE FROM JIBUN WHERE PART = ?";
      for (int row : chosen.rows) {
        const std::string zone = Trim(grd_jibun_master.Cell(row, jibun_master_col::kCode));
        if (zone.empty()) continue;
        ExecQuery(query, zone_row, "DeleteJibunM:" + zone_row, {kZonePart, zone});
        ExecQuery(query, detail_rows, "DeleteJibunD:" + detail_rows, {kDetailPrefix + zone});
      }
    });
    LoadJibunMaster();
    if (!outcome.committed) TellNotStored(ui, outcome, StoreAction::kDelete);
  } catch (const std::exception&) {
  }
}

void Tmainf::btn_jibun_detail_saveClick() {
  if (ExchangeRunning()) return;
  try {
    LoadingPanelScope panel(*this);
    const std::string part = JibunDetailPart(*this);
    if (part.empty()) return;
    const CommitOutcome outcome = SaveJibunDetails(*this, part);
    if (!outcome.committed) {
      // What the operator typed stays on screen, to be saved again.
      TellNotStored(ui, outcome, StoreAction::kSave, true);
      return;
    }
    // New rows show their codes at once, so that a second save updates them
    // instead of inserting them again.
    ShowJibunDetails(*this, part);
  } catch (const std::exception&) {
  }
}

void Tmainf::btn_jibun_detail_delClick() {
  if (ExchangeRunning()) return;
  try {
    const Grid& grid = grd_jibun_detail;
    const std::string part = ShownJibunPart(grid);
    const ChosenRows chosen = TickedOrCurrent(grid);
    // Taken by their codes: saving unsaved groups first shows the rows anew.
    const std::vector<std::string> codes = ChosenCodes(grid, chosen, jibun_detail_col::kCode);
    const std::string question = DetailsToDelete(grid, chosen, jibun_detail_col::kCode);
    if (!SettleUnsavedGroups()) return;
    if (!ConfirmDelete(ui, question)) return;
    const CommitOutcome outcome = RunCommitted(dm, [&] {
      Query query(dm);
      const std::string remove = "DELETE FROM JIBUN WHERE PART = ? AND CODE = ?";
      const std::string tag = chosen.ticked ? "DeleteJIBUN:" : "UpdateJUBIN:";
      for (const std::string& code : codes) {
        if (part.empty()) continue;
        ExecQuery(query, remove, tag + remove, {part, code});
      }
    });
    LoadJibunDetail(WithoutPrefix(part), "");
    if (!outcome.committed) TellNotStored(ui, outcome, StoreAction::kDelete);
  } catch (const std::exception&) {
  }
}

}  // namespace kelvane
