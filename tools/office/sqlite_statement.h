// A thin owner of an SQLite statement: every value is bound, never spliced into SQL.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvane::office {

class Statement {
 public:
  // Throws std::runtime_error with SQLite's message when the SQL does not prepare.
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, std::string_view value);
  Statement& Bind(int index, int64_t value);
  // True while a row is available; throws on an error.
  bool Step();
  // Steps to the end; throws on an error.
  void Run();
  void Reset();
  std::string Text(int column) const;
  // Reads a text column into `into`, reusing its storage.
  void Text(int column, std::string& into) const;
  int64_t Integer(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

// Runs SQL without values (schema, transactions); throws on an error.
void Execute(sqlite3* db, const char* sql);

}  // namespace kelvane::office
