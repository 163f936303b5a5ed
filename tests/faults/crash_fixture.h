// A store whose files all go through the crash VFS, and what every power-cut
// loop requires of the store a restart finds.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "exchange/exchange_fixture.h"
#include "faults/crash_loop.h"
#include "platform/file_system.h"
#include "store/sqlite_util.h"
#include "store/store.h"
#include "store/tables.h"
#include "support/crash_vfs.h"
#include "support/store_probe.h"

namespace kelvane::test {

// A name the store gives a file it sets aside or keeps beside a table.
inline bool SetAsideName(const std::string& name) {
  for (const char* mark : {".damaged-", ".short-", ".unsaved-"}) {
    if (name.find(mark) != std::string::npos) return true;
  }
  return false;
}

inline bool JournalName(const std::string& name) {
  return name.ends_with("-wal") || name.ends_with("-shm") || name.ends_with("-journal");
}

// SQLite's own check of every table file, through the store's connection
// (the tables' checks call the store's own functions).
inline void ExpectTableFilesWhole(TDMF& dm) {
  for (const TableDef& def : StoreTables()) {
    if (!dm.IsPersistent(def.name)) {
      ADD_FAILURE() << def.name << " is not on its table file";
      continue;
    }
    Rows rows;
    SqliteStmt check =
        Prepare(dm.Connection(), "PRAGMA " + QuoteIdentifier(def.schema) + ".integrity_check");
    while (check && sqlite3_step(check.get()) == SQLITE_ROW) {
      rows.push_back({reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0))});
    }
    EXPECT_EQ(rows, Rows{{"ok"}}) << def.name;
  }
}

// Every file the store set aside or kept beside a table (in its folder or
// the root folder) is one the operator is told of: among the troubles, the
// changes an earlier run left, or the unsaved tables.
inline void ExpectNothingSetAsideUnsaid(const TDMF& dm, const std::filesystem::path& root) {
  std::set<std::filesystem::path> told;
  for (const TDMF::TableTrouble& trouble : dm.Troubles()) {
    told.insert({trouble.moved_aside, trouble.script_moved_aside, trouble.side_file});
  }
  for (const TDMF::LeftFile& left : dm.LeftBehind()) told.insert(left.file);
  for (const TDMF::UnsavedTable& unsaved : dm.Unsaved()) told.insert(unsaved.rescued);
  for (const std::filesystem::path& folder : {dm.Folder(), root}) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = PathToUtf8(entry.path().filename());
      if (!SetAsideName(name) || JournalName(name)) continue;
      EXPECT_TRUE(told.count(entry.path()) != 0)
          << name << " was set aside and the operator is not told";
    }
  }
}

// What a run set aside goes, so that the next run starts clean.
inline void RemoveSetAside(const std::filesystem::path& store_folder,
                           const std::filesystem::path& root) {
  for (const std::filesystem::path& folder : {store_folder, root}) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      if (SetAsideName(PathToUtf8(entry.path().filename()))) {
        std::filesystem::remove(entry.path(), ec);
      }
    }
  }
}

// Made before the store, so that the store's files go through it.
struct WithCrashVfs {
  CrashVfs vfs;
};

class CrashTest : public WithCrashVfs, public ExchangeTest {
 protected:
  // The tables are exactly `before` or `after` (`after` when the operator
  // had been told the operation was done), every table file passes SQLite's
  // check, and nothing was set aside unsaid.
  void ExpectBeforeOrAfter(const Rows& before, const Rows& after, bool told_done) {
    const Rows now = Dump();
    EXPECT_TRUE(now == before || now == after)
        << "the tables hold a mix: " << ::testing::PrintToString(now);
    if (told_done) {
      EXPECT_EQ(now, after) << "told done, but the restart lost it";
    }
    ExpectTableFilesWhole(dm());
    ExpectNothingSetAsideUnsaid(dm(), settings().root);
  }

  bool NoWarning() {
    for (const ShownMessage& message : ui().messages) {
      if (message.kind == MsgKind::Warning) return false;
    }
    return true;
  }

  // The loop over an operation of the main window, from `reset` to `before`
  // and, whole, to `after`.
  CrashLoopResult LoopOver(const std::string& name, const std::function<void()>& reset,
                           const std::function<bool()>& operation, const Rows& before,
                           const Rows& after) {
    CrashLoop loop;
    loop.name = name;
    loop.folder = settings().root;
    loop.reset = [&] {
      RemoveSetAside(settings().StoreDir(), settings().root);
      ui().messages.clear();
      reset();
    };
    loop.operation = operation;
    loop.restart = [this](const std::function<void()>& set_files) {
      RestartAfterPowerCut(set_files);
    };
    loop.check = [&](const CrashPoint&, bool told_done) {
      ExpectBeforeOrAfter(before, after, told_done);
    };
    return RunCrashLoop(vfs, loop);
  }
};

}  // namespace kelvane::test
