// The store-changing operations of the main window against a power cut at
// each of their sync points, in each variant of what reached the disk: the
// next start finds the tables wholly as before or wholly as after (after,
// whenever the operator had been told it was done), every table file whole,
// and nothing set aside unsaid.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "faults/crash_fixture.h"
#include "faults/fetch_systems.h"
#include "faults/zone_operations.h"
#include "store/table_file.h"

namespace kelvane::test {
namespace {

std::string CaseName(const char* text) {
  std::string name;
  for (const char* c = text; *c != '\0'; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  }
  return name;
}

class ZoneCrashTest : public CrashTest, public ::testing::WithParamInterface<OperationCase> {};

TEST_P(ZoneCrashTest, ARestartFindsItWholeOrNotAtAllAndKeepsWhatWasToldDone) {
  const OperationCase& op = GetParam();
  PutZoneBaseData(dm());
  const Rows before = Dump();
  op.prepare(form());
  op.act(form());
  const Rows after = Dump();
  ASSERT_NE(after, before) << "the operation changes nothing";
  ASSERT_TRUE(NoWarning()) << ui().LastMessage().text;

  LoopOver(
      op.name,
      [&] {
        PutZoneBaseData(dm());
        ASSERT_EQ(Dump(), before);
        op.prepare(form());
      },
      [&] {
        op.act(form());
        return NoWarning();
      },
      before, after);
}

INSTANTIATE_TEST_SUITE_P(Operations, ZoneCrashTest, ::testing::ValuesIn(Operations()),
                         [](const auto& info) { return CaseName(info.param.name); });

// A zone's address download from the address-database server.
TEST_F(CrashTest, ADownloadedZoneIsStoredWholeOrNotAtAllThroughAPowerCut) {
  struct Download {
    const char* name;
    const char* zone_sql;
    Grid Tmainf::*master;
    void (Tmainf::*load_master)();
    void (Tmainf::*click_zone)(int, int);
  };
  const Download downloads[] = {
      {"lot-number download",
       "INSERT INTO JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG, RI) VALUES "
       "('JUSO', 'A0001', '서울특별시 강남구 역삼동', '서울특별시', '강남구', '역삼동', '')",
       &Tmainf::grd_jibun_master, &Tmainf::LoadJibunMaster, &Tmainf::grd_jibun_masterClickCell},
      {"road-name download",
       "INSERT INTO ROAD (PART, CODE, BIGO, SIDO, GUGUN, DONG) VALUES "
       "('ROAD', 'A0001', '부산광역시 기장군 기장읍', '부산광역시', '기장군', '기장읍')",
       &Tmainf::grd_road_master, &Tmainf::LoadRoadMaster, &Tmainf::grd_road_masterClickCell},
  };
  for (const Download& download : downloads) {
    SCOPED_TRACE(download.name);
    const auto reset = [&] {
      Exec("DELETE FROM JIBUN");
      Exec("DELETE FROM ROAD");
      Exec(download.zone_sql);
    };
    const auto click = [&] {
      (form().*download.load_master)();
      (form().*download.click_zone)((form().*download.master).FirstDataRow(), 1);
      return NoWarning();
    };
    reset();
    const Rows before = Dump();
    click();
    const Rows after = Dump();
    ASSERT_GE(after.size(), before.size() + 3) << "the download stored no addresses";
    ASSERT_TRUE(NoWarning()) << ui().LastMessage().text;
    LoopOver(download.name, reset, click, before, after);
    if (HasFailure()) return;
  }
}

// The default groups a first sign-in puts into an empty group table: the
// operator, shown them in the grid, takes them as there.
TEST_F(CrashTest, TheDefaultGroupsAreSeededWholeOrNotAtAllThroughAPowerCut) {
  const auto reset = [&] {
    Exec("DELETE FROM \"GROUP\"");
    form().LoadGroup1();
  };
  const auto seed = [&] {
    form().SeedDefaultGroups();
    const Grid& grid = form().grd_group1;
    return grid.DataRowCount() == 8 && !grid.Cell(grid.FirstDataRow(), group_col::kCode).empty();
  };
  reset();
  const Rows before = Dump();
  ASSERT_TRUE(seed()) << "no groups seeded";
  const Rows after = Dump();
  LoopOver("default group seeding", reset, seed, before, after);
}

class FetchCrashTest : public CrashTest, public ::testing::WithParamInterface<std::size_t> {
 protected:
  void PutRows(const std::vector<std::string>& rows) {
    Exec("DELETE FROM JIBUN");
    Exec("DELETE FROM ROAD");
    Exec("DELETE FROM \"GROUP\"");
    for (const std::string& sql : rows) Exec(sql);
  }
};

// The fetch replaces a system's zones, details and groups (two table files)
// in one commit, with the journals switched for it and back.
TEST_P(FetchCrashTest, ARestartFindsTheFetchWholeOrNotAtAllAndKeepsWhatWasToldDone) {
  const SystemCase& system = Systems()[GetParam()];
  PutRows(system.office_rows);
  (form().*system.send)();
  ASSERT_TRUE(ui().messages.empty()) << ui().LastMessage().text;
  PutRows(system.local_rows);
  const Rows before = Dump();
  (form().*system.receive)();
  const Rows after = Dump();
  ASSERT_NE(before, after);
  ASSERT_TRUE(NoWarning()) << ui().LastMessage().text;

  LoopOver(
      std::string(system.name) + " fetch", [&] { PutRows(system.local_rows); },
      [&] {
        (form().*system.receive)();
        return NoWarning();
      },
      before, after);
}

INSTANTIATE_TEST_SUITE_P(BothSystems, FetchCrashTest, ::testing::Values(0u, 1u),
                         [](const auto& info) {
                           return std::string(info.param == 0 ? "LotNumber" : "RoadName");
                         });

// A table kept off its file (another program held it at the start) lives
// in a side file, and the lot-number group deletion changes it and GROUP's
// table file in one transaction. Its state after a restart is the side
// file's rows (handed on as the script of changes an earlier run left) with
// the other tables.
class SideFileCrashTest : public CrashTest {
 protected:
  // The lot-number table as the left-behind script of the restart holds it,
  // then the others as the store holds them.
  Rows StateWithLeftBehind() {
    Rows state;
    int scripts = 0;
    for (const TDMF::LeftFile& left : dm().LeftBehind()) {
      if (left.table != "JIBUN") continue;
      ++scripts;
      std::ifstream in(left.file, std::ios::binary);
      const std::string script = Cp949ToUtf8(std::string(std::istreambuf_iterator<char>(in), {}));
      const TableDef* tables[] = {&StoreTables()[0]};
      std::string why;
      SqliteDb scratch = RunTableScript(tables, script, &why);
      EXPECT_TRUE(scratch) << why;
      if (!scratch) continue;
      SqliteStmt rows = Prepare(scratch.get(), "SELECT 'JIBUN', * FROM JIBUN ORDER BY PART, CODE");
      while (sqlite3_step(rows.get()) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(rows.get()); ++i) {
          const unsigned char* text = sqlite3_column_text(rows.get(), i);
          row.emplace_back(text == nullptr ? "<null>" : reinterpret_cast<const char*>(text));
        }
        state.push_back(std::move(row));
      }
    }
    EXPECT_EQ(scripts, 1) << "the side file's rows are not handed on once";
    for (const std::vector<std::string>& row : Dump()) {
      if (row[0] != "JIBUN") state.push_back(row);
    }
    return state;
  }
};

TEST_F(SideFileCrashTest, AGroupDeletionOverASideFileIsWholeOrNotAtAllThroughAPowerCut) {
  // Every point in every variant: each reset starts the store against the
  // held file, whose wait the holder shortens (a few seconds in all).
  const OperationCase& deletion = Operations()[8];
  ASSERT_EQ(std::string(deletion.name), "lot-number group deletion");
  PutZoneBaseData(dm());
  ReopenStore();  // the scripts hold the base data
  std::unique_ptr<TableFileHolder> holder;
  const auto reset = [&] {
    holder.reset();
    RestartAfterPowerCut(
        [&] { holder = std::make_unique<TableFileHolder>(settings().StoreDir() / "JIBUN.bin"); });
    ASSERT_TRUE(dm().Troubled("JIBUN"));
    ASSERT_FALSE(dm().Troubles().front().side_file.empty()) << "JIBUN is not in a side file";
    Exec("DELETE FROM \"GROUP\"");
    Exec(
        "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES ('JUSO', '1', '아파트'), "
        "('JUSO', '2', '빌딩'), ('ROAD', '1', '상가')");
    ui().messages.clear();
    deletion.prepare(form());
  };
  reset();
  const Rows before = Dump();
  deletion.act(form());
  const Rows after = Dump();
  ASSERT_NE(before, after);
  ASSERT_TRUE(NoWarning()) << ui().LastMessage().text;

  CrashLoop loop;
  loop.name = "lot-number group deletion over a side file";
  loop.sampled = {};
  loop.folder = settings().root;
  loop.reset = [&] {
    RemoveSetAside(settings().StoreDir(), settings().root);
    reset();
  };
  loop.operation = [&] {
    deletion.act(form());
    return NoWarning();
  };
  loop.restart = [&](const std::function<void()>& set_files) {
    RestartAfterPowerCut([&] {
      holder.reset();
      set_files();
    });
  };
  loop.check = [&](const CrashPoint&, bool told_done) {
    const Rows now = StateWithLeftBehind();
    EXPECT_TRUE(now == before || now == after)
        << "the tables hold a mix: " << ::testing::PrintToString(now);
    if (told_done) {
      EXPECT_EQ(now, after) << "told done, but the restart lost it";
    }
    ExpectTableFilesWhole(dm());
    ExpectNothingSetAsideUnsaid(dm(), settings().root);
  };
  RunCrashLoop(vfs, loop);
}

}  // namespace
}  // namespace kelvane::test
