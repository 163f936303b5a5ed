// Small pieces that the zone, detail and group handlers share.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/grid.h"
#include "common/ui.h"
#include "store/store.h"

namespace kelvane {

// The rows a multi-row operation acts on: the ticked data rows, or the current
// row when none is ticked (nothing when there is no current row either).
struct ChosenRows {
  std::vector<int> rows;
  bool ticked = false;
};
ChosenRows TickedOrCurrent(const Grid& grid);

// The question every deletion asks first; true only for OK.
bool ConfirmDelete(Ui& ui);

// Runs the statements of one operation in one transaction, committed before
// this returns, so its changes reach the disk together and cost one sync.
// A failed statement is only logged and the work goes on, as it would without
// a transaction; an error that ends the work early keeps what ran before it.
// When no transaction can begin, the statements run on their own, each
// committed as it runs. An operation that changes tables of two files says
// so with `span`.
void RunCommitted(TDMF& store, const std::function<void()>& work,
                  TDMF::Span span = TDMF::Span::kOneTable);

// Shows the main window's loading panel for as long as it lives; hidden again
// on every way out, errors included.
class Tmainf;
class LoadingPanelScope {
 public:
  explicit LoadingPanelScope(Tmainf& form);
  ~LoadingPanelScope();
  LoadingPanelScope(const LoadingPanelScope&) = delete;
  LoadingPanelScope& operator=(const LoadingPanelScope&) = delete;

 private:
  Tmainf& form_;
};

// The group names of a group grid by their trimmed code, the first row of a
// code winning. Rows without a code (typed, not saved) name no group.
std::unordered_map<std::string, std::string> GroupNamesByCode(const Grid& groups);

// The text with its first two characters (a detail PART's "JU"/"RO") removed;
// empty when it is shorter.
std::string WithoutPrefix(const std::string& part);

}  // namespace kelvane
