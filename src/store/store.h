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
// empty.
//
// A table is never shown empty while its data is on disk. When its table
// file cannot be used this run and cannot be replaced (a file that another
// program holds, a damaged file that cannot be moved aside, a folder in which
// no new file can be made), the table is kept in memory for the run, loaded
// from its script file. Such a table, and one that starts empty because
// neither of its files could be used, is listed in Troubles(), for the
// operator to be told. Only real damage (SQLite finds the file damaged or
// not a database, or the check of the table fails) moves a table file
// aside; a file that cannot be opened or read now stays where it is.
//
// The changes of a table kept off its table file cannot reach that file.
// When the folder takes files, the table lives in a side file beside it
// ("JIBUN.bin.unsaved-YYYYMMDD-HHMMSS", synchronous=FULL), so that each
// change is on disk as it commits, also through a crash or a kill. The side
// file keeps a rollback journal, never WAL: an operation over it and a table
// file (a group deletion with JIBUN kept off its file) commits through the
// super-journal like any other, while a WAL file would commit on its own,
// ahead of the others, and keep its part of an operation that the other file
// lost to a failed write or a power cut. At the orderly end SaveTables writes
// a changed table to a script of its own ("JIBUN.sql.unsaved-YYYYMMDD-HHMMSS",
// in the store folder or else the root folder), lists it in Unsaved() for the
// operator, and the side file goes.
// A side file found at the next start is what a run that did not end in
// order left: its rows are written to such a script too, and the start lists
// it in LeftBehind(), so that no change is dropped without a word.
//
// Field widths count CP949 bytes (a Hangul syllable is 2). A value longer than
// its field, or holding a character that CP949 lacks (which the script files
// could not keep), is refused: the statement fails and is logged; nothing is
// ever cut. A required field (PART, CODE, and NAME of GROUP) refuses NULL; the
// empty text is a value.
#pragma once

#include <sqlite3.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/support_log.h"
#include "store/query.h"
#include "store/sqlite_util.h"
#include "store/tables.h"

namespace kelvane {

// How long the store waits for another program's lock on one of its files
// before it takes the file as held by that program: 5 s, so that an
// antivirus or a backup that reads the file for a moment is waited out. Read
// as each connection is made; tests that hold a file on purpose shorten it.
int& StoreBusyTimeoutMs();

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
  // SaveTables, once. Afterwards the store refuses every statement and
  // transaction: the end of a Windows session writes the tables while an
  // exchange may still be on its way out, and nothing may change them after
  // they were written.
  void DataModuleDestroy();
  bool Ended() const { return ended_; }
  // Closes the store as a power cut or a kill leaves it: no orderly end (no
  // scripts written, no side file removed) and no journal folded into its
  // table file as the connection closes. The crash tests drop a store so, to
  // see what the next start finds. The store refuses everything afterwards.
  void CloseWithoutEnd();

  // Makes sure each table exists with its fields and its index PK_SETUP; a
  // table that has no file yet is created in memory until LoadTables.
  void DefineTables();
  // Puts each table on its table file, as the load order above tells. Never
  // throws; what it had to move aside or rebuild is written to the log.
  void LoadTables();
  // Folds the journals into the table files and writes the script files.
  // False when a table could not be saved (the others are saved still).
  // A table kept in memory whose rows changed since they were loaded (or
  // since its last such script) gets its script of unsaved changes.
  bool SaveTables();

  // A table that did not come to this run from its own table file, or that
  // came empty while its data is on disk.
  struct TableTrouble {
    enum class FileProblem {
      kBusy,        // another program holds the table file
      kDamaged,     // the table file cannot be used (see moved_aside)
      kMissing,     // there is no table file
      kCannotMake,  // there is none, and no new one can be made
      kCannotOpen,  // a new one was made but cannot be opened
      kReadOnly,    // it can be read but not written (a read-only file or folder)
      kUnreadable,  // it cannot be opened or read now (access denied, an I/O error)
    };
    enum class Source {
      kFile,    // the rows come from the table file, which cannot be written
      kScript,  // the rows come from the script file
      kNone,    // neither file could be used: the table starts empty
    };
    std::string table;  // JIBUN, ROAD or GROUP
    FileProblem problem = FileProblem::kDamaged;
    // kDamaged: the table file's new name; empty when it could not be moved.
    std::filesystem::path moved_aside;
    Source source = Source::kNone;
    // kNone: whether there was a script file, and its new name when it was
    // moved aside as unusable.
    bool script_present = false;
    std::filesystem::path script_moved_aside;
    // True: the table lives in its (new) table file. False: in memory for
    // this run; its changes cannot be written to its table file.
    bool kept = false;
    // Whether a new file could be made in the store folder.
    bool folder_writable = true;
    // Not kept: the side file to which this run's changes are written as they
    // commit; empty when they live in memory only.
    std::filesystem::path side_file;
    // SQLite's or the system's own words, for the log and for support.
    std::string detail;
  };
  const std::vector<TableTrouble>& Troubles() const { return troubles_; }
  // True when the table is among Troubles().
  bool Troubled(std::string_view table) const;

  // A table kept in memory whose changes the last SaveTables could not write
  // to its table file.
  struct UnsavedTable {
    std::string table;
    // The script of its rows as they are now; empty when none could be
    // written anywhere.
    std::filesystem::path rescued;
  };
  const std::vector<UnsavedTable>& Unsaved() const { return unsaved_; }

  // The changes of a table kept off its table file that an earlier run left
  // in its side file, having ended without the orderly end.
  struct LeftFile {
    std::string table;
    // The script of the side file's rows, or the side file itself when no
    // script could be made of it.
    std::filesystem::path file;
  };
  const std::vector<LeftFile>& LeftBehind() const { return left_behind_; }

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
  // For it the table files switch to rollback journals (a side file keeps
  // one always), so that SQLite commits them all through one super-journal,
  // or none; they are back on WAL once it has ended. The switch costs a few syncs, so operations
  // that change one table keep to kOneTable.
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
    // After a failure: SQLite's code for the fault of the disk or the engine
    // met since the transaction began (a full disk, an I/O error), else 0.
    int FaultCode() const { return store_.last_fault_; }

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

  // The fault of the disk or the engine (IsStoreFault) that made the last
  // OpenQuery or ExecQuery fail; 0 when it succeeded or failed for another
  // reason (an empty result, a value the table refuses).
  int StatementFault() const { return statement_fault_; }

  // True inside a Transaction that SQLite has rolled back by itself, as it may
  // after a full disk or an I/O error. Statements then refuse to run: alone,
  // each would commit on its own, and the operation would be half done.
  bool TransactionLost() const;

  // Held by whoever uses the store off the thread that made it (an
  // exchange's worker) for as long as it does, and by the end of a session,
  // which writes the tables from the GUI thread while such a worker may run:
  // the one connection is then never used by two threads at once.
  std::mutex& WorkerLock() { return worker_lock_; }

  // While a StopScope lives (the store's share of an exchange), the writers of
  // many rows ask StopRequested() between rows and throw OperationStopped
  // once the flag is set, from any thread.
  bool StopRequested() const { return stop_ != nullptr && stop_->load(); }
  class StopScope {
   public:
    StopScope(TDMF& store, const std::atomic<bool>* flag) : store_(store), saved_(store.stop_) {
      store_.stop_ = flag;
    }
    ~StopScope() { store_.stop_ = saved_; }
    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;

   private:
    TDMF& store_;
    const std::atomic<bool>* saved_;
  };

  // For a bulk replacement (a fetch): while it lives, each table keeps only a
  // small page cache, and pages a transaction has changed beyond it go to the
  // table's log early. A large write then needs little memory; the reads that
  // follow get the full cache back.
  class SmallCache {
   public:
    explicit SmallCache(TDMF& store);
    ~SmallCache();
    SmallCache(const SmallCache&) = delete;
    SmallCache& operator=(const SmallCache&) = delete;

   private:
    TDMF& store_;
  };

 private:
  void SetCacheSize(int kib);
  struct TableState {
    bool attached = false;       // its schema is attached (to a file or to memory)
    bool persistent = false;     // attached to its table file
    std::filesystem::path side;  // else the side file it is attached to, if any
  };
  // Of a table kept in memory: the digest of its rows when last loaded or
  // rescued, to tell whether the run changed them.
  struct MemoryState {
    bool known = false;
    std::uint64_t digest = 0;
  };

  enum class Attach {
    kAttached,     // the table lives in its file now
    kUnusable,     // the file is damaged, truncated or foreign
    kUnavailable,  // the engine could not look now (busy, memory): the file may be fine
    kReadOnly      // the file holds the table whole but cannot be written
  };

  void LoadTable(std::size_t index);
  // Turns the side files an earlier run left into scripts, for LeftBehind().
  void CollectLeftBehind();
  // Attaches the table's schema to a new side file; false (nothing attached)
  // when none can be made.
  bool AttachSideFile(std::size_t index);
  // At the orderly end: removes each side file whose rows are in a script of
  // unsaved changes or did not change.
  void EndSideFiles();
  // A table whose load threw: listed among the troubles, in memory.
  void LoadFailed(std::size_t index, const std::string& why);
  // The table in memory for this run, filled from its table file when that
  // can only be read (`from_file`), else from its script when that can be
  // used; records the trouble.
  void KeepInMemory(std::size_t index, TableTrouble trouble, bool from_file = false);
  // Reads the table's script file as UTF-8 text; nothing when it is missing
  // or short (`present` false) or cannot be read as CP949 text.
  std::optional<std::string> ReadScript(std::size_t index, bool* present, std::string* why);
  bool Digest(std::size_t index, std::uint64_t* digest);
  // Writes the table's rows as a script of their own, in the store folder or
  // else the root folder; the file, or an empty path.
  std::filesystem::path WriteUnsavedScript(std::size_t index);
  bool SetJournalMode(std::size_t index, const char* mode, std::string* error);
  // Every table file on a rollback journal (on) or back on WAL (off).
  bool UseRollbackJournals(bool on, std::string* error);
  // `code`: SQLite's code of what failed, when not kAttached.
  Attach AttachTableFile(std::size_t index, std::string* error, int* code = nullptr);
  void Detach(std::size_t index);
  void EnsureTable(std::size_t index);
  bool SaveTable(std::size_t index);
  void LogFailure(std::string_view tag, sqlite3_stmt* stmt, std::string_view statement,
                  const std::vector<std::string>& params);
  // Keeps a fault of the disk or the engine for FaultCode() and
  // StatementFault(); other codes leave them as they are.
  void NoteFault(int code);
  // True (logged, the fault kept) when the statement must not run: SQLite
  // rolled back the transaction it belongs to, or the store has ended.
  bool RefuseStatement(std::string_view tag, std::string_view statement,
                       const std::vector<std::string>& params);

  std::filesystem::path folder_;
  // While the store is open, the support desk's lines go to its Info.log.
  SupportLogScope support_log_;
  SqliteDb db_;
  std::array<TableState, 3> tables_{};
  std::array<MemoryState, 3> memory_{};
  std::vector<TableTrouble> troubles_;
  std::vector<UnsavedTable> unsaved_;
  std::vector<LeftFile> left_behind_;
  int transaction_depth_ = 0;
  // The last fault of the disk or the engine (IsStoreFault) a statement met
  // since the outermost transaction began.
  int last_fault_ = 0;
  int statement_fault_ = 0;
  bool destroyed_ = false;
  std::atomic<bool> ended_{false};
  std::mutex worker_lock_;
  const std::atomic<bool>* stop_ = nullptr;
};

using Store = TDMF;

}  // namespace kelvane
