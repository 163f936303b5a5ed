// The two lists the auto-registration dialog sends to the head office, in the
// row text of the exchange: fields joined by "|", each record closed by "||".
// Every cell is cleaned of the separators "&", "|" and "^" and sent as "x"
// when nothing is left, so that a record always has all of its fields.
#pragma once

#include <string>

#include "common/grid.h"

namespace kelvane {

// Columns of the dialog's three grids.
namespace setaddr_master_col {
enum : int { kFixed = 0, kAddress, kSido, kGugun, kDong, kRi, kCode };
}
namespace setaddr_detail_col {
enum : int { kCheck = 0, kGroupCode, kDetailAddress, kLotNumber, kCode };
}
namespace setaddr_change_col {
enum : int { kCheck = 0, kArea, kDetailAddress, kLotNumber, kSido, kGugun, kDong, kRi };
}

// One record per ticked detail row with a lot number, in grid order:
// lot number|detail address|group code (digits, "0" for none)||
std::string RegistrationList(const Grid& details);

// One record per ticked registered row with a lot number, in grid order:
// region|district|town|village|lot number||
std::string RemovalList(const Grid& registered);
// The number of records RemovalList holds.
int RemovalCount(const Grid& registered);

}  // namespace kelvane
