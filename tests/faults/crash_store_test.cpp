// The store's own work against a power cut at each of its sync points, in
// each variant of what reached the disk: the orderly end (the journals
// folded into the table files, the scripts written) and the rebuild of a
// lost table file from its script at a start. The next start finds every
// row, every table file whole, and nothing set aside unsaid.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "faults/crash_fixture.h"
#include "support/temp_dir.h"

namespace kelvane::test {
namespace {

class StorePowerCutTest : public ::testing::Test {
 protected:
  StorePowerCutTest() {
    dm_ = std::make_unique<TDMF>(folder());
    ExecOrFail(*dm_,
               "INSERT INTO JIBUN (PART, CODE, BIGO, SIDO) VALUES ('JUSO', 'A0001', '역삼동', "
               "'서울특별시'), ('JUA0001', '0001', '래미안', NULL), ('JUA0001', '0002', "
               "'아이파크', '')");
    ExecOrFail(*dm_, "INSERT INTO ROAD (PART, CODE, BIGO) VALUES ('ROAD', 'A0001', '기장읍')");
    ExecOrFail(*dm_, "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES ('JUSO', '1', '아파트')");
    rows_ = Tables(*dm_);
  }

  std::filesystem::path folder() const { return dir_.path() / "store"; }

  static Rows Tables(TDMF& dm) {
    Rows all;
    for (const char* table : {"JIBUN", "ROAD", "GROUP"}) {
      Rows rows = SelectRows(
          dm, std::string("SELECT '") + table + "', * FROM \"" + table + "\" ORDER BY PART, CODE");
      all.insert(all.end(), rows.begin(), rows.end());
    }
    return all;
  }

  void Restart(const std::function<void()>& set_files) {
    if (dm_) dm_->CloseWithoutEnd();
    dm_.reset();
    set_files();
    dm_ = std::make_unique<TDMF>(folder());
  }

  // Every row as before, the table files whole, nothing set aside unsaid.
  void Check() {
    EXPECT_EQ(Tables(*dm_), rows_) << "rows lost or changed";
    ExpectTableFilesWhole(*dm_);
    ExpectNothingSetAsideUnsaid(*dm_, dir_.path());
    for (const TDMF::TableTrouble& trouble : dm_->Troubles()) {
      ADD_FAILURE() << trouble.table << " did not come whole from its file: " << trouble.detail;
    }
  }

  CrashLoopResult LoopOver(const std::string& name, const std::function<void()>& reset,
                           const std::function<void()>& operation) {
    CrashLoop loop;
    loop.name = name;
    loop.folder = dir_.path();
    loop.reset = [&] {
      RemoveSetAside(folder(), dir_.path());
      reset();
    };
    loop.operation = [&] {
      operation();
      return true;
    };
    loop.restart = [this](const std::function<void()>& set_files) { Restart(set_files); };
    loop.check = [this](const CrashPoint&, bool) { Check(); };
    return RunCrashLoop(vfs_, loop);
  }

  CrashVfs vfs_;
  TempDir dir_;
  std::unique_ptr<TDMF> dm_;
  Rows rows_;
};

// The end folds each table's journal into its file and writes its script;
// the run reaches it with a change in a journal, as a working day does.
TEST_F(StorePowerCutTest, AnOrderlyEndCutShortLosesNothing) {
  LoopOver(
      "orderly end",
      [&] {
        // Changed and changed back (a value written over with itself
        // changes no page): each table's journal holds pages to fold.
        for (const auto& [table, field] : {std::pair{"JIBUN", "BIGO"}, std::pair{"ROAD", "BIGO"},
                                           std::pair{"\"GROUP\"", "NAME"}}) {
          const std::string f = field;
          ExecOrFail(*dm_, std::string("UPDATE ") + table + " SET " + f + " = " + f + " || '~'");
          ExecOrFail(*dm_, std::string("UPDATE ") + table + " SET " + f + " = substr(" + f +
                               ", 1, length(" + f + ") - 1)");
        }
      },
      [&] { dm_->DataModuleDestroy(); });
}

// A start that finds the table file gone builds it again from the script of
// the last orderly end.
TEST_F(StorePowerCutTest, ARebuildFromTheScriptCutShortLosesNothing) {
  dm_->DataModuleDestroy();
  dm_.reset();
  const auto remove_table_file = [&] {
    if (dm_) dm_->CloseWithoutEnd();
    dm_.reset();
    for (const auto& entry : std::filesystem::directory_iterator(folder())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("JIBUN.", 0) == 0 && name != "JIBUN.sql") std::filesystem::remove(entry);
    }
  };
  LoopOver("rebuild from the script", remove_table_file,
           [&] { dm_ = std::make_unique<TDMF>(folder()); });
}

}  // namespace
}  // namespace kelvane::test
