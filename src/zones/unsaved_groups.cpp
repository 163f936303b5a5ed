// Group assignments made in a detail grid stay on screen until its "입 력"
// stores them. Whatever would drop the grid first asks what to do with them,
// so that a click on another zone or the window's close box loses no work.
#include <exception>
#include <string>
#include <unordered_map>

#include "app/mainf.h"
#include "common/global_module.h"
#include "common/text.h"
#include "zones/codes.h"
#include "zones/zone_ops.h"

namespace kelvane {

namespace {

// What tells the two detail grids apart here.
struct DetailGrids {
  const char* table;
  const char* detail_prefix;
  Grid Tmainf::*details;
  int part_col;
  int code_col;
  int group_code_col;
  Grid Tmainf::*zones;
  int zone_code_col;
  void (Tmainf::*save)();
};

constexpr DetailGrids kJibunDetails{"JIBUN",
                                    "JU",
                                    &Tmainf::grd_jibun_detail,
                                    jibun_detail_col::kPart,
                                    jibun_detail_col::kCode,
                                    jibun_detail_col::kGroupCode,
                                    &Tmainf::grd_jibun_master,
                                    jibun_master_col::kCode,
                                    &Tmainf::btn_jibun_detail_saveClick};
constexpr DetailGrids kRoadDetails{"ROAD",
                                   "RO",
                                   &Tmainf::grd_road_detail,
                                   road_detail_col::kPart,
                                   road_detail_col::kCode,
                                   road_detail_col::kGroupCode,
                                   &Tmainf::grd_road_master,
                                   road_master_col::kCode,
                                   &Tmainf::btn_road_detail_saveClick};
constexpr const DetailGrids* kBoth[] = {&kJibunDetails, &kRoadDetails};

// "0", an empty code and anything that is no positive number all mean "no
// group", as they do to the click that assigns one.
std::string GroupOrNone(const std::string& code) {
  const std::string trimmed = Trim(code);
  try {
    return TextToInt(trimmed) > 0 ? trimmed : std::string();
  } catch (const std::exception&) {
    return trimmed;
  }
}

// The zone the rows on screen belong to ("JU"/"RO" and its code); empty when
// none does.
std::string ShownPart(const Grid& grid, const DetailGrids& kind) {
  for (int row = grid.FirstDataRow(); row < grid.DataRowsEnd(); ++row) {
    const std::string part = Trim(grid.Cell(row, kind.part_col));
    if (part.starts_with(kind.detail_prefix) && IsZoneCode(part.substr(2))) return part;
  }
  return {};
}

int UnsavedIn(Tmainf& form, const DetailGrids& kind) {
  const Grid& grid = form.*kind.details;
  const std::string part = ShownPart(grid, kind);
  if (part.empty()) return 0;
  Query query(form.dm);
  // A table that cannot be read tells nothing about what differs from it.
  if (!form.OpenQuery(query,
                      std::string("SELECT CODE, EXT1 FROM \"") + kind.table + "\" WHERE PART = ?",
                      "UnsavedGroups: ", {part}) &&
      !query.Active()) {
    return 0;
  }
  std::unordered_map<std::string, std::string> stored;
  for (; !query.Eof(); query.Next()) {
    stored.emplace(Trim(query.Field(0)), GroupOrNone(query.Field(1)));
  }
  int count = 0;
  for (int row = grid.FirstDataRow(); row < grid.DataRowsEnd(); ++row) {
    const std::string code = Trim(grid.Cell(row, kind.code_col));
    const std::string group = GroupOrNone(grid.Cell(row, kind.group_code_col));
    const auto found = stored.find(code);
    // Only rows the table holds: a blank or typed row's group is not what
    // the save of a group assignment stores.
    if (found != stored.end() && group != found->second) ++count;
  }
  return count;
}

// The zone grid's selection back on the zone whose details are on screen.
void SelectShownZone(Tmainf& form, const DetailGrids& kind) {
  const std::string zone = WithoutPrefix(ShownPart(form.*kind.details, kind));
  Grid& zones = form.*kind.zones;
  for (int row = zones.FirstDataRow(); row < zones.DataRowsEnd(); ++row) {
    if (Trim(zones.Cell(row, kind.zone_code_col)) == zone) {
      zones.SetCurrentRow(row);
      return;
    }
  }
}

}  // namespace

int Tmainf::UnsavedGroupCount() {
  int count = 0;
  for (const DetailGrids* kind : kBoth) count += UnsavedIn(*this, *kind);
  return count;
}

bool Tmainf::SettleUnsavedGroups() {
  const int count = UnsavedGroupCount();
  if (count == 0) return true;
  const SaveChoice choice =
      ui.AskSaveDiscardCancel(kCaption, "저장하지 않은 그룹 지정 " + std::to_string(count) +
                                            "건이 있습니다. 저장하시겠습니까?");
  if (choice == SaveChoice::Discard) return true;
  if (choice == SaveChoice::Save) {
    for (const DetailGrids* kind : kBoth) {
      if (UnsavedIn(*this, *kind) > 0) (this->*kind->save)();
    }
    // A save that did not reach the table (the operator was told) leaves the
    // assignments on screen: nothing goes on over them.
    if (UnsavedGroupCount() == 0) return true;
  }
  for (const DetailGrids* kind : kBoth) {
    if (UnsavedIn(*this, *kind) > 0) SelectShownZone(*this, *kind);
  }
  return false;
}

bool Tmainf::FormCloseQuery() {
  // An error while asking must not keep the operator from closing.
  try {
    return SettleUnsavedGroups();
  } catch (const std::exception&) {
    return true;
  }
}

}  // namespace kelvane
