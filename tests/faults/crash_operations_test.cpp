// The store-changing operations of the main window against a power cut at
// each of their sync points, in each variant of what reached the disk: the
// next start finds the tables wholly as before or wholly as after (after,
// whenever the operator had been told it was done), every table file whole,
// and nothing set aside unsaid.
#include <algorithm>
#include <string>
#include <vector>

#include "faults/crash_fixture.h"
#include "faults/fetch_systems.h"
#include "faults/zone_operations.h"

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
    return form().grd_group1.Cell(form().grd_group1.FirstDataRow(), group_col::kCode) == "1";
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

}  // namespace
}  // namespace kelvane::test
