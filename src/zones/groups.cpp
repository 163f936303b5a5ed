// The two group lists: lot-number groups (PART "JUSO") in grd_group1 and
// road-name groups (PART "ROAD") in grd_group2, their save with new numbers,
// their deletion, which releases the group from the detail rows, and the
// eight default lot-number groups.
#include <array>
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

// What tells the two group lists apart: the PART of their rows, the table of
// their detail rows, and the log tags.
struct GroupSystem {
  const char* part;
  const char* detail_table;
  const char* load_tag;
  const char* greatest_tag;
  const char* update_tag;
  const char* insert_tag;
};

constexpr GroupSystem kJibunGroups{
    "JUSO", "JIBUN", "LoadGROUP1: ", "LoadGROUP1: ", "UpdateGroup1:", "InsertGroup1:"};
constexpr GroupSystem kRoadGroups{
    "ROAD", "ROAD", "LoadGROUP: ", "LoadGROUP2: ", "UpdateGroup2:", "InsertGroup2:"};

constexpr const char* kReleaseTag = "UpdateRoadD:";
constexpr const char* kDeleteTag = "DeleteGroup2:";

constexpr std::array<const char*, 8> kDefaultGroups = {
    "아파트",           "모텔/호텔",          "빌딩",
    "관공서/은행",      "빌라/주택/오피스텔", "교회/성당/종교",
    "학교/학원/유치원", "병원/상가/공공업소"};

void LoadGroups(Tmainf& form, Grid& grid, const GroupSystem& system) {
  ClearGrid(grid);
  Query query(form.dm);
  if (!form.OpenQuery(query, "SELECT NAME, CODE FROM \"GROUP\" WHERE PART = ? ORDER BY NAME",
                      system.load_tag, {system.part})) {
    return;
  }
  static constexpr FieldColumn kMapping[] = {{0, group_col::kName}, {1, group_col::kCode}};
  FillGrid(grid, query, kMapping);
}

CommitOutcome SaveGroups(Tmainf& form, Grid& grid, const GroupSystem& system) {
  return RunCommitted(form.dm, [&] {
    Query query(form.dm);
    std::int64_t counter = GreatestCodeNumber(form.dm, "GROUP", system.part, system.greatest_tag);
    const std::string update = "UPDATE \"GROUP\" SET NAME = ? WHERE PART = ? AND CODE = ?";
    const std::string insert = "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES (?, ?, ?)";
    for (int row = grid.FirstDataRow(); row < grid.DataRowsEnd(); ++row) {
      const std::string name = Trim(grid.Cell(row, group_col::kName));
      if (name.empty()) continue;
      if (TextToInt(grid.Cell(row, group_col::kCode)) != 0) {
        form.ExecQuery(query, update, system.update_tag + update,
                       {name, system.part, Trim(grid.Cell(row, group_col::kCode))});
      } else {
        ++counter;
        form.ExecQuery(query, insert, system.insert_tag + insert,
                       {system.part, std::to_string(counter), name});
      }
    }
  });
}

// A row that was only typed is just taken out of the grid: no table holds it.
void DeleteGroup(Tmainf& form, Grid& grid, const GroupSystem& system) {
  const int row = grid.CurrentRow();
  const std::string code = Trim(grid.Cell(row, group_col::kCode));
  if (TextToInt(code) == 0) {
    ClearGridRow(grid, row);
    return;
  }
  const std::int64_t assigned =
      CountRows(form.dm,
                std::string("SELECT COUNT(*) FROM \"") + system.detail_table +
                    "\" WHERE PART <> ? AND EXT1 = ?",
                {system.part, code}, "CountDetails: ");
  if (!ConfirmDelete(form.ui, "그룹 '" + Trim(grid.Cell(row, group_col::kName)) +
                                  "'을(를) 삭제합니다. 이 그룹으로 지정된 상세주소 " +
                                  CountText(assigned) + "은 그룹이 해제됩니다.")) {
    return;
  }
  // The details are released and the group goes in one commit over the two
  // table files: never details without their group or a group kept for them.
  const CommitOutcome outcome = RunCommitted(
      form.dm,
      [&] {
        Query query(form.dm);
        // Only detail rows hold a group; zone rows keep other codes in EXT1.
        const std::string release = std::string("UPDATE \"") + system.detail_table +
                                    "\" SET EXT1 = '0' WHERE PART <> ? AND EXT1 = ?";
        form.ExecQuery(query, release, kReleaseTag + release, {system.part, code});
        const std::string remove = "DELETE FROM \"GROUP\" WHERE PART = ? AND CODE = ?";
        form.ExecQuery(query, remove, kDeleteTag + remove, {system.part, code});
      },
      TDMF::Span::kSeveralTables);
  LoadGroups(form, grid, system);
  if (!outcome.committed) TellNotStored(form.ui, outcome, StoreAction::kDelete);
}

// An error (a code that cannot be read as a number) ends the deletion
// silently; the list is reloaded all the same, as after a save.
void DeleteGroupOrReload(Tmainf& form, Grid& grid, const GroupSystem& system) {
  try {
    DeleteGroup(form, grid, system);
    return;
  } catch (const std::exception&) {
  }
  try {
    LoadGroups(form, grid, system);
  } catch (const std::exception&) {
  }
}

}  // namespace

void Tmainf::LoadGroup1() { LoadGroups(*this, grd_group1, kJibunGroups); }
void Tmainf::LoadGroup2() { LoadGroups(*this, grd_group2, kRoadGroups); }

void Tmainf::btn_group1_saveClick() {
  if (ExchangeRunning()) return;
  const CommitOutcome outcome = SaveGroups(*this, grd_group1, kJibunGroups);
  // A group that was not saved stays on screen as typed.
  if (!outcome.committed) return TellNotStored(ui, outcome, StoreAction::kSave, true);
  LoadGroup1();
}

void Tmainf::btn_group2_saveClick() {
  if (ExchangeRunning()) return;
  const CommitOutcome outcome = SaveGroups(*this, grd_group2, kRoadGroups);
  if (!outcome.committed) return TellNotStored(ui, outcome, StoreAction::kSave, true);
  LoadGroup2();
}

void Tmainf::btn_group1_delClick() {
  if (ExchangeRunning()) return;
  DeleteGroupOrReload(*this, grd_group1, kJibunGroups);
}

void Tmainf::btn_group2_delClick() {
  if (ExchangeRunning()) return;
  DeleteGroupOrReload(*this, grd_group2, kRoadGroups);
}

void Tmainf::grd_group1DblClick() {
  if (ExchangeRunning()) return;
  LoadGroup1();
}

void Tmainf::grd_group2DblClick() {
  if (ExchangeRunning()) return;
  LoadGroup2();
}

void Tmainf::SeedDefaultGroups() {
  try {
    if (TextToInt(grd_group1.Cell(grd_group1.FirstDataRow(), group_col::kCode)) != 0) return;
    // A group table that did not come whole from its files may be empty only
    // for this run (the operator has been told): no defaults over its data.
    if (dm.Troubled("GROUP")) return;
    std::string batch;
    std::vector<std::string> params;
    for (std::size_t i = 0; i < kDefaultGroups.size(); ++i) {
      if (!batch.empty()) batch += ";";
      batch += "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES (?, ?, ?)";
      params.insert(params.end(), {"JUSO", std::to_string(i + 1), kDefaultGroups[i]});
    }
    Query query(dm);
    ExecQuery(query, batch, "Group1:", params);
  } catch (const std::exception&) {
  }
  LoadGroup1();
}

}  // namespace kelvane
