// Ways for a test to look at the store and the grids from outside: through the
// store's own connection, through a connection of its own on a table file (as
// another process would, so what it sees is on disk), and cell by cell.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/grid.h"
#include "store/store.h"

namespace kelvane::test {

using Rows = std::vector<std::vector<std::string>>;

// Runs a changing statement and fails the test when the store refuses it.
inline void ExecOrFail(TDMF& dm, const std::string& sql,
                       const std::vector<std::string>& params = {}) {
  Query query(dm);
  ASSERT_TRUE(dm.ExecQuery(query, sql, "Test: ", params)) << sql;
}

// Every field of every row; NULL reads as `null_text`.
inline Rows SelectRows(TDMF& dm, const std::string& sql,
                       const std::vector<std::string>& params = {},
                       const std::string& null_text = "") {
  Query query(dm);
  Rows rows;
  if (!dm.OpenQuery(query, sql, "Test: ", params)) return rows;
  for (; !query.Eof(); query.Next()) {
    std::vector<std::string> row;
    for (int i = 0; i < query.FieldCount(); ++i) {
      row.push_back(query.IsNull(i) ? null_text : query.Field(i));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

inline Rows SelectFromTableFile(const std::filesystem::path& file, const std::string& sql,
                                int open_flags = SQLITE_OPEN_READONLY) {
  Rows rows;
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(file.string().c_str(), &db, open_flags, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  while (stmt != nullptr && sqlite3_step(stmt) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      const unsigned char* text = sqlite3_column_text(stmt, i);
      row.emplace_back(text == nullptr ? "" : reinterpret_cast<const char*>(text));
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

// Another program holding a table file: an exclusive lock that SQLite honours
// for every connection, of this process or another, until destroyed.
// While it lives, the store gives up on a held file after a tenth of a
// second instead of five: every start waits that out against the held file,
// and the shorter wait takes the same path.
class TableFileHolder {
 public:
  explicit TableFileHolder(const std::filesystem::path& file)
      : saved_busy_ms_(StoreBusyTimeoutMs()) {
    StoreBusyTimeoutMs() = 100;
    EXPECT_EQ(sqlite3_open_v2(file.string().c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db_, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr,
                           nullptr, &error),
              SQLITE_OK)
        << (error != nullptr ? error : "");
    sqlite3_free(error);
  }
  ~TableFileHolder() {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
    StoreBusyTimeoutMs() = saved_busy_ms_;
  }
  TableFileHolder(const TableFileHolder&) = delete;
  TableFileHolder& operator=(const TableFileHolder&) = delete;

 private:
  int saved_busy_ms_;
  sqlite3* db_ = nullptr;
};

// The data rows of a grid, chosen columns only.
inline Rows GridRows(const Grid& grid, const std::vector<int>& cols) {
  Rows rows;
  for (int row = grid.FirstDataRow(); row < grid.DataRowsEnd(); ++row) {
    std::vector<std::string> cells;
    for (int col : cols) cells.push_back(grid.Cell(row, col));
    rows.push_back(std::move(cells));
  }
  return rows;
}

// An emptied grid: one blank data row without a check box.
inline bool IsEmptied(const Grid& grid) {
  if (grid.DataRowCount() != 1) return false;
  for (int col = 0; col < grid.ColCount(); ++col) {
    if (!grid.Cell(1, col).empty()) return false;
  }
  return grid.Check(1) == CheckState::None;
}

}  // namespace kelvane::test
