// The two files of each table: the table file (the table's live SQLite
// database) and the script file (SQL text in CP949 that recreates the table
// with its index and rows).
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "store/sqlite_util.h"
#include "store/tables.h"

namespace kelvane {

// Makes a new table file at `target` holding the table and its index, filled
// by running `script` (UTF-8 SQL text) when one is given. The file is built
// under a temporary name and renamed into place only when complete, so a kill
// never leaves a half-built table file that would later decide the content.
// The script runs alone on a scratch database: it cannot attach files or touch
// the live tables, and the rows it leaves must satisfy the table's
// constraints, all of them or none. False, with the reason in `error`, when
// the script fails or the file cannot be written; `target` is then untouched.
// `script_failed` tells which: true only when the script itself is at fault.
bool BuildTableFile(const TableDef& table, const std::filesystem::path& target,
                    const std::optional<std::string>& script, std::string* error,
                    bool* script_failed = nullptr);

// Runs `script` (UTF-8 SQL text) as BuildTableFile does, alone on a scratch
// database, and inserts the rows it leaves into the (empty) table held in
// `schema` on `db`, all of them or none. For a table that cannot live in its
// table file this run. False, with the reason in `error`, when the script
// fails or its rows do not fit.
bool LoadScriptRows(sqlite3* db, std::string_view schema, const TableDef& table,
                    const std::string& script, std::string* error);

// The script text (UTF-8) of the table held in `schema` on `db`: CREATE
// TABLE, CREATE UNIQUE INDEX "PK_SETUP" and one INSERT per row, handed to
// `sink` in pieces that end at line ends. False when the table cannot be read
// or the sink refuses a piece. `where`, when given, is an SQL condition that
// picks the rows (the store's own text, never the operator's).
bool ExportScript(sqlite3* db, std::string_view schema, const TableDef& table,
                  const std::function<bool(std::string_view utf8)>& sink,
                  std::string_view where = {});

// Runs `script` (UTF-8 SQL text) alone on a scratch database under the rules
// of a table's script (it may create tables and indexes and insert rows,
// nothing else; its work is bounded by its length) and checks that it left
// each of `tables` with its fields and index. The scratch connection, or
// nothing with the reason in `error`.
SqliteDb RunTableScript(std::span<const TableDef* const> tables, const std::string& script,
                        std::string* error);

// Writes the table's script file in CP949, whole or not at all.
bool WriteScriptFile(sqlite3* db, std::string_view schema, const TableDef& table,
                     const std::filesystem::path& file);

}  // namespace kelvane
