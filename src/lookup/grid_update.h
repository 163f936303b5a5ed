// A fill of a grid shown as one change, also when an unreadable reply ends it
// half way.
#pragma once

#include "common/grid.h"

namespace kelvane {

class GridUpdateScope {
 public:
  explicit GridUpdateScope(Grid& grid) : grid_(grid) { grid_.BeginUpdate(); }
  ~GridUpdateScope() { grid_.EndUpdate(); }
  GridUpdateScope(const GridUpdateScope&) = delete;
  GridUpdateScope& operator=(const GridUpdateScope&) = delete;

 private:
  Grid& grid_;
};

}  // namespace kelvane
