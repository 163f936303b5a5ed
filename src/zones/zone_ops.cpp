#include "zones/zone_ops.h"

#include <exception>
#include <optional>

#include "app/mainf.h"
#include "common/global_module.h"
#include "common/text.h"

namespace kelvane {

ChosenRows TickedOrCurrent(const Grid& grid) {
  ChosenRows chosen;
  chosen.rows = grid.TickedRows();
  chosen.ticked = !chosen.rows.empty();
  if (!chosen.ticked && grid.IsDataRow(grid.CurrentRow())) chosen.rows.push_back(grid.CurrentRow());
  return chosen;
}

bool ConfirmDelete(Ui& ui) {
  return ShowMessageBox(ui, "삭제확인", MsgKind::Question, "삭제하시겠습니까?") == MsgButton::Ok;
}

void RunCommitted(TDMF& store, const std::function<void()>& work, TDMF::Span span) {
  std::optional<TDMF::Transaction> transaction;
  try {
    transaction.emplace(store, span);
  } catch (const std::exception&) {
    transaction.reset();
  }
  try {
    work();
  } catch (const std::exception&) {
    // Ends the work; what ran before the error is kept and committed below.
  }
  if (transaction) transaction->Commit();
}

LoadingPanelScope::LoadingPanelScope(Tmainf& form) : form_(form) { form_.ShowLoadingPanel(); }

LoadingPanelScope::~LoadingPanelScope() { form_.HideLoadingPanel(); }

std::unordered_map<std::string, std::string> GroupNamesByCode(const Grid& groups) {
  std::unordered_map<std::string, std::string> names;
  for (int row = groups.FirstDataRow(); row < groups.DataRowsEnd(); ++row) {
    std::string code = Trim(groups.Cell(row, group_col::kCode));
    if (!code.empty()) names.emplace(std::move(code), Trim(groups.Cell(row, group_col::kName)));
  }
  return names;
}

std::string WithoutPrefix(const std::string& part) {
  return part.size() > 2 ? part.substr(2) : std::string();
}

}  // namespace kelvane
