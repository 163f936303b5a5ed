// The head-office exchanges killed at random moments: the fetch of the base
// DB (during the transfer and during the replacement of the local rows), the
// save of the base DB (between its requests) and a zone's address download.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kill_data.h"
#include "kill_rounds.h"

namespace kelvane::test {
namespace {

// The person presses the button; the operation must end with exactly the
// message boxes given (the fetch asks its question first).
Operation Pressing(void (Tmainf::*button)(), std::size_t messages) {
  return [button, messages](ChildProgram& program) {
    const std::size_t shown = program.ui.messages.size();
    (program.main.*button)();
    return program.ui.messages.size() == shown + messages ? child_exit::kOk
                                                          : child_exit::kUnexpectedMessage;
  };
}

// A fetch that completed shows the office's zones in the zone grid.
Operation Fetching(void (Tmainf::*button)(), Grid Tmainf::*zones) {
  const Operation press = Pressing(button, 1);
  return [press, zones](ChildProgram& program) {
    const int result = press(program);
    if (result != child_exit::kOk) return result;
    return (program.main.*zones).DataRowCount() > 1 ? child_exit::kOk
                                                    : child_exit::kOperationFailed;
  };
}

class ExchangeKillTest : public ::testing::Test {
 protected:
  fs::path Root(const std::string& name) const { return dir_.path() / name; }

  // Runs an operation to its end on a root folder, to bring the office to a
  // state.
  static void RunToEnd(const OfficeProcess& office, const fs::path& root,
                       const Operation& operation) {
    const ChildRun run = RunOperation(root, office, operation, std::nullopt);
    ASSERT_EQ(run.exit_code, child_exit::kOk) << run.Describe();
  }

  TempDir dir_;
};

struct FetchCase {
  const char* name;
  void (Tmainf::*button)();
  Grid Tmainf::*zones;
};

TEST_F(ExchangeKillTest, FetchLeavesTheOldDataOrTheOfficesNeverAMix) {
  // The reply waits a moment at the office, so that kills land in the
  // transfer as well as in the replacement.
  OfficeProcess office({"--fault", "slow:zoneaddresslist", "--fault", "slow:kelvanelist",
                        "--fault-delay-ms", "120"});
  // The office's copy, saved there from a store of its own: thousands of
  // details, so the replacement takes a while too.
  ASSERT_NO_FATAL_FAILURE(FillStore(Root("office-copy"), [](TDMF& dm) {
    AddGroups(dm, "JUSO", DefaultGroupNames());
    AddJibunZones(dm, "본사", 40, 150);
    AddGroups(dm, "ROAD", {"상가", "주택"});
    AddRoadZones(dm, "본사", 12, 100);
  }));
  ASSERT_NO_FATAL_FAILURE(RunToEnd(office, Root("office-copy"), [](ChildProgram& program) {
    program.main.btn_send_jibunClick();
    program.main.btn_send_roadClick();
    return program.ui.messages.empty() ? child_exit::kOk : child_exit::kUnexpectedMessage;
  }));
  ASSERT_NO_FATAL_FAILURE(FillStore(Root("local"), [](TDMF& dm) {
    AddGroups(dm, "JUSO", {"아파트", "상가", "지점 그룹"});
    AddJibunZones(dm, "지점", 3, 10, 3);
    AddGroups(dm, "ROAD", {"빌딩"});
    AddRoadZones(dm, "지점", 2, 5, 1);
  }));

  for (const FetchCase& c :
       {FetchCase{"fetch lot-number", &Tmainf::btn_receive_jibunClick, &Tmainf::grd_jibun_master},
        FetchCase{"fetch road-name", &Tmainf::btn_receive_roadClick, &Tmainf::grd_road_master}}) {
    KillScenario scenario;
    scenario.name = c.name;
    scenario.office = &office;
    scenario.before_root = Root("local");
    scenario.operation = Fetching(c.button, c.zones);
    scenario.rounds = 8;
    scenario.split_at_change = true;
    KillRounds rounds(std::move(scenario));
    rounds.Run();
    EXPECT_GT(rounds.Kills("before it changed the store"), 0) << c.name;
    EXPECT_GT(rounds.Kills("while it changed the store"), 0) << c.name;
  }
}

struct SaveCase {
  const char* name;
  void (Tmainf::*button)();
  const char* system;  // the office's name of the address system
  int rounds;
};

TEST_F(ExchangeKillTest, SaveLeavesTheOfficeWithTheOldBaseDbOrTheNewNeverAMix) {
  OfficeProcess office;
  // The office holds set A before every round; the shop saves set B, whose
  // lot-number details go in many requests.
  ASSERT_NO_FATAL_FAILURE(FillStore(Root("set-a"), [](TDMF& dm) {
    AddGroups(dm, "JUSO", {"아파트", "빌딩"});
    AddJibunZones(dm, "가", 6, 50, 2);
    AddGroups(dm, "ROAD", {"상가"});
    AddRoadZones(dm, "가", 3, 40, 1);
  }));
  ASSERT_NO_FATAL_FAILURE(FillStore(Root("set-b"), [](TDMF& dm) {
    AddGroups(dm, "JUSO", DefaultGroupNames());
    AddJibunZones(dm, "나", 30, 100);
    AddGroups(dm, "ROAD", {"상가", "주택"});
    AddRoadZones(dm, "나", 10, 150);
  }));

  for (const SaveCase& c : {SaveCase{"save lot-number", &Tmainf::btn_send_jibunClick, "jibun", 8},
                            SaveCase{"save road-name", &Tmainf::btn_send_roadClick, "road", 5}}) {
    const Operation save = Pressing(c.button, 0);
    KillScenario scenario;
    scenario.name = c.name;
    scenario.office = &office;
    scenario.before_root = Root("set-b");
    scenario.operation = save;
    scenario.rounds = c.rounds;
    scenario.reset_office = [&] { RunToEnd(office, Root("set-a"), save); };
    const std::string system = c.system;
    scenario.office_state = [&office, system] { return OfficeBaseDb(office, system); };
    KillRounds rounds(std::move(scenario));
    rounds.Run();
    // The road-name save is one short request; the lot-number save's many
    // requests must have been cut into.
    if (c.system == std::string("jibun")) {
      EXPECT_GT(rounds.Kills("before it changed the store"), 0) << c.name;
    }
  }
}

TEST_F(ExchangeKillTest, DownloadLeavesTheZoneEmptyOrWhole) {
  OfficeProcess office({"--fault", "slow:addresslist", "--fault-delay-ms", "80"});
  // A0001 is a town with some forty complexes and no details yet.
  ASSERT_NO_FATAL_FAILURE(FillStore(Root("local"), [](TDMF& dm) {
    AddGroups(dm, "JUSO", DefaultGroupNames());
    ExecOrFail(
        dm,
        "INSERT INTO JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG, RI) "
        "VALUES ('JUSO', 'A0001', '경기도 시흥시 정왕동', '경기도', '시흥시', '정왕동', '')");
  }));

  KillScenario scenario;
  scenario.name = "zone download";
  scenario.office = &office;
  scenario.before_root = Root("local");
  scenario.operation = [](ChildProgram& program) {
    Grid& zones = program.main.grd_jibun_master;
    for (int row = zones.FirstDataRow(); row < zones.DataRowsEnd(); ++row) {
      if (zones.Cell(row, jibun_master_col::kCode) != "A0001") continue;
      program.main.grd_jibun_masterClickCell(row, jibun_master_col::kCode);
      return program.main.grd_jibun_detail.DataRowCount() > 20 ? child_exit::kOk
                                                               : child_exit::kOperationFailed;
    }
    return child_exit::kNoSuchRow;
  };
  scenario.rounds = 8;
  scenario.split_at_change = true;
  KillRounds rounds(std::move(scenario));
  rounds.Run();
  EXPECT_GT(rounds.Kills("before it changed the store"), 0);
}

}  // namespace
}  // namespace kelvane::test
