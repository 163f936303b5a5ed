// Small owners and helpers around the SQLite C API, shared by the store's files.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kelvane {

// Thrown where the store cannot go on in a way a boolean result cannot tell
// (a transaction that cannot begin, a query read past its end, a disk that
// failed in the middle of an operation). `code` is SQLite's (extended) result
// code when the engine gave one, so that the operator can be told a full disk
// as such.
class StoreError : public std::runtime_error {
 public:
  explicit StoreError(const std::string& what, int code = 0)
      : std::runtime_error(what), code_(code) {}
  int code() const { return code_; }
  bool DiskFull() const { return (code_ & 0xff) == SQLITE_FULL; }

 private:
  int code_;
};

// The operator stopped the operation (취소) while it was writing: what it had
// begun is rolled back on the way out, as for a StoreError.
class OperationStopped : public std::runtime_error {
 public:
  OperationStopped() : std::runtime_error("stopped by the operator") {}
};

// True for a failure of the disk or the engine rather than a refusal of the
// statement's own values: after it SQLite may have rolled back the whole
// transaction, and whatever runs next would commit on its own.
bool IsStoreFault(int code);

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using SqliteDb = std::unique_ptr<sqlite3, SqliteCloser>;

struct SqliteFinalizer {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using SqliteStmt = std::unique_ptr<sqlite3_stmt, SqliteFinalizer>;

// Opens a connection; nothing when SQLite cannot.
SqliteDb OpenSqlite(const std::string& filename, int flags);

// Runs SQL without parameters; false (with the engine's message in `error`
// when given) on failure.
bool ExecSql(sqlite3* db, const std::string& sql, std::string* error = nullptr);

// Prepares one statement; nothing on failure.
SqliteStmt Prepare(sqlite3* db, std::string_view sql);

// "name" with inner quotes doubled: an identifier SQLite never takes for a
// keyword, which the table GROUP needs.
std::string QuoteIdentifier(std::string_view name);

// 'text' with inner quotes doubled: a literal for SQL text that is kept in a file.
std::string QuoteLiteral(std::string_view text);

}  // namespace kelvane
