#include "store/store.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "common/text.h"
#include "store/files.h"
#include "store/table_file.h"

namespace kelvane {
namespace {

// Large enough to keep a whole detail table's pages in memory while it is
// read; SQLite takes the memory only as pages are used.
constexpr int kCacheKib = 32 * 1024;
// A bulk write's cache (SmallCache): about SQLite's own default.
constexpr int kSmallCacheKib = 2 * 1024;
constexpr int kBusyTimeoutMs = 5000;
// The connection's own database: empty, but a file in the store folder, so
// that SQLite commits a transaction over several table files through a
// super-journal beside it, all of them or none.
constexpr const char* kCommitFile = "COMMIT.db";

// Why a table file could not be used: only a file that SQLite cannot read as
// the table is damaged; a busy or short-of-memory engine says nothing about
// the file and must not get it moved aside.
bool SaysNothingAboutTheFile(int code) {
  int primary = code & 0xFF;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_NOMEM;
}

// One thread at a time uses the store (the GUI thread), so SQLite's own
// locking of every call is only cost.
constexpr int kConnectionFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;

// True when the connection's own database holds nothing: a table of its own
// would hide the attached table of the same name.
bool HoldsNothing(sqlite3* db) {
  SqliteStmt count = Prepare(db, "SELECT count(*) FROM main.sqlite_master");
  return count && sqlite3_step(count.get()) == SQLITE_ROW &&
         sqlite3_column_int(count.get(), 0) == 0;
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
    if (db) sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    if (db && HoldsNothing(db.get())) return db;
    db.reset();
    if (!existed || attempt > 0) break;
    std::filesystem::path to = MoveAside(file, "damaged");
    *why =
        file.filename().string() + " is not an empty database; " +
        (to.empty() ? "it could not be moved aside" : "moved aside as " + to.filename().string());
    if (to.empty()) break;
  }
  return nullptr;
}

}  // namespace

TDMF::TDMF(std::filesystem::path store_folder) : folder_(std::move(store_folder)) {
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
  sqlite3_busy_timeout(db_.get(), kBusyTimeoutMs);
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
    tables_[index] = {true, false};
  }
  if (HoldsTable(db_.get(), def.schema, def, nullptr)) return;
  ExecSql(db_.get(), CreateTableSql(def, def.schema) + "; " + CreateIndexSql(def, def.schema));
}

void TDMF::Detach(std::size_t index) {
  if (!tables_[index].attached) return;
  ExecSql(db_.get(), "DETACH DATABASE " + QuoteIdentifier(StoreTables()[index].schema));
  tables_[index] = {};
}

TDMF::Attach TDMF::AttachTableFile(std::size_t index, std::string* error) {
  const TableDef& def = StoreTables()[index];
  std::string schema = QuoteIdentifier(def.schema);
  SqliteStmt attach = Prepare(db_.get(), "ATTACH DATABASE ? AS " + schema);
  std::string path = TableFile(def).string();
  if (!attach) {
    *error = sqlite3_errmsg(db_.get());
    return Attach::kUnavailable;
  }
  sqlite3_bind_text(attach.get(), 1, path.c_str(), -1, SQLITE_TRANSIENT);
  int rc = sqlite3_step(attach.get());
  if (rc != SQLITE_DONE) {
    *error = sqlite3_errmsg(db_.get());
    return SaysNothingAboutTheFile(rc) ? Attach::kUnavailable : Attach::kUnusable;
  }
  attach.reset();
  tables_[index] = {true, false};
  auto give_up = [&](Attach result) {
    Detach(index);
    return result;
  };

  // The first read opens the file, replays its journal and reads its schema:
  // where a file that is not a database, or is damaged, shows.
  SqliteStmt probe = Prepare(db_.get(), "SELECT count(*) FROM " + schema + ".sqlite_master");
  rc = probe ? sqlite3_step(probe.get()) : sqlite3_extended_errcode(db_.get());
  if (rc != SQLITE_ROW) {
    *error = sqlite3_errmsg(db_.get());
    return give_up(SaysNothingAboutTheFile(rc) ? Attach::kUnavailable : Attach::kUnusable);
  }
  probe.reset();
  if (!HoldsTable(db_.get(), def.schema, def, error) ||
      !PassesPageCheck(db_.get(), def.schema, def, error)) {
    return give_up(Attach::kUnusable);
  }
  // SQLite opens a file it may not write read-only, and then refuses every
  // change: the table could not keep one.
  if (sqlite3_db_readonly(db_.get(), std::string(def.schema).c_str()) == 1) {
    *error = "the file can only be read";
    return give_up(Attach::kReadOnly);
  }
  if (!SetJournalMode(index, "wal", error)) return give_up(Attach::kUnavailable);
  if (!ExecSql(db_.get(),
               "PRAGMA " + schema + ".synchronous = FULL; PRAGMA " + schema + ".cache_size = -" +
                   std::to_string(kCacheKib),
               error)) {
    return give_up(Attach::kUnavailable);
  }
  tables_[index].persistent = true;
  return Attach::kAttached;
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
    if (!SetJournalMode(i, on ? "truncate" : "wal", error)) {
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
  return all;
}

void TDMF::LoadTables() {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  troubles_.clear();
  for (std::size_t i = 0; i < tables_.size(); ++i) {
    memory_[i] = {};
    try {
      LoadTable(i);
    } catch (const std::exception& error) {
      // Whatever is on disk stays there untouched; the table starts in
      // memory for this run and is listed, so that the operator is told, no
      // default rows are put into it, and its changes are kept beside it at
      // the end. The others go on.
      LoadFailed(i, error.what());
    } catch (...) {
      LoadFailed(i, "unknown error");
    }
    EnsureTable(i);
  }
  // Opening the store made the commit file and the table files' journals;
  // their names must be on disk as surely as the commits written into them.
  SyncFolder(folder_);
}

std::optional<std::string> TDMF::ReadScript(std::size_t index, bool* present, std::string* why) {
  const std::filesystem::path sql = ScriptFile(StoreTables()[index]);
  *present = FileSizeOf(sql) > 0;
  if (!*present) return std::nullopt;
  std::string bytes;
  if (!ReadWholeFile(sql, bytes)) {
    *why = "cannot be read";
    return std::nullopt;
  }
  std::optional<std::string> script = Cp949ToUtf8Exact(bytes);
  if (!script) *why = "cannot be read as CP949 text";
  return script;
}

void TDMF::LoadTable(std::size_t index) {
  const TableDef& def = StoreTables()[index];
  const std::filesystem::path bin = TableFile(def);
  const std::filesystem::path sql = ScriptFile(def);
  const std::string tag = "LoadTables: ";
  auto moved_aside = [&](const std::filesystem::path& file, std::string_view reason,
                         const std::string& why) {
    std::filesystem::path to = MoveAside(file, reason);
    WriteLog(
        tag + file.filename().string() + " " + why + "; " +
        (to.empty() ? "it could not be moved aside" : "moved aside as " + to.filename().string()));
    return to;
  };
  using Problem = TableTrouble::FileProblem;
  TableTrouble trouble;
  trouble.table = std::string(def.name);

  Detach(index);
  std::string why;
  // Whether the table's data was on disk in a file that could not be used.
  bool data_set_aside = false;
  if (FileSizeOf(bin) > 0) {
    Attach attached = AttachTableFile(index, &why);
    if (attached == Attach::kAttached) return;
    trouble.detail = why;
    if (attached == Attach::kUnavailable) {
      WriteLog(tag + bin.filename().string() + " cannot be opened now (" + why +
               "); the table is kept in memory for this run");
      trouble.problem = Problem::kBusy;
      KeepInMemory(index, std::move(trouble));
      return;
    }
    if (attached == Attach::kReadOnly) {
      WriteLog(tag + bin.filename().string() + " can only be read; the table is kept in " +
               "memory for this run");
      trouble.problem = Problem::kReadOnly;
      KeepInMemory(index, std::move(trouble), /*from_file=*/true);
      return;
    }
    trouble.problem = Problem::kDamaged;
    trouble.moved_aside = moved_aside(bin, "damaged", "cannot be used (" + why + ")");
    if (trouble.moved_aside.empty()) {
      KeepInMemory(index, std::move(trouble));
      return;
    }
    data_set_aside = true;
  } else {
    std::error_code ec;
    // An empty journal is what a commit leaves; one with pages in it would be
    // played back into a new table file of the name.
    const auto journal_bytes = std::filesystem::file_size(Beside(bin, "-journal"), ec);
    const bool journal = !ec && journal_bytes > 0;
    bool present = std::filesystem::exists(std::filesystem::symlink_status(bin, ec)) ||
                   std::filesystem::exists(Beside(bin, "-wal"), ec) || journal;
    trouble.problem = Problem::kMissing;
    if (present) {
      trouble.problem = Problem::kDamaged;
      trouble.detail = "holds less than 128 bytes";
      trouble.moved_aside = moved_aside(bin, "short", "holds less than 128 bytes");
      data_set_aside = true;
    }
  }
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(bin, ec))) {
    // A new table file would replace it: keep it, and the table in memory.
    WriteLog(tag + bin.filename().string() + " stays where it is; the table is kept in memory " +
             "for this run");
    trouble.problem = Problem::kDamaged;
    trouble.moved_aside.clear();
    KeepInMemory(index, std::move(trouble));
    return;
  }

  bool script_present = false;
  std::string script_why;
  std::optional<std::string> script = ReadScript(index, &script_present, &script_why);
  std::filesystem::path script_aside;
  if (script_present && !script) script_aside = moved_aside(sql, "damaged", script_why);
  bool built = BuildTableFile(def, bin, script, &why);
  if (!built && script) {
    std::string empty_why;
    built = BuildTableFile(def, bin, std::nullopt, &empty_why);
    // Only when an empty table file can be made was the script at fault.
    if (built) {
      script_aside = moved_aside(sql, "damaged", "cannot rebuild the table (" + why + ")");
      script.reset();
    }
    why = empty_why;
  }
  if (!built) {
    WriteLog(tag + bin.filename().string() + " cannot be made (" + why +
             "); the table is kept in memory for this run");
    if (trouble.problem == Problem::kMissing) trouble.problem = Problem::kCannotMake;
    trouble.detail = why;
    KeepInMemory(index, std::move(trouble));
    return;
  }
  if (AttachTableFile(index, &why) != Attach::kAttached) {
    WriteLog(tag + bin.filename().string() + " cannot be opened (" + why +
             "); the table is kept in memory for this run");
    trouble.problem = Problem::kCannotOpen;
    trouble.detail = why;
    KeepInMemory(index, std::move(trouble));
    return;
  }
  // The table lives in its new file. It starts empty while its data is on
  // disk when a file set aside held it and no script could stand in, or
  // when the only file was a script that cannot be used.
  if (!script && (data_set_aside || script_present)) {
    trouble.source = TableTrouble::Source::kNone;
    trouble.script_present = script_present;
    trouble.script_moved_aside = script_aside;
    trouble.kept = true;
    if (trouble.detail.empty()) trouble.detail = script_why.empty() ? why : script_why;
    troubles_.push_back(std::move(trouble));
  }
}

void TDMF::KeepInMemory(std::size_t index, TableTrouble trouble, bool from_file) {
  const TableDef& def = StoreTables()[index];
  Detach(index);
  EnsureTable(index);
  trouble.kept = false;
  trouble.folder_writable = FolderTakesFiles(folder_);
  trouble.source = TableTrouble::Source::kNone;
  std::string why;
  if (from_file && tables_[index].attached) {
    // The file was found whole a moment ago; its rows are copied as they are.
    constexpr const char* kSource = "kelvane_readonly";
    const std::string fields = FieldList(def);
    SqliteStmt attach = Prepare(db_.get(), std::string("ATTACH DATABASE ? AS ") + kSource);
    const std::string path = TableFile(def).string();
    if (attach) sqlite3_bind_text(attach.get(), 1, path.c_str(), -1, SQLITE_TRANSIENT);
    if (attach && sqlite3_step(attach.get()) == SQLITE_DONE) {
      attach.reset();
      if (ExecSql(db_.get(),
                  "INSERT INTO " + QuoteIdentifier(def.schema) + "." + QuoteIdentifier(def.name) +
                      " (" + fields + ") SELECT " + fields + " FROM " + kSource + "." +
                      QuoteIdentifier(def.name),
                  &why)) {
        trouble.source = TableTrouble::Source::kFile;
      }
      ExecSql(db_.get(), std::string("DETACH DATABASE ") + kSource);
    }
  }
  if (trouble.source == TableTrouble::Source::kFile) {
    trouble.script_present = FileSizeOf(ScriptFile(def)) > 0;
  } else {
    // The script is read only when the rows must come from it.
    std::optional<std::string> script = ReadScript(index, &trouble.script_present, &why);
    if (script && tables_[index].attached &&
        LoadScriptRows(db_.get(), def.schema, def, *script, &why)) {
      trouble.source = TableTrouble::Source::kScript;
    }
  }
  if (trouble.source == TableTrouble::Source::kNone && trouble.script_present) {
    WriteLog("LoadTables: " + ScriptFile(def).filename().string() + " cannot be used either (" +
             why + "); the table starts empty");
  }
  memory_[index].known = Digest(index, &memory_[index].digest);
  troubles_.push_back(std::move(trouble));
}

void TDMF::LoadFailed(std::size_t index, const std::string& why) {
  const TableDef& def = StoreTables()[index];
  WriteLog("LoadTables: " + std::string(def.name) + " could not be loaded (" + why + ")");
  if (tables_[index].persistent) return;  // it reached its file before the failure
  if (Troubled(def.name)) return;
  TableTrouble trouble;
  trouble.table = std::string(def.name);
  trouble.problem = TableTrouble::FileProblem::kCannotOpen;
  trouble.source = TableTrouble::Source::kNone;
  trouble.script_present = FileSizeOf(ScriptFile(def)) > 0;
  trouble.detail = why;
  troubles_.push_back(std::move(trouble));
}

bool TDMF::Troubled(std::string_view table) const {
  for (const TableTrouble& trouble : troubles_) {
    if (sqlite3_stricmp(trouble.table.c_str(), std::string(table).c_str()) == 0) return true;
  }
  return false;
}

bool TDMF::Digest(std::size_t index, std::uint64_t* digest) {
  const TableDef& def = StoreTables()[index];
  // FNV-1a over the table's script text: the same rows in the same order
  // give the same digest.
  std::uint64_t hash = 14695981039346656037ull;
  bool read = ExportScript(db_.get(), def.schema, def, [&hash](std::string_view text) {
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    return true;
  });
  *digest = hash;
  return read;
}

std::filesystem::path TDMF::WriteUnsavedScript(std::size_t index) {
  const TableDef& def = StoreTables()[index];
  const std::string name = std::string(def.name) + ".sql";
  for (const std::filesystem::path& folder : {folder_, folder_.parent_path()}) {
    if (folder.empty()) continue;
    const std::filesystem::path file = StampedName(folder / name, "unsaved");
    if (WriteScriptFile(db_.get(), def.schema, def, file)) return file;
  }
  return {};
}

bool TDMF::SaveTables() {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  unsaved_.clear();
  bool ok = true;
  for (std::size_t i = 0; i < tables_.size(); ++i) {
    try {
      ok = SaveTable(i) && ok;
    } catch (...) {
      ok = false;
    }
    // A table kept in memory: its changes go to a script of their own. Only
    // committed rows count, as for the scripts.
    if (tables_[i].persistent || !tables_[i].attached || transaction_depth_ > 0) continue;
    try {
      std::uint64_t now = 0;
      const bool known = Digest(i, &now);
      if (known && memory_[i].known && now == memory_[i].digest) continue;
      UnsavedTable unsaved{std::string(StoreTables()[i].name), WriteUnsavedScript(i)};
      WriteLog("SaveTables: " + unsaved.table + " was kept in memory and changed; " +
               (unsaved.rescued.empty() ? std::string("its rows could not be written anywhere")
                                        : "its rows are in " + unsaved.rescued.string()));
      if (!unsaved.rescued.empty() && known) memory_[i] = {true, now};
      unsaved_.push_back(std::move(unsaved));
    } catch (...) {
      unsaved_.push_back({std::string(StoreTables()[i].name), {}});
    }
  }
  return ok;
}

bool TDMF::SaveTable(std::size_t index) {
  // Only a table that lives in its file has a content worth a script; a
  // script written from a stand-in table would replace the good one.
  if (!tables_[index].persistent) return false;
  // The script keeps committed rows only.
  if (transaction_depth_ > 0) return false;
  const TableDef& def = StoreTables()[index];
  std::string schema = QuoteIdentifier(def.schema);
  // A reader elsewhere can keep part of the journal from being folded; it is
  // folded at the next start then, and nothing is lost meanwhile.
  ExecSql(db_.get(), "PRAGMA " + schema + ".wal_checkpoint(TRUNCATE)");
  return WriteScriptFile(db_.get(), def.schema, def, ScriptFile(def));
}

}  // namespace kelvane
