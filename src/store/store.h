// The data module: the local address store with its tables JIBUN, ROAD and
// GROUP, their files in the store folder, and the routines through which every
// handler runs its SQL.
//
// How nothing completed is lost
// -----------------------------
// Each table lives in its own SQLite database file in the store folder
// ("JIBUN.bin", "ROAD.bin", "GROUP.bin"). The files are the live tables, not
// copies written at the end: they are attached to the store's one connection,
// so statements name the tables without a prefix. The files are in WAL mode
// with synchronous=FULL: a commit appends the changed pages to the file's
// journal ("-wal") and syncs it to disk before it returns. So
//   - a statement outside a transaction is on disk when ExecQuery returns;
//   - an operation that changes several rows opens a TDMF::Transaction and
//     calls Commit() before it returns: all of its changes reach the disk
//     together or none of them do;
//   - a change costs the pages it touches, not the size of the table;
//   - a process killed at any moment leaves every committed change on disk and
//     every file whole: SQLite replays or discards the journal when the file
//     is next opened.
// WAL makes each file's commit atomic, not a commit over two files. An
// operation that changes tables of two files (a fetch, a group deletion) says
// so (Span::kSeveralTables): for it the files take rollback journals, and
// SQLite commits them through a super-journal beside the connection's own
// database, "COMMIT.db" in the store folder, which stays empty. The super-
// journal's removal is the moment of the commit: a kill before it leaves
// every file as before, a kill after it every file as after.
//
// At the end of the program SaveTables folds the journals into the table files
// and writes the script files ("JIBUN.sql" ...): SQL text in CP949 that
// recreates each table. They are the second copy from which a table is rebuilt
// when its table file is lost or damaged.
//
// At start (LoadTables), for each table: a table file of at least 128 bytes
// that SQLite can read and that holds the table decides the content. Any
// other table file (damaged, truncated, foreign, or under 128 bytes) is
// renamed aside ("JIBUN.bin.damaged-YYYYMMDD-HHMMSS"), never deleted, and the
// table is rebuilt from its script when that is at least 128 bytes and runs
// cleanly; a script that does not is renamed aside too and the table starts
// empty. When even a new table file cannot be made (a folder that cannot be
// written), the table is kept in memory for the run and SaveTables reports
// false.
//
// Field widths count CP949 bytes (a Hangul syllable is 2). A value longer than
// its field, or holding a character that CP949 lacks (which the script files
// could not keep), is refused: the statement fails and is logged; nothing is
// ever cut. A required field (PART, CODE, and NAME of GROUP) refuses NULL; the
// empty text is a value.
#pragma once

#include <sqlite3.h>

#include <array>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "store/query.h"
#include "store/sqlite_util.h"
#include "store/tables.h"

namespace kelvane {

class TDMF {
 public:
  // Opens the store on its folder (created, with its parents, when missing)
  // and runs DataModuleCreate: afterwards the three tables are ready.
  explicit TDMF(std::filesystem::path store_folder);
  // Runs DataModuleDestroy unless it has run already.
  ~TDMF();
  TDMF(const TDMF&) = delete;
  TDMF& operator=(const TDMF&) = delete;

  // DefineTables, then LoadTables.
  void DataModuleCreate();
  // SaveTables, once.
  void DataModuleDestroy();

  // Makes sure each table exists with its fields and its index PK_SETUP; a
  // table that has no file yet is created in memory until LoadTables.
  void DefineTables();
  // Puts each table on its table file, as the load order above tells. Never
  // throws; what it had to move aside or rebuild is written to the log.
  void LoadTables();
  // Folds the journals into the table files and writes the script files.
  // False when a table could not be saved (the others are saved still).
  bool SaveTables();

  // The size of the file in whole units of 128 bytes; 0 when the file cannot
  // be opened or its size cannot be read.
  static long long FileSizeOf(const std::filesystem::path& file);

  // Appends an entry to Info.log. False when the log cannot be written;
  // never throws.
  bool WriteLog(std::string_view message);

  // Runs one statement that returns rows and leaves `query` open on its
  // result. `params` are bound to the statement's parameters in order. True
  // when the result has at least one row. On failure (also a count of params
  // that differs from the statement's) logs `tag` followed by the statement
  // with the bound values in place, and returns false.
  bool OpenQuery(Query& query, std::string_view statement, std::string_view tag,
                 const std::vector<std::string>& params = {});
  // Runs one or more statements separated by ";", in order; each takes as many
  // of `params` as it has parameters. Several statements run all or none. True
  // when they ran without error; otherwise logs as OpenQuery and returns false.
  // A log that cannot be written never changes the result.
  bool ExecQuery(Query& query, std::string_view statement, std::string_view tag,
                 const std::vector<std::string>& params = {});

  // What an operation's transaction changes. kSeveralTables: tables of more
  // than one table file (a fetch replaces JIBUN and the groups of GROUP).
  // For it the table files switch to rollback journals, so that SQLite
  // commits them all through one super-journal, or none; they are back on
  // WAL once it has ended. The switch costs a few syncs, so operations that
  // change one table keep to kOneTable.
  enum class Span { kOneTable, kSeveralTables };

  // One operation's changes, committed together: BEGIN IMMEDIATE when it is
  // the outermost, a savepoint inside another (the outermost decides the
  // span). Commit() makes them durable (or, nested, hands them to the
  // enclosing transaction); a transaction left without Commit() is rolled
  // back. Throws StoreError when it cannot begin.
  class Transaction {
   public:
    explicit Transaction(TDMF& store, Span span = Span::kOneTable);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // False when the commit failed; the changes are then rolled back.
    bool Commit();
    bool Active() const { return active_; }

   private:
    void Rollback();
    void EndRollbackJournals();
    TDMF& store_;
    int depth_;
    bool active_ = true;
    bool rollback_journals_ = false;
  };

  const std::filesystem::path& Folder() const { return folder_; }
  std::filesystem::path LogPath() const { return folder_ / "Info.log"; }
  std::filesystem::path TableFile(const TableDef& table) const;
  std::filesystem::path ScriptFile(const TableDef& table) const;
  // True when the table lives in its table file (false only when the file
  // could not be made).
  bool IsPersistent(std::string_view table) const;
  sqlite3* Connection() const { return db_.get(); }

  // Held by whoever uses the store off the thread that made it (an
  // exchange's worker) for as long as it does, and by the end of a session,
  // which writes the tables from the GUI thread while such a worker may run:
  // the one connection is then never used by two threads at once.
  std::mutex& WorkerLock() { return worker_lock_; }

 private:
  struct TableState {
    bool attached = false;    // its schema is attached (to a file or to memory)
    bool persistent = false;  // attached to its table file
  };

  enum class Attach {
    kAttached,    // the table lives in its file now
    kUnusable,    // the file is damaged, truncated or foreign
    kUnavailable  // the engine could not look now (busy, memory): the file may be fine
  };

  void LoadTable(std::size_t index);
  bool SetJournalMode(std::size_t index, const char* mode, std::string* error);
  // Every table file on a rollback journal (on) or back on WAL (off).
  bool UseRollbackJournals(bool on, std::string* error);
  Attach AttachTableFile(std::size_t index, std::string* error);
  void Detach(std::size_t index);
  void EnsureTable(std::size_t index);
  bool SaveTable(std::size_t index);
  void LogFailure(std::string_view tag, sqlite3_stmt* stmt, std::string_view statement,
                  const std::vector<std::string>& params);

  std::filesystem::path folder_;
  SqliteDb db_;
  std::array<TableState, 3> tables_{};
  int transaction_depth_ = 0;
  bool destroyed_ = false;
  std::mutex worker_lock_;
};

using Store = TDMF;

}  // namespace kelvane
