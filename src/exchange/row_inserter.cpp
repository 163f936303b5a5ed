#include "exchange/row_inserter.h"

namespace kelvane {

RowInserter::RowInserter(TDMF& store, std::string_view statement, std::string tag)
    : store_(store), statement_(statement), tag_(std::move(tag)) {
  stmt_ = Prepare(store_.Connection(), statement_);
  if (stmt_) {
    parameters_ = sqlite3_bind_parameter_count(stmt_.get());
  } else {
    store_.WriteLog(tag_ + statement_);
  }
}

bool RowInserter::Insert(std::span<const std::string_view> values) {
  if (store_.StopRequested()) throw OperationStopped();
  if (!stmt_) {
    store_.WriteLog(tag_ + statement_);
    return false;
  }
  sqlite3_stmt* stmt = stmt_.get();
  bool ok = static_cast<std::size_t>(parameters_) <= values.size();
  for (int i = 0; ok && i < parameters_; ++i) {
    const std::string_view value = values[static_cast<std::size_t>(i)];
    // An empty text is a value, never NULL: the data pointer of an empty view
    // may be null, which SQLite would bind as NULL.
    ok = sqlite3_bind_text(stmt, i + 1, value.empty() ? "" : value.data(),
                           static_cast<int>(value.size()), SQLITE_STATIC) == SQLITE_OK;
  }
  int code = SQLITE_OK;
  if (ok) {
    code = sqlite3_step(stmt);
    ok = code == SQLITE_DONE;
  }
  if (!ok) {
    std::string text;
    if (char* expanded = sqlite3_expanded_sql(stmt)) {
      text = expanded;
      sqlite3_free(expanded);
    }
    store_.WriteLog(tag_ + (text.empty() ? statement_ : text));
  }
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  // A full disk or an I/O error is not this row's fault, and SQLite may have
  // rolled back the whole transaction: the rows after it would each commit
  // alone. The operation stops here.
  if (IsStoreFault(code) || store_.TransactionLost()) {
    throw StoreError(tag_ + "the store failed: " + sqlite3_errstr(code), code);
  }
  return ok;
}

}  // namespace kelvane
