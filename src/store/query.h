// A query object on the store: the handler that runs SQL creates one, hands it
// to OpenQuery or ExecQuery any number of times and lets it go at its end.
// After a successful OpenQuery it stands on the first row of the result and
// reads the rest lazily, one row per Next(), so a large result costs nothing
// before it is read.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>

namespace kelvane {

class TDMF;

class Query {
 public:
  explicit Query(TDMF& store);
  ~Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  // True while the query is open on a result, also an empty one.
  bool Active() const { return stmt_ != nullptr; }
  // True when there is no current row: past the last row, or not open.
  bool Eof() const { return eof_; }
  // Moves to the next row. Throws StoreError when reading fails.
  void Next();
  int FieldCount() const;
  std::string FieldName(int index) const;
  // The current row's value as text; empty for NULL. Throws StoreError for a
  // field that does not exist or when there is no current row.
  std::string Field(int index) const;
  // By field name, without regard to ASCII case.
  std::string Field(std::string_view name) const;
  bool IsNull(int index) const;
  void Close();

  TDMF& store() const { return *store_; }

 private:
  friend class TDMF;
  // Takes over a prepared statement that has been stepped once; `has_row`
  // tells whether that step gave a row.
  void Open(sqlite3_stmt* stmt, bool has_row);
  int IndexOf(std::string_view name) const;
  void CheckRow(int index) const;

  TDMF* store_;
  sqlite3_stmt* stmt_ = nullptr;
  bool eof_ = true;
};

}  // namespace kelvane
