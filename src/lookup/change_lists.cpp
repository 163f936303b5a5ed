/*
 * Turns the ticked rows of the auto-registration dialog's grids into the record text that is sent.
 * Both lists and the count pick their rows through Chosen, so the number shown to the operator
 * agrees with the records built. An empty string means that no row qualified.
 */
#include "lookup/change_lists.h"

#include "common/global_module.h"
#include "common/text.h"

namespace kelvane {

namespace {

void AppendCell(std::string& out, const Grid& grid, int row, int col) {
  out += StripSeparators(grid.Cell(row, col), "x");
}

// A row without a lot number cannot be added by the shops' programs.
bool Chosen(const Grid& grid, int row, int lot_col) {
  return grid.IsTicked(row) && !Trim(grid.Cell(row, lot_col)).empty();
}

}  // namespace

// A ticked row with lot number 12, detail address 101 and no group code gives "12|101|0||".
std::string RegistrationList(const Grid& details) {
  using namespace setaddr_detail_col;
  std::string list;
  for (int row = details.FirstDataRow(); row < details.DataRowsEnd(); ++row) {
    if (!Chosen(details, row, kLotNumber)) continue;
    AppendCell(list, details, row, kLotNumber);
    list += '|';
    AppendCell(list, details, row, kDetailAddress);
    list += '|';
    list += DigitsOrDefault(details.Cell(row, kGroupCode), "0");
    list += "||";
  }
  return list;
}

std::string RemovalList(const Grid& registered) {
  using namespace setaddr_change_col;
  std::string list;
  for (int row = registered.FirstDataRow(); row < registered.DataRowsEnd(); ++row) {
    if (!Chosen(registered, row, kLotNumber)) continue;
    // A blank district or village goes out as "x", which keeps the lot number in fifth place.
    for (int col : {kSido, kGugun, kDong, kRi}) {
      AppendCell(list, registered, row, col);
      list += '|';
    }
    AppendCell(list, registered, row, kLotNumber);
    list += "||";
  }
  return list;
}

int RemovalCount(const Grid& registered) {
  int count = 0;
  for (int row = registered.FirstDataRow(); row < registered.DataRowsEnd(); ++row) {
    if (Chosen(registered, row, setaddr_change_col::kLotNumber)) ++count;
  }
  return count;
}

}  // namespace kelvane
