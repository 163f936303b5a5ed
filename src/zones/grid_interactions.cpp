// The grid interactions that belong to no single list: the tick-all boxes, the
// assignment of a group to a detail row by clicking its group-name cell, and
// the single choice in the group grids.
#include <exception>

#include "app/mainf.h"
#include "common/global_module.h"
#include "common/text.h"

namespace kelvane {

namespace {

void TickAll(Grid& grid, bool ticked) {
  const CheckState state = ticked ? CheckState::Ticked : CheckState::Unticked;
  grid.BeginUpdate();
  for (int row = grid.FirstDataRow(); row < grid.DataRowsEnd(); ++row) {
    // The blank row of an emptied grid has no check box and gets none.
    if (grid.Check(row) != CheckState::None) grid.SetCheck(row, state);
  }
  grid.EndUpdate();
}

// Column 1 holds the group code and column 2 the group name in both detail
// grids; the group grids hold the name in column 1 and the code in column 2.
void PickGroup(Grid& details, const Grid& groups, int row, int col) {
  constexpr int kGroupCode = 1;
  constexpr int kGroupName = 2;
  if (col != kGroupName || !details.IsDataRow(row)) return;
  try {
    if (TextToInt(details.Cell(row, kGroupCode)) > 0) {
      details.SetCell(row, kGroupCode, "0");
      details.SetCell(row, kGroupName, "");
      return;
    }
  } catch (const std::exception&) {
    return;  // a code outside any number range: leave the row as it is
  }
  for (int group = groups.FirstDataRow(); group < groups.DataRowsEnd(); ++group) {
    if (!groups.IsTicked(group)) continue;
    details.SetCell(row, kGroupCode, Trim(groups.Cell(group, group_col::kCode)));
    details.SetCell(row, kGroupName, Trim(groups.Cell(group, group_col::kName)));
    return;
  }
}

void SingleChoice(Grid& groups, int clicked, bool state) {
  if (!groups.IsDataRow(clicked)) return;
  groups.BeginUpdate();
  if (groups.Check(clicked) != CheckState::None) {
    groups.SetCheck(clicked, state ? CheckState::Ticked : CheckState::Unticked);
  }
  for (int row = groups.FirstDataRow(); row < groups.DataRowsEnd(); ++row) {
    if (row != clicked && groups.IsTicked(row)) groups.SetCheck(row, CheckState::Unticked);
  }
  groups.EndUpdate();
}

}  // namespace

void Tmainf::chk_jibun_masterClick() { TickAll(grd_jibun_master, chk_jibun_master.checked); }
void Tmainf::chk_jibun_detailClick() { TickAll(grd_jibun_detail, chk_jibun_detail.checked); }
void Tmainf::chk_road_masterClick() { TickAll(grd_road_master, chk_road_master.checked); }
void Tmainf::chk_road_detailClick() { TickAll(grd_road_detail, chk_road_detail.checked); }

void Tmainf::grd_jibun_detailClickCell(int row, int col) {
  PickGroup(grd_jibun_detail, grd_group1, row, col);
}

void Tmainf::grd_road_detailClickCell(int row, int col) {
  PickGroup(grd_road_detail, grd_group2, row, col);
}

// The keyboard's way to the same assignment: the key acts on the focused row
// as a click on its group-name cell does.
void Tmainf::grd_jibun_detailGroupKey(int row) {
  PickGroup(grd_jibun_detail, grd_group1, row, jibun_detail_col::kGroupName);
}

void Tmainf::grd_road_detailGroupKey(int row) {
  PickGroup(grd_road_detail, grd_group2, row, road_detail_col::kGroupName);
}

void Tmainf::grd_group1CheckBoxClick(int col, int row, bool state) {
  SingleChoice(grd_group1, row, state);
}

void Tmainf::grd_group2CheckBoxClick(int col, int row, bool state) {
  SingleChoice(grd_group2, row, state);
}

}  // namespace kelvane
