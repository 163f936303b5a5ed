#include "store/table_file.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "common/text.h"
#include "platform/error_text.h"
#include "store/files.h"
#include "store/sqlite_util.h"

namespace kelvane {
namespace {

constexpr const char* kScratchTarget = "target";

// A script only creates its table and index and inserts rows; anything else
// (attaching files, pragmas, dropping) is refused.
int ScriptAuthorizer(void*, int action, const char*, const char*, const char*, const char*) {
  switch (action) {
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_INDEX:
    case SQLITE_REINDEX:  // CREATE INDEX fills the new index this way
    case SQLITE_INSERT:
    case SQLITE_READ:
    case SQLITE_UPDATE:
    case SQLITE_SELECT:
    case SQLITE_FUNCTION:
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
      return SQLITE_OK;
    default:
      return SQLITE_DENY;
  }
}

// A script's work is bounded by its length: the store's own scripts take a
// few steps of SQLite's machine per byte, so a script that takes a thousand
// times that (a damaged file turned into a join of the table with itself,
// say) is stopped as failing rather than holding up the start for ever.
constexpr std::uint64_t kScriptStepsPerByte = 1000;
constexpr std::uint64_t kScriptStepsAtLeast = 10'000'000;
constexpr int kStepsPerCheck = 1000;

struct ScriptBudget {
  std::uint64_t steps_left;
};

int SpendScriptBudget(void* budget) {
  auto* left = static_cast<ScriptBudget*>(budget);
  if (left->steps_left < kStepsPerCheck) return 1;  // interrupts the statement
  left->steps_left -= kStepsPerCheck;
  return 0;
}

}  // namespace

SqliteDb RunTableScript(std::span<const TableDef* const> tables, const std::string& script,
                        std::string* error) {
  auto fail = [&](std::string why) {
    if (error != nullptr) *error = std::move(why);
    return SqliteDb();
  };
  SqliteDb scratch = OpenSqlite(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!scratch || !RegisterStoreFunctions(scratch.get())) return fail("cannot open SQLite");
  // SQLite would take the script as ending at a NUL byte, which no text
  // holds: the rows after it would be lost without a word.
  if (script.find('\0') != std::string::npos) return fail("the script holds a NUL byte");
  std::string why;
  ScriptBudget budget{std::max(kScriptStepsAtLeast, kScriptStepsPerByte * script.size())};
  sqlite3_set_authorizer(scratch.get(), ScriptAuthorizer, nullptr);
  sqlite3_progress_handler(scratch.get(), kStepsPerCheck, SpendScriptBudget, &budget);
  bool ran = ExecSql(scratch.get(), script, &why);
  sqlite3_progress_handler(scratch.get(), 0, nullptr, nullptr);
  sqlite3_set_authorizer(scratch.get(), nullptr, nullptr);
  if (!ran) return fail("the script fails: " + why);
  for (const TableDef* table : tables) {
    if (!HoldsTable(scratch.get(), "main", *table, &why)) return fail("the script: " + why);
  }
  return scratch;
}

namespace {

SqliteDb RunScript(const TableDef& table, const std::string& script, std::string* error) {
  const TableDef* tables[] = {&table};
  return RunTableScript(tables, script, error);
}

}  // namespace

bool BuildTableFile(const TableDef& table, const std::filesystem::path& target,
                    const std::optional<std::string>& script, std::string* error,
                    bool* script_failed) {
  if (script_failed != nullptr) *script_failed = false;
  auto fail = [&](std::string why) {
    if (error != nullptr) *error = std::move(why);
    return false;
  };
  auto script_fails = [&](std::string why) {
    if (script_failed != nullptr) *script_failed = true;
    return fail(std::move(why));
  };
  std::string why;
  SqliteDb scratch;
  if (script) {
    scratch = RunScript(table, *script, &why);
    if (!scratch) return script_fails(why);
  } else {
    scratch = OpenSqlite(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!scratch || !RegisterStoreFunctions(scratch.get())) return fail("cannot open SQLite");
  }

  // The file is our own temporary one: what a killed earlier build left of
  // it is worthless and goes.
  std::filesystem::path temp = Beside(target, ".building");
  RemoveDatabaseFiles(temp);
  std::string attach = "ATTACH DATABASE " + QuoteLiteral(temp.string()) + " AS " + kScratchTarget;
  std::string fields = FieldList(table);
  std::string build = "BEGIN; " + CreateTableSql(table, kScratchTarget) + "; " +
                      CreateIndexSql(table, kScratchTarget) + "; ";
  if (script) {
    build += "INSERT INTO " + std::string(kScratchTarget) + "." + QuoteIdentifier(table.name) +
             " (" + fields + ") SELECT " + fields + " FROM main." + QuoteIdentifier(table.name) +
             "; ";
  }
  build += "COMMIT; PRAGMA " + std::string(kScratchTarget) + ".journal_mode = WAL;";
  bool built = ExecSql(scratch.get(), attach, &why) && ExecSql(scratch.get(), build, &why);
  // Rows the table refuses are the script's fault; anything else (a full
  // disk, an I/O error) is the disk's, and says nothing about the script.
  const bool refused =
      !built && (sqlite3_extended_errcode(scratch.get()) & 0xFF) == SQLITE_CONSTRAINT;
  if (!built) ExecSql(scratch.get(), "ROLLBACK");
  ExecSql(scratch.get(), std::string("DETACH DATABASE ") + kScratchTarget);
  scratch.reset();  // folds the WAL of the new file into it
  if (!built) {
    RemoveDatabaseFiles(temp);
    return refused ? script_fails("the script's rows do not fit the table: " + why) : fail(why);
  }
  std::error_code ec;
  if (!MoveIntoPlace(temp, target, ec)) {
    RemoveDatabaseFiles(temp);
    return fail("cannot rename " + temp.string() + ": " + ErrorText(ec));
  }
  SyncFolder(target.parent_path());
  return true;
}

bool LoadScriptRows(sqlite3* db, std::string_view schema, const TableDef& table,
                    const std::string& script, std::string* error) {
  std::string why;
  SqliteDb scratch = RunScript(table, script, &why);
  if (!scratch) {
    if (error != nullptr) *error = why;
    return false;
  }
  const std::string fields = FieldList(table);
  SqliteStmt rows =
      Prepare(scratch.get(), "SELECT " + fields + " FROM main." + QuoteIdentifier(table.name));
  std::string marks;
  for (std::size_t i = 0; i < table.fields.size(); ++i) marks += i == 0 ? "?" : ", ?";
  const std::string savepoint = "kelvane_script_rows";
  if (!rows || !ExecSql(db, "SAVEPOINT " + savepoint, &why)) {
    if (error != nullptr) *error = why.empty() ? "cannot read the script's rows" : why;
    return false;
  }
  SqliteStmt insert =
      Prepare(db, "INSERT INTO " + QuoteIdentifier(schema) + "." + QuoteIdentifier(table.name) +
                      " (" + fields + ") VALUES (" + marks + ")");
  bool ok = static_cast<bool>(insert);
  const int columns = static_cast<int>(table.fields.size());
  int rc = SQLITE_ROW;
  while (ok && (rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
    sqlite3_reset(insert.get());
    for (int i = 0; i < columns && ok; ++i) {
      if (sqlite3_column_type(rows.get(), i) == SQLITE_NULL) {
        ok = sqlite3_bind_null(insert.get(), i + 1) == SQLITE_OK;
      } else {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(rows.get(), i));
        ok = sqlite3_bind_text64(insert.get(), i + 1, text,
                                 static_cast<sqlite3_uint64>(sqlite3_column_bytes(rows.get(), i)),
                                 SQLITE_TRANSIENT, SQLITE_UTF8) == SQLITE_OK;
      }
    }
    ok = ok && sqlite3_step(insert.get()) == SQLITE_DONE;
  }
  ok = ok && rc == SQLITE_DONE;
  if (!ok && error != nullptr) *error = sqlite3_errmsg(db);
  insert.reset();
  if (!ok) ExecSql(db, "ROLLBACK TO " + savepoint);
  ExecSql(db, "RELEASE " + savepoint);
  return ok;
}

bool ExportScript(sqlite3* db, std::string_view schema, const TableDef& table,
                  const std::function<bool(std::string_view utf8)>& sink, std::string_view where) {
  // Pieces of about this size keep the memory small for any table.
  constexpr std::size_t kPiece = 1 << 20;
  SqliteStmt rows = Prepare(db, "SELECT " + FieldList(table) + " FROM " + QuoteIdentifier(schema) +
                                    "." + QuoteIdentifier(table.name) +
                                    (where.empty() ? "" : " WHERE " + std::string(where)));
  if (!rows) return false;
  std::string text = CreateTableSql(table, "") + ";\r\n" + CreateIndexSql(table, "") + ";\r\n";
  text.reserve(kPiece + 4096);
  const std::string insert = "INSERT INTO " + QuoteIdentifier(table.name) + " VALUES (";
  int columns = static_cast<int>(table.fields.size());
  int rc;
  while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
    text += insert;
    for (int i = 0; i < columns; ++i) {
      if (i > 0) text += ", ";
      if (sqlite3_column_type(rows.get(), i) == SQLITE_NULL) {
        text += "NULL";
        continue;
      }
      const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(rows.get(), i));
      int bytes = sqlite3_column_bytes(rows.get(), i);
      std::string_view rest(value, static_cast<std::size_t>(bytes));
      text.push_back('\'');
      for (std::size_t quote; (quote = rest.find('\'')) != std::string_view::npos;) {
        text.append(rest.substr(0, quote + 1)).push_back('\'');
        rest.remove_prefix(quote + 1);
      }
      text.append(rest).push_back('\'');
    }
    text += ");\r\n";
    if (text.size() >= kPiece) {
      if (!sink(text)) return false;
      text.clear();
    }
  }
  if (rc != SQLITE_DONE) return false;
  return sink(text);
}

bool WriteScriptFile(sqlite3* db, std::string_view schema, const TableDef& table,
                     const std::filesystem::path& file) {
  AtomicFileWriter writer(file);
  bool exported = ExportScript(
      db, schema, table, [&](std::string_view utf8) { return writer.Write(Utf8ToCp949(utf8)); });
  return exported && writer.Commit();
}

}  // namespace kelvane
