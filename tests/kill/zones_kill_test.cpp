// The zone saves killed at random moments: the save of a zone's detail grid,
// the save of the group list and the deletion of a group that thousands of
// details belong to (which changes the detail table and the group table in
// one operation).
#include <gtest/gtest.h>

#include <string>

#include "kill_data.h"
#include "kill_rounds.h"

namespace kelvane::test {
namespace {

// The data row of a grid whose cell in `col` holds `text`; 0 when none does.
int RowHolding(const Grid& grid, int col, const std::string& text) {
  for (int row = grid.FirstDataRow(); row < grid.DataRowsEnd(); ++row) {
    if (grid.Cell(row, col) == text) return row;
  }
  return 0;
}

// The operator shows zone A0001, moves every detail to group 5, renames
// every one and types new ones under them, then presses "입 력".
int SaveEditedDetails(ChildProgram& program) {
  Tmainf& main = program.main;
  const int zone = RowHolding(main.grd_jibun_master, jibun_master_col::kCode, "A0001");
  if (zone == 0) return child_exit::kNoSuchRow;
  main.grd_jibun_masterClickCell(zone, jibun_master_col::kCode);
  Grid& details = main.grd_jibun_detail;
  if (details.DataRowCount() < 100) return child_exit::kOperationFailed;
  for (int row = details.FirstDataRow(); row < details.DataRowsEnd(); ++row) {
    details.SetCell(row, jibun_detail_col::kGroupCode, "5");
    details.SetCell(row, jibun_detail_col::kDetailAddress,
                    details.Cell(row, jibun_detail_col::kDetailAddress) + "1");
  }
  const int first_new = details.DataRowsEnd();
  details.SetRowCount(details.RowCount() + 40);
  for (int row = first_new; row < details.DataRowsEnd(); ++row) {
    details.SetCell(row, jibun_detail_col::kDetailAddress, "새 건물 " + std::to_string(row));
    details.SetCell(row, jibun_detail_col::kLotNumber, std::to_string(row) + "-1");
    details.SetCell(row, jibun_detail_col::kGroupCode, "2");
  }
  const std::size_t shown = program.ui.messages.size();
  main.btn_jibun_detail_saveClick();
  return program.ui.messages.size() == shown ? child_exit::kOk : child_exit::kUnexpectedMessage;
}

// The operator renames every lot-number group, types three new ones and
// presses the group save.
int SaveEditedGroups(ChildProgram& program) {
  Tmainf& main = program.main;
  Grid& groups = main.grd_group1;
  if (groups.DataRowCount() < 8) return child_exit::kOperationFailed;
  for (int row = groups.FirstDataRow(); row < groups.DataRowsEnd(); ++row) {
    groups.SetCell(row, group_col::kName, groups.Cell(row, group_col::kName) + "*");
  }
  const int first_new = groups.DataRowsEnd();
  groups.SetRowCount(groups.RowCount() + 3);
  for (int row = first_new; row < groups.DataRowsEnd(); ++row) {
    groups.SetCell(row, group_col::kName, "새 그룹 " + std::to_string(row));
  }
  const std::size_t shown = program.ui.messages.size();
  main.btn_group1_saveClick();
  return program.ui.messages.size() == shown ? child_exit::kOk : child_exit::kUnexpectedMessage;
}

// The operator picks group 3 and deletes it, answering the question with OK.
// Once it is gone there is nothing to pick.
int DeleteGroupThree(ChildProgram& program) {
  Tmainf& main = program.main;
  const int row = RowHolding(main.grd_group1, group_col::kCode, "3");
  if (row == 0) return child_exit::kOk;
  main.grd_group1.SetCurrentRow(row);
  const std::size_t shown = program.ui.messages.size();
  main.btn_group1_delClick();
  return program.ui.messages.size() == shown + 1 ? child_exit::kOk : child_exit::kUnexpectedMessage;
}

struct ZoneCase {
  const char* name;
  int (*operation)(ChildProgram&);
};

TEST(ZonesKillTest, ZoneSavesLeaveTheTablesBeforeOrAfterNeverAMix) {
  OfficeProcess office;
  TempDir dir;
  // Zone A0001 holds thousands of details, every eighth of them in group 3.
  const fs::path local = dir.path() / "local";
  ASSERT_NO_FATAL_FAILURE(FillStore(local, [](TDMF& dm) {
    AddGroups(dm, "JUSO", DefaultGroupNames());
    AddJibunZones(dm, "구역", 1, 3000);
    AddGroups(dm, "ROAD", {"상가"});
    AddRoadZones(dm, "구역", 1, 20, 1);
  }));

  for (const ZoneCase& c :
       {ZoneCase{"detail save", &SaveEditedDetails}, ZoneCase{"group save", &SaveEditedGroups},
        ZoneCase{"group delete", &DeleteGroupThree}}) {
    KillScenario scenario;
    scenario.name = c.name;
    scenario.office = &office;
    scenario.before_root = local;
    scenario.operation = c.operation;
    scenario.rounds = 8;
    KillRounds rounds(std::move(scenario));
    rounds.Run();
  }
}

}  // namespace
}  // namespace kelvane::test
