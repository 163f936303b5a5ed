/*
 * Walks the rows of one SQLite statement that arrives already stepped once, so its first row is
 * readable before Next(). The statement is owned here and finalized on Close(), reopening or
 * destruction. Past the last row, values are refused but field names and the count still work.
 */
#include "store/query.h"

#include "store/sqlite_util.h"

namespace kelvane {

Query::Query(TDMF& store) : store_(&store) {}

Query::~Query() { Close(); }

void Query::Open(sqlite3_stmt* stmt, bool has_row) {
  Close();
  stmt_ = stmt;
  eof_ = !has_row;
}

void Query::Close() {
  if (stmt_ != nullptr) sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  eof_ = true;
}

void Query::Next() {
  // Stepping a finished statement again would restart it from its first row.
  if (stmt_ == nullptr || eof_) return;
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return;
  eof_ = true;
  if (rc != SQLITE_DONE) {
    std::string message = sqlite3_errmsg(sqlite3_db_handle(stmt_));
    throw StoreError("reading the result failed: " + message, rc);
  }
}

int Query::FieldCount() const { return stmt_ == nullptr ? 0 : sqlite3_column_count(stmt_); }

std::string Query::FieldName(int index) const {
  if (index < 0 || index >= FieldCount()) throw StoreError("no field " + std::to_string(index));
  const char* name = sqlite3_column_name(stmt_, index);
  return name != nullptr ? name : "";
}

void Query::CheckRow(int index) const {
  // A closed query has zero fields, so even index 0 fails here, before the row check.
  if (index < 0 || index >= FieldCount()) throw StoreError("no field " + std::to_string(index));
  if (eof_) throw StoreError("the query has no current row");
}

std::string Query::Field(int index) const {
  CheckRow(index);
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  if (text == nullptr) return {};
  // Asked after the text conversion, the length counts that text's bytes and keeps embedded NULs.
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
}

std::string Query::Field(std::string_view name) const { return Field(IndexOf(name)); }

bool Query::IsNull(int index) const {
  CheckRow(index);
  return sqlite3_column_type(stmt_, index) == SQLITE_NULL;
}

int Query::IndexOf(std::string_view name) const {
  std::string wanted(name);
  for (int i = 0; i < FieldCount(); ++i) {
    const char* column = sqlite3_column_name(stmt_, i);
    // Of columns sharing a name, the leftmost wins.
    if (column != nullptr && sqlite3_stricmp(column, wanted.c_str()) == 0) return i;
  }
  throw StoreError("no field " + wanted);
}

}  // namespace kelvane
