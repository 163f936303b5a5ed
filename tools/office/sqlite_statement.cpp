/*
 * Wraps one prepared SQLite statement in an object that finalizes it on destruction. A caller
 * binds values, then steps; while Step returns true, Text and Integer read the current row. A
 * statement that has been stepped needs Reset before it takes new values. Errors in preparing and
 * stepping become exceptions carrying the connection's message.
 */
#include "sqlite_statement.h"

#include <stdexcept>

namespace kelvane::office {

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr) !=
      SQLITE_OK) {
    throw std::runtime_error(std::string("SQL error: ") + sqlite3_errmsg(db));
  }
}

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement& Statement::Bind(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so `value` may die before Step.
  sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()),
                    SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::Bind(int index, int64_t value) {
  sqlite3_bind_int64(statement_, index, value);
  return *this;
}

bool Statement::Step() {
  int code = sqlite3_step(statement_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  throw std::runtime_error(std::string("SQL error: ") + sqlite3_errmsg(db_));
}

void Statement::Run() {
  while (Step()) {
  }
}

void Statement::Reset() {
  sqlite3_reset(statement_);
  // A reset alone keeps the bound values; clearing sets them to NULL.
  sqlite3_clear_bindings(statement_);
}

std::string Statement::Text(int column) const {
  // Text comes before the byte count: fetching it may convert the value, and the count then fits
  // the converted form.
  const unsigned char* text = sqlite3_column_text(statement_, column);
  if (text == nullptr) return std::string();
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<size_t>(sqlite3_column_bytes(statement_, column)));
}

void Statement::Text(int column, std::string& into) const {
  const unsigned char* text = sqlite3_column_text(statement_, column);
  if (text == nullptr) {
    into.clear();
    return;
  }
  into.assign(reinterpret_cast<const char*>(text),
              static_cast<size_t>(sqlite3_column_bytes(statement_, column)));
}

int64_t Statement::Integer(int column) const { return sqlite3_column_int64(statement_, column); }

void Execute(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message != nullptr ? message : "unknown";
    sqlite3_free(message);
    throw std::runtime_error("SQL error: " + text);
  }
}

}  // namespace kelvane::office
