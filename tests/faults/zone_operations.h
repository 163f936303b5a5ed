// The operator's saves and deletions of zones, details and groups, and the
// address search's zone save, as the fault loops and the power-cut loops run
// them: what the operator did before (no fault), the click that changes the
// tables, and the base data they start from.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/mainf.h"
#include "lookup/addressf.h"
#include "support/store_probe.h"

namespace kelvane::test {

inline int RowOf(const Grid& grid, int column, const std::string& code) {
  for (int row = grid.FirstDataRow(); row < grid.DataRowsEnd(); ++row) {
    if (grid.Cell(row, column) == code) return row;
  }
  ADD_FAILURE() << "no row " << code;
  return grid.FirstDataRow();
}

inline void ShowJibunZone(Tmainf& form, const std::string& code) {
  form.LoadJibunMaster();
  form.grd_jibun_masterClickCell(RowOf(form.grd_jibun_master, jibun_master_col::kCode, code), 1);
}

inline void ShowRoadZone(Tmainf& form, const std::string& code) {
  form.LoadRoadMaster();
  form.grd_road_masterClickCell(RowOf(form.grd_road_master, road_master_col::kCode, code), 1);
}

// The address search dialog of the case at hand, searched and ticked before
// the fault is armed; the save is the operation.
inline std::unique_ptr<Taddressf>& AddressDialog() {
  static std::unique_ptr<Taddressf> dialog;
  return dialog;
}

// Searches the catalogue and ticks the first three towns found: new zones,
// and for a town the table holds already, its codes refreshed.
inline void SearchAndTick(Tmainf& f, int tag, const std::string& text) {
  auto& dialog = AddressDialog();
  dialog = std::make_unique<Taddressf>(f);
  dialog->Tag = tag;
  dialog->FormShow();
  dialog->txt_jibun_search = text;
  dialog->txt_road_search = text;
  if (tag == Taddressf::kRoadTag) {
    dialog->btn_road_searchClick();
  } else {
    dialog->btn_jibun_searchClick();
  }
  Grid& grid = dialog->grd_address;
  ASSERT_GE(grid.DataRowCount(), 3) << text;
  for (int row = grid.FirstDataRow(); row < grid.FirstDataRow() + 3; ++row) {
    grid.SetCheck(row, CheckState::Ticked);
  }
}

inline void SaveAddressZones(Tmainf&) {
  AddressDialog()->btn_jibun_saveClick();
  AddressDialog().reset();
}

struct OperationCase {
  const char* name;
  const char* not_kept;                  // the words of the warning when nothing was kept
  std::function<void(Tmainf&)> prepare;  // what the operator did before (no fault)
  std::function<void(Tmainf&)> act;      // the click that changes the tables
};

inline const std::vector<OperationCase>& Operations() {
  static const std::vector<OperationCase> operations = {
      {"lot-number detail save", "저장되지 않았습니다",
       [](Tmainf& f) {
         ShowJibunZone(f, "A0001");
         Grid& grid = f.grd_jibun_detail;
         grid.SetCell(1, jibun_detail_col::kDetailAddress, "고친 단지");
         grid.SetCell(2, jibun_detail_col::kGroupCode, "2");
         grid.InsertRow(grid.DataRowsEnd());
         grid.SetCell(grid.DataRowsEnd() - 1, jibun_detail_col::kDetailAddress, "새 단지");
         grid.SetCell(grid.DataRowsEnd() - 1, jibun_detail_col::kLotNumber, "9-9");
       },
       [](Tmainf& f) { f.btn_jibun_detail_saveClick(); }},
      {"road-name detail save", "저장되지 않았습니다",
       [](Tmainf& f) {
         ShowRoadZone(f, "A0001");
         Grid& grid = f.grd_road_detail;
         grid.SetCell(1, road_detail_col::kDetailAddress, "고친 건물");
         grid.SetCell(2, road_detail_col::kBuildingNumber, "77");
       },
       [](Tmainf& f) { f.btn_road_detail_saveClick(); }},
      {"lot-number zone deletion", "삭제되지 않았습니다",
       [](Tmainf& f) {
         f.LoadJibunMaster();
         f.grd_jibun_master.SetCurrentRow(
             RowOf(f.grd_jibun_master, jibun_master_col::kCode, "A0001"));
       },
       [](Tmainf& f) { f.btn_jibun_master_delClick(); }},
      {"road-name zone deletion", "삭제되지 않았습니다",
       [](Tmainf& f) {
         f.LoadRoadMaster();
         f.grd_road_master.SetCurrentRow(RowOf(f.grd_road_master, road_master_col::kCode, "A0001"));
       },
       [](Tmainf& f) { f.btn_road_master_delClick(); }},
      {"lot-number detail deletion", "삭제되지 않았습니다",
       [](Tmainf& f) {
         ShowJibunZone(f, "A0001");
         f.grd_jibun_detail.SetCurrentRow(1);
       },
       [](Tmainf& f) { f.btn_jibun_detail_delClick(); }},
      {"road-name detail deletion", "삭제되지 않았습니다",
       [](Tmainf& f) {
         ShowRoadZone(f, "A0001");
         f.grd_road_detail.SetCurrentRow(2);
       },
       [](Tmainf& f) { f.btn_road_detail_delClick(); }},
      {"lot-number group save", "저장되지 않았습니다",
       [](Tmainf& f) {
         f.LoadGroup1();
         Grid& grid = f.grd_group1;
         grid.SetCell(RowOf(grid, group_col::kCode, "2"), group_col::kName, "큰 빌딩");
         grid.InsertRow(grid.DataRowsEnd());
         grid.SetCell(grid.DataRowsEnd() - 1, group_col::kName, "새 그룹");
       },
       [](Tmainf& f) { f.btn_group1_saveClick(); }},
      {"road-name group save", "저장되지 않았습니다",
       [](Tmainf& f) {
         f.LoadGroup2();
         Grid& grid = f.grd_group2;
         grid.InsertRow(grid.DataRowsEnd());
         grid.SetCell(grid.DataRowsEnd() - 1, group_col::kName, "새 도로 그룹");
       },
       [](Tmainf& f) { f.btn_group2_saveClick(); }},
      // Releases the group's details in JIBUN and deletes it from GROUP: two
      // table files, one commit.
      {"lot-number group deletion", "삭제되지 않았습니다",
       [](Tmainf& f) {
         f.LoadGroup1();
         f.grd_group1.SetCurrentRow(RowOf(f.grd_group1, group_col::kCode, "1"));
       },
       [](Tmainf& f) { f.btn_group1_delClick(); }},
      {"road-name group deletion", "삭제되지 않았습니다",
       [](Tmainf& f) {
         f.LoadGroup2();
         f.grd_group2.SetCurrentRow(RowOf(f.grd_group2, group_col::kCode, "1"));
       },
       [](Tmainf& f) { f.btn_group2_delClick(); }},
      // The zones the address search adds (and the codes it refreshes).
      {"address search lot-number zone save", "저장되지 않았습니다",
       [](Tmainf& f) { SearchAndTick(f, 0, "강남"); }, SaveAddressZones},
      {"address search road-name zone save", "저장되지 않았습니다",
       [](Tmainf& f) { SearchAndTick(f, Taddressf::kRoadTag, "영등포"); }, SaveAddressZones},
  };
  return operations;
}

inline void PutZoneBaseData(TDMF& dm) {
  const auto Exec = [&dm](const std::string& sql) { ExecOrFail(dm, sql); };
  Exec("DELETE FROM JIBUN");
  Exec("DELETE FROM ROAD");
  Exec("DELETE FROM \"GROUP\"");
  Exec(
      "INSERT INTO JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG, RI) VALUES "
      "('JUSO', 'A0001', '서울특별시 강남구 역삼동', '서울특별시', '강남구', '역삼동', ''), "
      "('JUSO', 'A0002', '경기도 양평군 양평읍', '경기도', '양평군', '양평읍', '')");
  Exec(
      "INSERT INTO JIBUN (PART, CODE, BIGO, RI, EXT1) VALUES "
      "('JUA0001', '0001', '래미안', '1-1', '1'), ('JUA0001', '0002', '아이파크', '2', '0'), "
      "('JUA0002', '0001', '현대', '3', '1')");
  Exec(
      "INSERT INTO ROAD (PART, CODE, BIGO, SIDO, GUGUN, DONG) VALUES "
      "('ROAD', 'A0001', '부산광역시 기장군 기장읍', '부산광역시', '기장군', '기장읍')");
  Exec(
      "INSERT INTO ROAD (PART, CODE, BIGO, DONG, RI, EXT1, EXT2) VALUES "
      "('ROA0001', '0001', '기장 현대', '기장읍', '차성로', '1', '12'), "
      "('ROA0001', '0002', '자이', '기장읍', '차성로', '0', '14')");
  Exec(
      "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES ('JUSO', '1', '아파트'), "
      "('JUSO', '2', '빌딩'), ('ROAD', '1', '상가')");
}

}  // namespace kelvane::test
