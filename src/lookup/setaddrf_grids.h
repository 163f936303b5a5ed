// The three grids of the auto-registration dialog, with their columns. Kept
// apart so that the list builders can be tested on the dialog's own grids.
#pragma once

#include "common/grid.h"

namespace kelvane {

Grid MakeSetaddrfMasterGrid();
Grid MakeSetaddrfDetailGrid();
Grid MakeSetaddrfChangeGrid();

}  // namespace kelvane
