/*
 * Turns a grid selection into a deletion question and codes, and runs a deletion or save as one
 * transaction whose outcome can be shown to the operator. A handler picks its rows, has their
 * number put into the question, gets it confirmed, does its statements inside RunCommitted and
 * passes a failed outcome to TellNotStored. ChosenRows holds row numbers, not codes, so it is good
 * only until the grid is filled again; ChosenCodes takes what must outlast that.
 */
#include "zones/zone_ops.h"

#include <exception>
#include <optional>

#include "app/mainf.h"
#include "common/global_module.h"
#include "common/text.h"
#include "zones/codes.h"

namespace kelvane {

ChosenRows TickedOrCurrent(const Grid& grid) {
  ChosenRows chosen;
  chosen.rows = grid.TickedRows();
  chosen.ticked = !chosen.rows.empty();
  // The current row can lie outside the data rows, hence the check; when it is used, ticked stays
  // false although rows has one entry.
  if (!chosen.ticked && grid.IsDataRow(grid.CurrentRow())) chosen.rows.push_back(grid.CurrentRow());
  return chosen;
}

bool ConfirmDelete(Ui& ui, const std::string& what) {
  return ui.AskDestructive("삭제확인", what + "\n삭제하시겠습니까?") == MsgButton::Ok;
}

std::string ZonesToDelete(TDMF& store, const Grid& zones, const ChosenRows& chosen, int code_col,
                          const std::string& table, const std::string& detail_prefix) {
  std::int64_t zone_count = 0;
  std::int64_t detail_count = 0;
  // A placeholder can stand only for a value, so the table name is built into the text and PART
  // alone is bound.
  const std::string count = "SELECT COUNT(*) FROM \"" + table + "\" WHERE PART = ?";
  for (int row : chosen.rows) {
    const std::string zone = Trim(zones.Cell(row, code_col));
    if (zone.empty()) continue;
    ++zone_count;
    detail_count += CountRows(store, count, {detail_prefix + zone}, "CountDetails: ");
  }
  return "구역 " + CountText(zone_count) + "과 그 상세주소 " + CountText(detail_count) +
         "을 삭제합니다.";
}

std::vector<std::string> ChosenCodes(const Grid& grid, const ChosenRows& chosen, int code_col) {
  std::vector<std::string> codes;
  for (int row : chosen.rows) {
    std::string code = Trim(grid.Cell(row, code_col));
    if (!code.empty()) codes.push_back(std::move(code));
  }
  return codes;
}

std::string DetailsToDelete(const Grid& details, const ChosenRows& chosen, int code_col) {
  std::int64_t detail_count = 0;
  for (int row : chosen.rows) {
    // The same test as in ChosenCodes, so the number in the question equals the number of codes it
    // returns.
    if (!Trim(details.Cell(row, code_col)).empty()) ++detail_count;
  }
  return "상세주소 " + CountText(detail_count) + "을 삭제합니다.";
}

std::string CountText(std::int64_t count) { return std::to_string(count) + "건"; }

bool JibunDetailRowIsStored(const Grid& details, int row) {
  return !Trim(details.Cell(row, jibun_detail_col::kDetailAddress)).empty() ||
         !Trim(details.Cell(row, jibun_detail_col::kLotNumber)).empty();
}

// Used by both the road save and the count of unsaved groups; if the two differed, a group the
// save skips would be asked about again and again.
bool RoadDetailRowIsStored(const Grid& details, int row) {
  return !Trim(details.Cell(row, road_detail_col::kRoadName)).empty() &&
         !Trim(details.Cell(row, road_detail_col::kBuildingNumber)).empty();
}

std::int64_t CountRows(TDMF& store, const std::string& statement,
                       const std::vector<std::string>& params, const std::string& tag) {
  Query query(store);
  if (!store.OpenQuery(query, statement, tag, params)) return 0;
  return NumberFromField(query.Field(0));
}

CommitOutcome RunCommitted(TDMF& store, const std::function<void()>& work, TDMF::Span span) {
  // Optional, so that a failed begin can be caught here while the transaction outlives that try
  // block and can be ended before the log is written.
  std::optional<TDMF::Transaction> transaction;
  try {
    transaction.emplace(store, span);
  } catch (const StoreError& error) {
    // Run alone, each statement would commit on its own: some of the
    // operation could be kept and some not.
    store.WriteLog(std::string("RunCommitted: ") + error.what());
    return {false, error.code() != 0 ? error.code() : SQLITE_IOERR};
  }
  int fault = 0;
  try {
    work();
  } catch (const StoreError& error) {
    // A code of 0 becomes SQLITE_IOERR, because 0 means no fault below and would let the commit go
    // ahead.
    fault = error.code() != 0 ? error.code() : SQLITE_IOERR;
  } catch (const std::exception&) {
    // Ends the work; what ran before the error is kept and committed below.
  }
  // A fault the transaction recorded blocks the commit even when work() returned normally.
  if (fault == 0) fault = transaction->FaultCode();
  if (fault == 0 && transaction->Commit()) return {true, 0};
  if (fault == 0) fault = transaction->FaultCode() != 0 ? transaction->FaultCode() : SQLITE_IOERR;
  transaction.reset();  // rolled back
  store.WriteLog("RunCommitted: not committed, " + std::string(sqlite3_errstr(fault)));
  return {false, fault};
}

void TellNotStored(Ui& ui, const CommitOutcome& outcome, StoreAction action, bool kept_on_screen) {
  const bool save = action == StoreAction::kSave;
  // SQLite's extended codes keep the primary code in the low byte: SQLITE_IOERR_WRITE is 778, and
  // 778 & 0xff is 10, SQLITE_IOERR, not 13, SQLITE_FULL.
  std::string text = (outcome.fault & 0xff) == SQLITE_FULL ? "디스크 공간이 부족하여 " : "";
  text += save ? "저장되지 않았습니다." : "삭제되지 않았습니다.";
  text += (outcome.fault & 0xff) == SQLITE_FULL
              ? "\n디스크 공간을 확보한 뒤 다시 시도해 주십시오."
              : "\nPC의 자료 파일에 기록하지 못했습니다. 다시 시도해 주십시오.";
  if (kept_on_screen) text += "\n입력한 내용은 화면에 그대로 있습니다.";
  ShowMessageBox(ui, "기초DB 생성", MsgKind::Warning, text);
}

LoadingPanelScope::LoadingPanelScope(Tmainf& form) : form_(form) { form_.ShowLoadingPanel(); }

LoadingPanelScope::~LoadingPanelScope() { form_.HideLoadingPanel(); }

std::unordered_map<std::string, std::string> GroupNamesByCode(const Grid& groups) {
  std::unordered_map<std::string, std::string> names;
  for (int row = groups.FirstDataRow(); row < groups.DataRowsEnd(); ++row) {
    std::string code = Trim(groups.Cell(row, group_col::kCode));
    // emplace leaves an existing entry alone, which is what lets the first row of a code win.
    if (!code.empty()) names.emplace(std::move(code), Trim(groups.Cell(row, group_col::kName)));
  }
  return names;
}

std::string WithoutPrefix(const std::string& part) {
  // The size check also keeps substr from throwing on a text shorter than two characters. An empty
  // part gives an empty zone, on which LoadRoadDetail does nothing.
  return part.size() > 2 ? part.substr(2) : std::string();
}

}  // namespace kelvane
