// Small pieces that the zone, detail and group handlers share.
#pragma once

#include <cstdint>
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

// The question every deletion asks first, saying what it deletes; 취소 is its
// default button. True only for OK.
bool ConfirmDelete(Ui& ui, const std::string& what);
// What a deletion of zones removes: the chosen zones that have a code and all
// their detail rows in `table` (PART `detail_prefix` and the zone code).
std::string ZonesToDelete(TDMF& store, const Grid& zones, const ChosenRows& chosen, int code_col,
                          const std::string& table, const std::string& detail_prefix);
// The trimmed codes of the chosen rows that have one, in their order.
std::vector<std::string> ChosenCodes(const Grid& grid, const ChosenRows& chosen, int code_col);
// What a deletion of details removes: the chosen rows that have a code.
std::string DetailsToDelete(const Grid& details, const ChosenRows& chosen, int code_col);
// "N건": the count as the questions say it.
std::string CountText(std::int64_t count);
// The number of rows a counting statement (SELECT COUNT(*) ...) gives; 0 when
// it fails (logged under `tag`).
std::int64_t CountRows(TDMF& store, const std::string& statement,
                       const std::vector<std::string>& params, const std::string& tag);

// Whether 입력 stores a detail row of the grid: a lot-number row needs its
// 상세주소 or its 번지, a road-name row its road and its building number. A
// row without them is left out of the save, and so is its group.
bool JibunDetailRowIsStored(const Grid& details, int row);
bool RoadDetailRowIsStored(const Grid& details, int row);

// What became of one operation's changes.
struct CommitOutcome {
  bool committed = false;
  // SQLite's code of the disk's or the engine's fault that kept them out
  // (SQLITE_FULL for a full disk); 0 when they were committed.
  int fault = 0;
};

// Runs the statements of one operation in one transaction, committed before
// this returns, so its changes reach the disk together and cost one sync.
// A statement whose values the table refuses is only logged and the work goes
// on; an error that ends the work early keeps what ran before it. A fault of
// the disk or the engine (a full disk, an I/O error, a transaction that
// cannot begin) keeps none of it: the operation is then not committed at all,
// and the caller tells the operator (TellNotStored). An operation that
// changes tables of two files says so with `span`.
[[nodiscard]] CommitOutcome RunCommitted(TDMF& store, const std::function<void()>& work,
                                         TDMF::Span span = TDMF::Span::kOneTable);

// Tells the operator that a save (or a deletion) did not reach the PC's
// tables, naming a full disk as such. `kept_on_screen`: what was typed is
// still shown, to be saved again.
enum class StoreAction { kSave, kDelete };
void TellNotStored(Ui& ui, const CommitOutcome& outcome, StoreAction action,
                   bool kept_on_screen = false);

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
