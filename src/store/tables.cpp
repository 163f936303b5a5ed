/*
 * Holds the layout of the store's tables as constant data, turns it into the SQL that creates
 * them, and judges whether an attached database still matches it. The generated CHECKs call
 * cp949_fits and PassesPageCheck calls kelvane_key_hash, so RegisterStoreFunctions has to run on a
 * connection before either is used there. HoldsTable looks at structure alone, while
 * PassesPageCheck reads the rows. Both report through the same error and fault pair.
 */
#include "store/tables.h"

#include <cstdint>

#include "common/text.h"
#include "store/sqlite_util.h"

namespace kelvane {
namespace {

// The order counts: HoldsTable compares it position by position with the columns on disk, so
// adding, moving or renaming an entry makes existing databases fail. A changed width or required
// flag is not noticed there, and an existing table keeps the CHECK it was created with. A Hangul
// syllable takes two CP949 bytes, so SIDO at 20 holds ten.
constexpr FieldDef kZoneFields[] = {
    {"PART", 20, true},   {"CODE", 20, true},  {"BIGO", 80, false}, {"SIDO", 20, false},
    {"GUGUN", 30, false}, {"DONG", 50, false}, {"RI", 60, false},   {"EXT1", 60, false},
    {"EXT2", 60, false},  {"EXT3", 60, false},
};

constexpr FieldDef kGroupFields[] = {
    {"PART", 20, true},
    {"CODE", 20, true},
    {"NAME", 20, true},
};

// Each part is quoted by itself, since quoting the joined text would make one identifier with a
// dot in it. GROUP is an SQL keyword and works as a table name only when quoted.
std::string Qualified(std::string_view schema, std::string_view name) {
  if (schema.empty()) return QuoteIdentifier(name);
  return QuoteIdentifier(schema) + "." + QuoteIdentifier(name);
}

void Cp949Fits(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (argc != 2) {
    sqlite3_result_error(context, "cp949_fits takes a value and a width", -1);
    return;
  }
  // NULL passes, so that an optional field may stay unset; a required one is refused by its NOT
  // NULL.
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_int(context, 1);
    return;
  }
  // The text is fetched before its length: the call may convert the value, and the byte count must
  // be that of the converted text.
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  int bytes = sqlite3_value_bytes(argv[0]);
  sqlite3_int64 width = sqlite3_value_int64(argv[1]);
  // A negative width is refused here because the cast to size_t below would turn it into a huge
  // limit.
  if (text == nullptr || width < 0) {
    sqlite3_result_int(context, 0);
    return;
  }
  std::string_view value(text, static_cast<std::size_t>(bytes));
  bool fits = value.find('\0') == std::string_view::npos &&
              FitsCp949Width(value, static_cast<std::size_t>(width));
  sqlite3_result_int(context, fits ? 1 : 0);
}

// A 32-bit hash (FNV-1a) of a row's place in the table and its key, for the
// comparison of the table with its index.
void KeyHash(sqlite3_context* context, int argc, sqlite3_value** argv) {
  std::uint32_t hash = 2166136261u;
  auto mix = [&hash](const unsigned char* bytes, int count) {
    for (int i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 16777619u;
    hash = (hash ^ 0xFFu) * 16777619u;  // ends the value: ("a","bc") differs from ("ab","c")
  };
  for (int i = 0; i < argc; ++i) {
    // A rowid is hashed as its decimal text, so 12 feeds the bytes of "1" and "2". NULL adds no
    // bytes, only the end mark, and so hashes like an empty string.
    const unsigned char* text = sqlite3_value_text(argv[i]);
    mix(text, text == nullptr ? 0 : sqlite3_value_bytes(argv[i]));
  }
  // Widened to 64 bits the hash is never negative, which leaves sum() in PassesPageCheck room for
  // some two billion rows before it overflows.
  sqlite3_result_int64(context, hash);
}

}  // namespace

// Built on the first call and kept until the program ends, so pointers to its entries stay good.
// The field spans point at the constant arrays above, which JIBUN and ROAD share.
const std::array<TableDef, 3>& StoreTables() {
  static const std::array<TableDef, 3> tables = {
      TableDef{"JIBUN", "jibun_file", kZoneFields},
      TableDef{"ROAD", "road_file", kZoneFields},
      TableDef{"GROUP", "group_file", kGroupFields},
  };
  return tables;
}

std::string CreateTableSql(const TableDef& table, std::string_view schema) {
  std::string sql = "CREATE TABLE " + Qualified(schema, table.name) + " (";
  bool first = true;
  for (const FieldDef& field : table.fields) {
    if (!first) sql += ", ";
    first = false;
    std::string name = QuoteIdentifier(field.name);
    sql += name + " TEXT";
    if (field.required) sql += " NOT NULL";
    sql += " CHECK (cp949_fits(" + name + ", " + std::to_string(field.width) + "))";
  }
  sql += ")";
  return sql;
}

// SQLite takes the schema on the index name only; the table after ON must stand bare and is looked
// up in that same schema.
std::string CreateIndexSql(const TableDef& table, std::string_view schema) {
  return "CREATE UNIQUE INDEX " + Qualified(schema, kPrimaryIndex) + " ON " +
         QuoteIdentifier(table.name) + " (\"PART\", \"CODE\")";
}

std::string FieldList(const TableDef& table) {
  std::string list;
  for (const FieldDef& field : table.fields) {
    if (!list.empty()) list += ", ";
    list += QuoteIdentifier(field.name);
  }
  return list;
}

bool RegisterStoreFunctions(sqlite3* db) {
  // SQLITE_INNOCUOUS lets the CHECKs call cp949_fits even on a connection that does not trust its
  // schema.
  constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  return sqlite3_create_function_v2(db, "cp949_fits", 2, kFlags, nullptr, Cp949Fits, nullptr,
                                    nullptr, nullptr) == SQLITE_OK &&
         sqlite3_create_function_v2(db, "kelvane_key_hash", 3, kFlags, nullptr, KeyHash, nullptr,
                                    nullptr, nullptr) == SQLITE_OK;
}

bool HoldsTable(sqlite3* db, std::string_view schema, const TableDef& table, std::string* error,
                int* fault) {
  if (fault != nullptr) *fault = 0;
  auto fail = [&](std::string why) {
    if (error != nullptr) *error = std::move(why);
    return false;
  };
  // A read that failed: the engine's words and code.
  auto failed_read = [&] {
    if (fault != nullptr) *fault = sqlite3_extended_errcode(db);
    return fail(sqlite3_errmsg(db));
  };
  SqliteStmt columns = Prepare(
      db, "PRAGMA " + QuoteIdentifier(schema) + ".table_info(" + QuoteIdentifier(table.name) + ")");
  if (!columns) return failed_read();
  std::size_t index = 0;
  int rc;
  while ((rc = sqlite3_step(columns.get())) == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(columns.get(), 1));
    // The bound is tested before the field is read, so a surplus column fails here; missing ones
    // show only in the count after the loop. The names are compared without regard to ASCII case.
    if (index >= table.fields.size() || name == nullptr ||
        sqlite3_stricmp(name, std::string(table.fields[index].name).c_str()) != 0) {
      return fail("the table's fields differ");
    }
    ++index;
  }
  // Tested before the count, or a read that broke off at the first row would be reported as a
  // missing table.
  if (rc != SQLITE_DONE) return failed_read();
  if (index == 0) return fail("the table is missing");
  if (index != table.fields.size()) return fail("the table's fields differ");

  // No table file of the program carries a trigger or a view: one that does
  // was made or changed by someone else, and is not taken on.
  SqliteStmt foreign = Prepare(db, "SELECT count(*) FROM " + QuoteIdentifier(schema) +
                                       ".sqlite_master WHERE type IN ('trigger', 'view')");
  if (!foreign || sqlite3_step(foreign.get()) != SQLITE_ROW) return failed_read();
  if (sqlite3_column_int(foreign.get(), 0) != 0) {
    return fail("the file carries a trigger or a view, which no table file of this program has");
  }

  SqliteStmt indexes = Prepare(
      db, "PRAGMA " + QuoteIdentifier(schema) + ".index_list(" + QuoteIdentifier(table.name) + ")");
  if (!indexes) return failed_read();
  bool found = false;
  while ((rc = sqlite3_step(indexes.get())) == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(indexes.get(), 1));
    // Column 2 of index_list is the unique flag: an index of the right name that allows repeated
    // keys does not count.
    if (name != nullptr && kPrimaryIndex == name && sqlite3_column_int(indexes.get(), 2) == 1) {
      found = true;
    }
  }
  if (rc != SQLITE_DONE) return failed_read();
  if (!found) return fail("the index PK_SETUP is missing");
  return true;
}

bool PassesPageCheck(sqlite3* db, std::string_view schema, const TableDef& table,
                     std::string* error, int* fault) {
  if (fault != nullptr) *fault = 0;
  // `how` forces the path of the read. Left to choose, SQLite may count through the index both
  // times, and the index would be compared with itself.
  auto count = [&](const std::string& how, sqlite3_int64& rows) {
    SqliteStmt stmt = Prepare(db, "SELECT count(*) FROM " + QuoteIdentifier(schema) + "." +
                                      QuoteIdentifier(table.name) + " " + how);
    if (!stmt || sqlite3_step(stmt.get()) != SQLITE_ROW) {
      if (error != nullptr) *error = sqlite3_errmsg(db);
      if (fault != nullptr) *fault = sqlite3_extended_errcode(db);
      return false;
    }
    rows = sqlite3_column_int64(stmt.get(), 0);
    return true;
  };
  sqlite3_int64 in_table = 0;
  sqlite3_int64 in_index = 0;
  if (!count("NOT INDEXED", in_table)) return false;
  if (!count("INDEXED BY " + QuoteIdentifier(kPrimaryIndex), in_index)) return false;
  auto differ = [&] {
    if (error != nullptr) *error = "the table and its index PK_SETUP differ";
    return false;
  };
  if (in_table != in_index) return differ();
  // Equal counts do not make equal contents: an index entry damaged in place
  // would show one row twice and hide another, and let a second row of the
  // same key in. Each row's place and key, read from the table and from the
  // index (which holds all three), must sum to the same.
  auto key_sum = [&](const std::string& how, sqlite3_int64& sum) {
    SqliteStmt stmt =
        Prepare(db, "SELECT sum(kelvane_key_hash(rowid, PART, CODE)) FROM " +
                        QuoteIdentifier(schema) + "." + QuoteIdentifier(table.name) + " " + how);
    if (!stmt || sqlite3_step(stmt.get()) != SQLITE_ROW) {
      if (error != nullptr) *error = sqlite3_errmsg(db);
      if (fault != nullptr) *fault = sqlite3_extended_errcode(db);
      return false;
    }
    // The sum over an empty table is NULL, which reads as 0 on both sides, so an empty table
    // passes.
    sum = sqlite3_column_int64(stmt.get(), 0);
    return true;
  };
  sqlite3_int64 table_sum = 0;
  sqlite3_int64 index_sum = 0;
  if (!key_sum("NOT INDEXED", table_sum)) return false;
  if (!key_sum("INDEXED BY " + QuoteIdentifier(kPrimaryIndex), index_sum)) return false;
  // A sum does not depend on order, which matters because the table is read by rowid and the index
  // by key.
  return table_sum == index_sum ? true : differ();
}

}  // namespace kelvane
