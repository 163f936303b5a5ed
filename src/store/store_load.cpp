// Where each table's rows come from at the start (its table file, else its
// script, else a stand-in for the run) and where they go at the end (the
// folded table file and its script, or a script of unsaved changes).
#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include "common/text.h"
#include "store/files.h"
#include "store/store.h"
#include "store/table_file.h"

namespace kelvane {

void TDMF::LoadTables() {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  troubles_.clear();
  CollectLeftBehind();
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
    int code = 0;
    Attach attached = AttachTableFile(index, &why, &code);
    if (attached == Attach::kAttached) return;
    trouble.detail = why;
    if (attached == Attach::kUnavailable) {
      WriteLog(tag + bin.filename().string() + " cannot be opened now (" + why +
               "); it stays where it is and the table is kept off it for this run");
      const int primary = code & 0xFF;
      trouble.problem = primary == SQLITE_BUSY || primary == SQLITE_LOCKED ? Problem::kBusy
                                                                           : Problem::kUnreadable;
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
  bool script_failed = false;
  bool built = BuildTableFile(def, bin, script, &why, &script_failed);
  // A build that the disk failed says nothing about the script: it stays,
  // and the table comes from it in memory.
  if (!built && script && script_failed) {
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
  } else if (data_set_aside) {
    // The rows come from the script of the last orderly end: what was saved
    // after it is only in the file set aside, which the operator must know of.
    trouble.source = TableTrouble::Source::kScript;
    trouble.script_present = true;
    trouble.kept = true;
    troubles_.push_back(std::move(trouble));
  }
}

void TDMF::KeepInMemory(std::size_t index, TableTrouble trouble, bool from_file) {
  const TableDef& def = StoreTables()[index];
  Detach(index);
  trouble.kept = false;
  trouble.folder_writable = FolderTakesFiles(folder_);
  // Written through to a side file when one can be made, else in memory.
  if (trouble.folder_writable && AttachSideFile(index)) trouble.side_file = tables_[index].side;
  EnsureTable(index);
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
      // Without a script the side file holds the rows still: on its rollback
      // journal, each commit left them whole in the file itself.
      if (unsaved.rescued.empty() && !tables_[i].side.empty()) unsaved.rescued = tables_[i].side;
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

void TDMF::EndSideFiles() {
  for (std::size_t i = 0; i < tables_.size(); ++i) {
    const std::filesystem::path side = tables_[i].side;
    if (side.empty()) continue;
    // Kept when it is where the operator was told the rows are, or when rows
    // committed to it are in no script (a transaction open at the end).
    const bool told = std::any_of(unsaved_.begin(), unsaved_.end(),
                                  [&](const UnsavedTable& t) { return t.rescued == side; });
    const bool lost_otherwise =
        std::any_of(unsaved_.begin(), unsaved_.end(), [&](const UnsavedTable& t) {
          return t.table == StoreTables()[i].name && t.rescued.empty();
        });
    if (told || lost_otherwise || transaction_depth_ > 0) continue;
    Detach(i);
    RemoveDatabaseFiles(side);
  }
}

void TDMF::CollectLeftBehind() {
  left_behind_.clear();
  std::error_code ec;
  std::vector<std::pair<std::size_t, std::filesystem::path>> found;
  for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = PathToUtf8(it->path().filename());
    if (name.ends_with("-wal") || name.ends_with("-shm") || name.ends_with("-journal")) continue;
    for (std::size_t i = 0; i < tables_.size(); ++i) {
      const std::string prefix = std::string(StoreTables()[i].name) + ".bin.unsaved-";
      if (name.rfind(prefix, 0) == 0 && it->path() != tables_[i].side) {
        found.emplace_back(i, it->path());
      }
    }
  }
  std::sort(found.begin(), found.end());
  for (const auto& [index, side] : found) {
    const TableDef& def = StoreTables()[index];
    // Made and never written to (a run ended right after making it): there
    // is nothing in it to keep.
    if (FileSizeOf(side) == 0 && FileSizeOf(Beside(side, "-wal")) == 0 &&
        FileSizeOf(Beside(side, "-journal")) == 0) {
      RemoveDatabaseFiles(side);
      continue;
    }
    std::filesystem::path script;
    {
      // Opening it plays its journal back into it, or keeps what it holds
      // when the super-journal of an operation over several files is gone,
      // as the table files of that operation do; its rows become a script
      // like the one an orderly end would have written.
      SqliteDb left = OpenSqlite(side.string(), SQLITE_OPEN_READWRITE);
      if (left && HoldsTable(left.get(), "main", def, nullptr)) {
        const std::filesystem::path to = StampedName(ScriptFile(def), "unsaved");
        if (WriteScriptFile(left.get(), "main", def, to)) script = to;
      }
    }
    if (!script.empty()) RemoveDatabaseFiles(side);
    const std::filesystem::path file = script.empty() ? side : script;
    WriteLog("LoadTables: an earlier run left changes of " + std::string(def.name) + " in " +
             side.filename().string() + "; they are in " + file.filename().string());
    left_behind_.push_back({std::string(def.name), file});
  }
}

}  // namespace kelvane
