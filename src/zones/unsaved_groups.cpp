// Group assignments made in a detail grid stay on screen until its "입 력"
// stores them. Whatever would drop the grid first asks what to do with them,
// so that a click on another zone or the window's close box loses no work.
#include <exception>
#include <string>
#include <unordered_map>
#include <vector>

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
  bool (*stored_by_save)(const Grid&, int row);
  int part_col;
  int code_col;
  int group_code_col;
  int group_name_col;
  Grid Tmainf::*zones;
  int zone_code_col;
  void (Tmainf::*save)();
};

constexpr DetailGrids kJibunDetails{"JIBUN",
                                    "JU",
                                    &Tmainf::grd_jibun_detail,
                                    &JibunDetailRowIsStored,
                                    jibun_detail_col::kPart,
                                    jibun_detail_col::kCode,
                                    jibun_detail_col::kGroupCode,
                                    jibun_detail_col::kGroupName,
                                    &Tmainf::grd_jibun_master,
                                    jibun_master_col::kCode,
                                    &Tmainf::btn_jibun_detail_saveClick};
constexpr DetailGrids kRoadDetails{"ROAD",
                                   "RO",
                                   &Tmainf::grd_road_detail,
                                   &RoadDetailRowIsStored,
                                   road_detail_col::kPart,
                                   road_detail_col::kCode,
                                   road_detail_col::kGroupCode,
                                   road_detail_col::kGroupName,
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

// A detail row's group as the grid shows it: code and name.
struct ShownGroup {
  std::string code;
  std::string name;
};
using ShownGroups = std::unordered_map<std::string, ShownGroup>;  // by detail code

// Only the rows 입력 stores: a group on a row it leaves out is no work it
// could keep, and counting it would ask again after every save.
ShownGroups GroupsOnScreen(const Grid& grid, const DetailGrids& kind) {
  ShownGroups shown;
  for (int row = grid.FirstDataRow(); row < grid.DataRowsEnd(); ++row) {
    const std::string code = Trim(grid.Cell(row, kind.code_col));
    if (code.empty() || !kind.stored_by_save(grid, row)) continue;
    shown.emplace(
        code, ShownGroup{grid.Cell(row, kind.group_code_col), grid.Cell(row, kind.group_name_col)});
  }
  return shown;
}

// The rows of the table whose group differs from the one shown for them.
// Only rows the table holds count: a blank or typed row's group is not what
// the save of a group assignment stores. A table that cannot be read tells
// nothing about what differs from it.
std::vector<std::string> DifferingRows(Tmainf& form, const DetailGrids& kind,
                                       const std::string& part, const ShownGroups& shown) {
  std::vector<std::string> differing;
  if (part.empty()) return differing;
  Query query(form.dm);
  if (!form.OpenQuery(query,
                      std::string("SELECT CODE, EXT1 FROM \"") + kind.table + "\" WHERE PART = ?",
                      "UnsavedGroups: ", {part}) &&
      !query.Active()) {
    return differing;
  }
  for (; !query.Eof(); query.Next()) {
    const std::string code = Trim(query.Field(0));
    const auto found = shown.find(code);
    if (found != shown.end() && GroupOrNone(found->second.code) != GroupOrNone(query.Field(1))) {
      differing.push_back(code);
    }
  }
  return differing;
}

int UnsavedIn(Tmainf& form, const DetailGrids& kind) {
  const Grid& grid = form.*kind.details;
  return static_cast<int>(
      DifferingRows(form, kind, ShownPart(grid, kind), GroupsOnScreen(grid, kind)).size());
}

// Saves the grid with its button's own save; true when the table then holds
// every group shown. A row the table refused is only logged by the save, which
// shows the table's rows again: the operator's groups are put back on screen.
bool SaveShownGroups(Tmainf& form, const DetailGrids& kind) {
  Grid& grid = form.*kind.details;
  const std::string part = ShownPart(grid, kind);
  const ShownGroups before = GroupsOnScreen(grid, kind);
  (form.*kind.save)();
  if (DifferingRows(form, kind, part, before).empty()) return true;
  if (ShownPart(grid, kind) == part) {
    for (int row = grid.FirstDataRow(); row < grid.DataRowsEnd(); ++row) {
      const auto found = before.find(Trim(grid.Cell(row, kind.code_col)));
      if (found == before.end()) continue;
      grid.SetCell(row, kind.group_code_col, found->second.code);
      grid.SetCell(row, kind.group_name_col, found->second.name);
    }
  }
  return false;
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
    bool saved = true;
    for (const DetailGrids* kind : kBoth) {
      if (UnsavedIn(*this, *kind) > 0) saved = SaveShownGroups(*this, *kind) && saved;
    }
    // A save that did not reach the table leaves the assignments on screen:
    // nothing goes on over them.
    if (saved) return true;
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
