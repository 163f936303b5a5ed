// The three tables of the store: their fields, widths and index, the SQL that
// creates them, and the width test that the SQL relies on.
#pragma once

#include <sqlite3.h>

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace kelvane {

struct FieldDef {
  std::string_view name;
  int width;  // CP949 bytes
  bool required;
};

struct TableDef {
  std::string_view name;    // JIBUN, ROAD, GROUP
  std::string_view schema;  // the name its database is attached under
  std::span<const FieldDef> fields;
};

// JIBUN, ROAD and GROUP, in the order the store loads and saves them.
const std::array<TableDef, 3>& StoreTables();

// The name of each table's only index: unique over PART, CODE.
inline constexpr std::string_view kPrimaryIndex = "PK_SETUP";

// CREATE TABLE / CREATE UNIQUE INDEX for the table, inside `schema` when it
// is not empty. Every width is a CHECK on cp949_fits, every required field
// NOT NULL.
std::string CreateTableSql(const TableDef& table, std::string_view schema);
std::string CreateIndexSql(const TableDef& table, std::string_view schema);

// "PART","CODE",... in the table's order.
std::string FieldList(const TableDef& table);

// Registers cp949_fits(value, width) on the connection: 1 when the value is
// NULL, or is text that exists in CP949 and takes at most `width` CP949 bytes;
// 0 otherwise (invalid UTF-8 and NUL characters included). The store refuses
// rather than cuts: a value that does not fit fails its statement. Also
// kelvane_key_hash(rowid, part, code), the row hash of PassesPageCheck.
bool RegisterStoreFunctions(sqlite3* db);

// True when `schema` holds the table with the table's fields in their order
// and the unique index PK_SETUP: a database the store made, not a foreign one.
// Reading a damaged file fails here. `error` gets the reason when false, and
// `fault` the engine's code when a read failed rather than found a difference
// (0 for a difference).
bool HoldsTable(sqlite3* db, std::string_view schema, const TableDef& table, std::string* error,
                int* fault = nullptr);

// Reads every page of the table and of its index PK_SETUP, and compares
// their row counts and, through a hash of each row's rowid and key, their
// contents: a cut or damaged page fails here. (PRAGMA quick_check
// would also test every field's CHECK, which is the bulk of its cost and
// which the table's own constraints already kept.)
// `error` and `fault` as for HoldsTable.
bool PassesPageCheck(sqlite3* db, std::string_view schema, const TableDef& table,
                     std::string* error, int* fault = nullptr);

}  // namespace kelvane
