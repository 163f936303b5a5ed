// The store's own start and end against every I/O fault: a start whose files
// fail never hides rows that are on disk without saying so, and never loses
// them; an orderly end whose disk fails leaves every table and every script
// whole (the old script or the new one).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "faults/fault_loop.h"
#include "store/store.h"
#include "support/fault_vfs.h"
#include "support/store_probe.h"
#include "support/temp_dir.h"

namespace kelvane::test {
namespace {

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class StoreFaultTest : public ::testing::Test {
 protected:
  StoreFaultTest() {
    auto dm = std::make_unique<TDMF>(folder());
    ExecOrFail(*dm,
               "INSERT INTO JIBUN (PART, CODE, BIGO, SIDO) VALUES ('JUSO', 'A0001', '역삼동', "
               "'서울특별시'), ('JUA0001', '0001', '래미안', NULL)");
    ExecOrFail(*dm, "INSERT INTO ROAD (PART, CODE, BIGO) VALUES ('ROAD', 'A0001', '기장읍')");
    ExecOrFail(*dm, "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES ('JUSO', '1', '아파트')");
    rows_ = Tables(*dm);
  }

  std::filesystem::path folder() const { return dir_.path() / "store"; }

  // A start of the store; none when it threw.
  std::unique_ptr<TDMF> Start() const {
    try {
      return std::make_unique<TDMF>(folder());
    } catch (const std::exception&) {
      return nullptr;
    }
  }

  static Rows Tables(TDMF& dm) {
    Rows all;
    for (const char* table : {"JIBUN", "ROAD", "GROUP"}) {
      Rows rows = SelectRows(
          dm, std::string("SELECT '") + table + "', * FROM \"" + table + "\" ORDER BY PART, CODE");
      all.insert(all.end(), rows.begin(), rows.end());
    }
    return all;
  }

  static Rows TableRows(const Rows& all, const std::string& table) {
    Rows rows;
    for (const auto& row : all) {
      if (row[0] == table) rows.push_back(row);
    }
    return rows;
  }

  FaultVfs vfs_;
  TempDir dir_;
  Rows rows_;
};

// Each table comes with its rows, or is among the troubles the operator is
// told of; and the next start without a fault finds every row. The table
// file holds a row that its script lacks (the last run was killed), so a
// file that could not be read now must not be set aside for the script.
TEST_F(StoreFaultTest, AStartWhoseDiskFailsShowsEveryTableOrSaysWhyAndLosesNothing) {
  const std::filesystem::path script = folder() / "JIBUN.sql";
  const std::string old_script = ReadBytes(script);
  {
    TDMF dm(folder());
    ExecOrFail(dm, "INSERT INTO JIBUN (PART, CODE, BIGO) VALUES ('JUA0001', '0002', '새 단지')");
    rows_ = Tables(dm);
  }
  std::unique_ptr<TDMF> dm;
  const auto reset = [&] {
    dm.reset();
    std::ofstream(script, std::ios::binary | std::ios::trunc) << old_script;
  };
  // A start on whole files only reads them.
  const int runs = ForEachFailurePoint(
      vfs_, {"start", StoreUse::kReadsOnly}, FaultKinds(), reset, [&] { dm = Start(); },
      [&](const FaultRun&) {
        ASSERT_NE(dm, nullptr) << "the store did not open at all";
        const Rows now = Tables(*dm);
        for (const TDMF::TableTrouble& trouble : dm->Troubles()) {
          EXPECT_TRUE(trouble.moved_aside.empty())
              << trouble.table
              << " was set aside for a fault that says nothing of the file: " << trouble.detail;
        }
        for (const std::string table : {"JIBUN", "ROAD", "GROUP"}) {
          if (TableRows(now, table) != TableRows(rows_, table)) {
            EXPECT_TRUE(dm->Troubled(table)) << table << " is shown without its rows, unsaid";
          }
        }
        // The end of this run writes nothing over the good files with less.
        dm.reset();
        TDMF again(folder());
        EXPECT_EQ(Tables(again), rows_) << "rows lost";
        EXPECT_TRUE(again.Troubles().empty());
      });
  std::printf("start: %d runs with a fault\n", runs);
}

// A table file that is gone: the start rebuilds it from its script. Whatever
// call fails, the table comes with its rows or is told, the script is never
// written over with less, and the next start finds every row.
TEST_F(StoreFaultTest, ARebuildFromTheScriptWhoseDiskFailsLosesNothing) {
  const std::filesystem::path bin = folder() / "JIBUN.bin";
  const std::filesystem::path script = folder() / "JIBUN.sql";
  const std::string old_script = ReadBytes(script);
  std::unique_ptr<TDMF> dm;
  const auto reset = [&] {
    dm.reset();
    for (const auto& entry : std::filesystem::directory_iterator(folder())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("JIBUN.", 0) == 0 && name != "JIBUN.sql") std::filesystem::remove(entry);
    }
    std::ofstream(script, std::ios::binary | std::ios::trunc) << old_script;
  };
  const int runs = ForEachFailurePoint(
      vfs_, {"rebuild from the script", StoreUse::kChanges}, FaultKinds(), reset,
      [&] { dm = Start(); },
      [&](const FaultRun&) {
        ASSERT_NE(dm, nullptr) << "the store did not open at all";
        if (TableRows(Tables(*dm), "JIBUN") != TableRows(rows_, "JIBUN")) {
          EXPECT_TRUE(dm->Troubled("JIBUN")) << "JIBUN is shown without its rows, unsaid";
        }
        dm.reset();
        EXPECT_EQ(ReadBytes(script), old_script) << "the script was written over";
        TDMF again(folder());
        EXPECT_EQ(Tables(again), rows_) << "rows lost";
        EXPECT_TRUE(again.IsPersistent("JIBUN"));
      });
  std::printf("rebuild: %d runs with a fault\n", runs);
}

// The end folds the journals into the table files and writes the scripts:
// whatever call fails, the tables keep their rows, each script is the old
// one or the new one, and the end's result says whether all were written.
TEST_F(StoreFaultTest, AnEndWhoseDiskFailsKeepsTablesAndScriptsWhole) {
  const std::filesystem::path script = folder() / "JIBUN.sql";
  std::string old_script;
  std::string new_script;
  {
    TDMF dm(folder());
    dm.DataModuleDestroy();
    old_script = ReadBytes(script);
    TDMF changed(folder());
    ExecOrFail(changed, "UPDATE JIBUN SET BIGO = '역삼1동' WHERE CODE = 'A0001'");
    rows_ = Tables(changed);
  }
  new_script = ReadBytes(script);
  ASSERT_NE(old_script, new_script);

  FileFaults file_faults;
  std::unique_ptr<TDMF> dm;
  bool saved = false;
  // The run as it reaches its end: its change committed to the table file's
  // journal and not yet folded into the file, the script still the old one.
  // Without a change in the journal the end would fold nothing, and no
  // write or sync of the store would meet its fault.
  const auto reset = [&] {
    dm.reset();
    {
      TDMF earlier(folder());
      ExecOrFail(earlier, "UPDATE JIBUN SET BIGO = '역삼동' WHERE CODE = 'A0001'");
    }
    std::ofstream(script, std::ios::binary | std::ios::trunc) << old_script;
    dm = std::make_unique<TDMF>(folder());
    ExecOrFail(*dm, "UPDATE JIBUN SET BIGO = '역삼1동' WHERE CODE = 'A0001'");
  };
  // The end's own work; the store is closed (again, without a fault) only
  // after the script has been looked at.
  const auto end = [&] { saved = dm->SaveTables(); };
  const auto check = [&] {
    const std::string now = ReadBytes(script);
    EXPECT_TRUE(now == old_script || now == new_script) << "half a script";
    if (saved) {
      EXPECT_EQ(now, new_script) << "told saved, but the script is the old one";
    }
    EXPECT_EQ(Tables(*dm), rows_);
    dm.reset();
    TDMF again(folder());
    EXPECT_EQ(Tables(again), rows_);
  };
  const int runs = ForEachFailurePoint(vfs_, {"end", StoreUse::kChanges}, FaultKinds(), reset, end,
                                       [&](const FaultRun&) { check(); });
  const int file_runs =
      ForEachFileFailurePoint(file_faults, reset, end, [&](const FileFault&, bool) { check(); });
  std::printf("end: %d runs with a store fault, %d with a file fault\n", runs, file_runs);
}

}  // namespace
}  // namespace kelvane::test
