#include "store/store.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>
#include <string_view>
#include <system_error>

#include "common/text.h"
#include "platform/error_text.h"
#include "store/files.h"
#include "store/table_file.h"

namespace kelvane {
namespace {

// Large enough to keep a whole detail table's pages in memory while it is
// read; SQLite takes the memory only as pages are used.
constexpr int kCacheKib = 32 * 1024;
// A bulk write's cache (SmallCache): about SQLite's own default.
constexpr int kSmallCacheKib = 2 * 1024;
// The connection's own database: empty, but a file in the store folder, so
// that SQLite commits a transaction over several table files through a
// super-journal beside it, all of them or none.
constexpr const char* kCommitFile = "COMMIT.db";
// The rollback journal, which a super-journal covers: a side file's always,
// the table files' while a transaction changes several of them.
constexpr const char* kRollbackJournal = "truncate";

// Why a table file could not be used: only what SQLite found wrong in the
// file itself (it is damaged, or not a database) makes it damaged. A file
// that cannot be opened or read now (held by another program, access
// denied, an I/O error, a busy or short-of-memory engine) may be whole, and
// must not be moved aside for a script that may be older.
bool ShowsDamage(int code) {
  const int primary = code & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// One thread at a time uses the store (the GUI thread), so SQLite's own
// locking of every call is only cost.
constexpr int kConnectionFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;

// Whether the connection's own database holds nothing (a table of its own
// would hide the attached table of the same name); nothing when it could not
// be read.
std::optional<bool> HoldsNothing(sqlite3* db) {
  SqliteStmt count = Prepare(db, "SELECT count(*) FROM main.sqlite_master");
  if (!count || sqlite3_step(count.get()) != SQLITE_ROW) {
    if (ShowsDamage(sqlite3_extended_errcode(db))) return false;
    return std::nullopt;
  }
  return sqlite3_column_int(count.get(), 0) == 0;
}

// The connection on the commit file. A file that is not an empty database is
// moved aside (what it was is told in `why`) and a new one made. Nothing when
// the folder cannot hold one.
SqliteDb OpenCommitFile(const std::filesystem::path& folder, std::string* why) {
  const std::filesystem::path file = folder / kCommitFile;
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::error_code ec;
    const bool existed = std::filesystem::exists(std::filesystem::symlink_status(file, ec));
    SqliteDb db = OpenSqlite(file.string(), kConnectionFlags);
    if (db) sqlite3_busy_timeout(db.get(), StoreBusyTimeoutMs());
    const std::optional<bool> empty = db ? HoldsNothing(db.get()) : std::nullopt;
    if (empty.value_or(false)) return db;
    db.reset();
    // Only a file that could be read and holds something else is set aside;
    // one that could not be read now may be fine.
    if (!existed || attempt > 0 || !empty.has_value()) break;
    std::filesystem::path to = MoveAside(file, "damaged");
    *why =
        file.filename().string() + " is not an empty database; " +
        (to.empty() ? "it could not be moved aside" : "moved aside as " + to.filename().string());
    if (to.empty()) break;
  }
  return nullptr;
}

}  // namespace

int& StoreBusyTimeoutMs() {
  static int ms = 5000;
  return ms;
}

TDMF::TDMF(std::filesystem::path store_folder)
    : folder_(std::move(store_folder)),
      support_log_([log = folder_ / "Info.log"](std::string_view message) {
        AppendLogEntry(log, message);
      }) {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  std::string why;
  db_ = OpenCommitFile(folder_, &why);
  if (!db_) {
    // Without a commit file (a folder that cannot be written) the table files
    // cannot be made either; the tables live in memory for this run.
    db_ = OpenSqlite(":memory:", kConnectionFlags);
  }
  if (!db_ || !RegisterStoreFunctions(db_.get())) throw StoreError("cannot open SQLite");
  sqlite3_busy_timeout(db_.get(), StoreBusyTimeoutMs());
  if (!why.empty()) WriteLog("LoadTables: " + why);
  DataModuleCreate();
}

TDMF::~TDMF() {
  try {
    DataModuleDestroy();
  } catch (...) {
    // A destructor must not throw; the tables are on disk already.
  }
}

void TDMF::DataModuleCreate() {
  DefineTables();
  LoadTables();
}

void TDMF::DataModuleDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  SaveTables();
  EndSideFiles();
  ended_ = true;
}

void TDMF::CloseWithoutEnd() {
  destroyed_ = true;
  ended_ = true;
  if (!db_) return;
  sqlite3_db_config(db_.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  db_.reset();
}

std::filesystem::path TDMF::TableFile(const TableDef& table) const {
  return folder_ / (std::string(table.name) + ".bin");
}

std::filesystem::path TDMF::ScriptFile(const TableDef& table) const {
  return folder_ / (std::string(table.name) + ".sql");
}

bool TDMF::IsPersistent(std::string_view table) const {
  const auto& defs = StoreTables();
  for (std::size_t i = 0; i < defs.size(); ++i) {
    if (sqlite3_stricmp(std::string(defs[i].name).c_str(), std::string(table).c_str()) == 0) {
      return tables_[i].persistent;
    }
  }
  return false;
}

long long TDMF::FileSizeOf(const std::filesystem::path& file) { return FileSizeInUnits(file); }

bool TDMF::WriteLog(std::string_view message) {
  try {
    return AppendLogEntry(LogPath(), message);
  } catch (...) {
    return false;
  }
}

// --- tables and files ------------------------------------------------------

void TDMF::DefineTables() {
  for (std::size_t i = 0; i < tables_.size(); ++i) EnsureTable(i);
}

void TDMF::EnsureTable(std::size_t index) {
  const TableDef& def = StoreTables()[index];
  std::string schema = QuoteIdentifier(def.schema);
  if (!tables_[index].attached) {
    if (!ExecSql(db_.get(), "ATTACH DATABASE ':memory:' AS " + schema)) return;
    tables_[index] = {true, false, {}};
  }
  if (HoldsTable(db_.get(), def.schema, def, nullptr)) return;
  ExecSql(db_.get(), CreateTableSql(def, def.schema) + "; " + CreateIndexSql(def, def.schema));
}

void TDMF::Detach(std::size_t index) {
  if (!tables_[index].attached) return;
  ExecSql(db_.get(), "DETACH DATABASE " + QuoteIdentifier(StoreTables()[index].schema));
  tables_[index] = {};
}

TDMF::Attach TDMF::AttachTableFile(std::size_t index, std::string* error, int* code) {
  const TableDef& def = StoreTables()[index];
  std::string schema = QuoteIdentifier(def.schema);
  // What failed, in SQLite's words and code.
  auto failed = [&](Attach result) {
    *error = sqlite3_errmsg(db_.get());
    if (code != nullptr) *code = sqlite3_extended_errcode(db_.get());
    return result;
  };
  // What failed reading the file: damage, or only that it could not be read.
  auto judged = [&](int rc) { return ShowsDamage(rc) ? Attach::kUnusable : Attach::kUnavailable; };
  SqliteStmt attach = Prepare(db_.get(), "ATTACH DATABASE ? AS " + schema);
  std::string path = TableFile(def).string();
  if (!attach) return failed(Attach::kUnavailable);
  sqlite3_bind_text(attach.get(), 1, path.c_str(), -1, SQLITE_TRANSIENT);
  if (sqlite3_step(attach.get()) != SQLITE_DONE) {
    // A file in another text encoding than the store's (UTF-16) is refused
    // by the attach itself, with a plain error: it is the file's, and no
    // later start could use it either, unlike a file held or unreadable now.
    const int rc = sqlite3_extended_errcode(db_.get());
    const bool other_encoding =
        rc == SQLITE_ERROR &&
        std::string_view(sqlite3_errmsg(db_.get())).find("same text encoding") !=
            std::string_view::npos;
    return failed(other_encoding ? Attach::kUnusable : judged(rc));
  }
  attach.reset();
  tables_[index] = {true, false, {}};
  auto give_up = [&](Attach result) {
    Detach(index);
    return result;
  };

  // The first read opens the file, replays its journal and reads its schema:
  // where a file that is not a database, or is damaged, shows.
  SqliteStmt probe = Prepare(db_.get(), "SELECT count(*) FROM " + schema + ".sqlite_master");
  if (!probe || sqlite3_step(probe.get()) != SQLITE_ROW) {
    return give_up(failed(judged(sqlite3_extended_errcode(db_.get()))));
  }
  probe.reset();
  // A check that found a difference (fault 0) or damage condemns the file;
  // one whose reading failed for another reason says nothing about it.
  int fault = 0;
  if (!HoldsTable(db_.get(), def.schema, def, error, &fault) ||
      !PassesPageCheck(db_.get(), def.schema, def, error, &fault)) {
    if (code != nullptr) *code = fault;
    return give_up(fault == 0 || ShowsDamage(fault) ? Attach::kUnusable : Attach::kUnavailable);
  }
  // SQLite opens a file it may not write read-only, and then refuses every
  // change: the table could not keep one.
  if (sqlite3_db_readonly(db_.get(), std::string(def.schema).c_str()) == 1) {
    *error = "the file can only be read";
    if (code != nullptr) *code = SQLITE_READONLY;
    return give_up(Attach::kReadOnly);
  }
  if (!SetJournalMode(index, "wal", error) ||
      !ExecSql(db_.get(),
               "PRAGMA " + schema + ".synchronous = FULL; PRAGMA " + schema + ".cache_size = -" +
                   std::to_string(kCacheKib),
               error)) {
    if (code != nullptr) *code = sqlite3_extended_errcode(db_.get());
    return give_up(Attach::kUnavailable);
  }
  tables_[index].persistent = true;
  return Attach::kAttached;
}

bool TDMF::AttachSideFile(std::size_t index) {
  const TableDef& def = StoreTables()[index];
  const std::string schema = QuoteIdentifier(def.schema);
  const std::filesystem::path side = StampedName(TableFile(def), "unsaved");
  SqliteStmt attach = Prepare(db_.get(), "ATTACH DATABASE ? AS " + schema);
  const std::string path = side.string();
  if (attach) sqlite3_bind_text(attach.get(), 1, path.c_str(), -1, SQLITE_TRANSIENT);
  if (!attach || sqlite3_step(attach.get()) != SQLITE_DONE) {
    // The attempt may have made the file before it failed.
    attach.reset();
    RemoveDatabaseFiles(side);
    return false;
  }
  attach.reset();
  tables_[index] = {true, false, side};
  // Each commit on disk before it returns, as for the table files, but
  // through a rollback journal and never WAL: a WAL file commits on its own
  // ahead of the others, outside the super-journal, and an operation over
  // this table and a table file could then stay in one and not the other.
  if (SetJournalMode(index, kRollbackJournal, nullptr) &&
      ExecSql(db_.get(), "PRAGMA " + schema + ".synchronous = FULL") &&
      ExecSql(db_.get(),
              CreateTableSql(def, def.schema) + "; " + CreateIndexSql(def, def.schema))) {
    WriteLog("LoadTables: the changes of " + std::string(def.name) + " are written to " +
             side.filename().string());
    return true;
  }
  Detach(index);
  RemoveDatabaseFiles(side);
  return false;
}

TDMF::SmallCache::SmallCache(TDMF& store) : store_(store) { store_.SetCacheSize(kSmallCacheKib); }

TDMF::SmallCache::~SmallCache() { store_.SetCacheSize(kCacheKib); }

void TDMF::SetCacheSize(int kib) {
  for (std::size_t i = 0; i < tables_.size(); ++i) {
    if (!tables_[i].persistent) continue;
    // Only a hint: a cache that keeps its size costs memory, never data.
    ExecSql(db_.get(), "PRAGMA " + QuoteIdentifier(StoreTables()[i].schema) + ".cache_size = -" +
                           std::to_string(kib));
  }
}

bool TDMF::SetJournalMode(std::size_t index, const char* mode, std::string* error) {
  const std::string schema = QuoteIdentifier(StoreTables()[index].schema);
  SqliteStmt set = Prepare(db_.get(), "PRAGMA " + schema + ".journal_mode = " + mode);
  const int rc = set ? sqlite3_step(set.get()) : sqlite3_extended_errcode(db_.get());
  const bool done =
      rc == SQLITE_ROW &&
      sqlite3_stricmp(reinterpret_cast<const char*>(sqlite3_column_text(set.get(), 0)), mode) == 0;
  // A switch refused for a full disk or an I/O error (folding the journal
  // writes) is told as such.
  if (!done && IsStoreFault(rc)) last_fault_ = rc;
  if (!done && error != nullptr) {
    *error = std::string("cannot switch ") + std::string(StoreTables()[index].name) + " to " +
             mode + ": " + sqlite3_errmsg(db_.get());
  }
  return done;
}

bool TDMF::UseRollbackJournals(bool on, std::string* error) {
  bool all = true;
  for (std::size_t i = 0; i < tables_.size(); ++i) {
    if (!tables_[i].persistent) continue;
    if (!SetJournalMode(i, on ? kRollbackJournal : "wal", error)) {
      all = false;
      continue;
    }
    // SQLite leaves the switch done when it cannot delete the old "-wal"
    // (an I/O error, a file held by another program). Such a file is taken
    // up again by the next opening and would override what a rollback
    // journal commits: the commit over several files could not be whole.
    std::error_code ec;
    const std::filesystem::path wal = Beside(TableFile(StoreTables()[i]), "-wal");
    if (on && std::filesystem::exists(wal, ec)) {
      if (error != nullptr) {
        *error = "cannot remove " + PathToUtf8(wal.filename()) + " of " +
                 std::string(StoreTables()[i].name);
      }
      last_fault_ = SQLITE_IOERR_DELETE;
      all = false;
    }
  }
  // SQLite deletes the "-wal" without syncing its folder: after a power cut
  // it could come back and be played over what the rollback journals then
  // commit. A folder that cannot be synced leaves the deletion to the
  // system's own writing, as it leaves a replaced file (a disk that fails
  // this fails the commit's own syncs as well, which refuse the change).
  if (on && all && !SyncFolder(folder_)) {
    WriteLog(
        "the folder of the table files could not be synced after their -wal files were "
        "deleted (" +
        ErrorText(std::error_code(errno, std::generic_category())) + ")");
  }
  return all;
}

}  // namespace kelvane
