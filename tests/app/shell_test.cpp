// The main window's start-up handlers without a network: its show, the one
// activation, and the reactions to the update component's reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update_fixture.h"

namespace kelvane::test {
namespace {

using namespace update_status;

// A main window whose update check finds no server on loopback.
class ShellTest : public ::testing::Test {
 protected:
  // The key is a real, freshly made one because with an empty key the check ends before it tries a
  // server, and the tests here need it to get as far as the refused connection. The db_server
  // value is the one FormShow is expected to copy into the window.
  Settings Offline() const {
    Settings settings;
    settings.root = root_.path();
    settings.db_server = "10.1.2.3:8080";
    settings.update_url = down_.Url("http");
    settings.update_key = KeyText(GenerateKeyPair().public_key);
    return settings;
  }

  // As fixture members these outlive the Program a test builds in its body, whose settings point
  // to the port and the folders.
  RefusingLoopbackPort down_;
  TempDir root_;
  TempDir program_;
};

TEST_F(ShellTest, FormShowSelectsTheFirstPageEmptiesTheGridsAndPresetsDbServer) {
  Program program(Offline(), program_.path());
  Tmainf& main = program.main;
  std::vector<Grid*> grids = {&main.grd_group1,       &main.grd_group2,      &main.grd_jibun_master,
                              &main.grd_jibun_detail, &main.grd_road_master, &main.grd_road_detail};
  // With one header row each grid gets 4 rows, and the first and last data rows (1 and 3) are
  // filled. A clearing that only blanked the first row, or only cut the row count, would be
  // noticed.
  for (Grid* grid : grids) {
    grid->SetRowCount(grid->HeaderRows() + 3);
    grid->SetCell(1, 1, "filled");
    grid->SetCell(3, 1, "filled");
  }
  // Both values start out different from what is expected, so the checks below can pass only if
  // FormShow sets them.
  main.pager_active_page = 1;
  main.DbServer = "from an earlier sign-in";

  main.FormShow();

  EXPECT_EQ(main.pager_active_page, 0);
  EXPECT_EQ(main.ActivePageCaption(), "지번주소");
  for (Grid* grid : grids) {
    SCOPED_TRACE(grid->Name());
    // An emptied grid keeps one blank data row rather than none.
    EXPECT_EQ(grid->DataRowCount(), 1);
    for (int col = 0; col < grid->ColCount(); ++col) EXPECT_EQ(grid->Cell(1, col), "");
    EXPECT_EQ(grid->Cell(0, 1), grid->Column(1).header);  // the header row stays
  }
  EXPECT_EQ(main.DbServer, "10.1.2.3:8080");
}

TEST_F(ShellTest, OnlyTheFirstActivationChecksAndStartsTheTimer) {
  Program program(Offline(), program_.path());
  Tmainf& main = program.main;
  main.Timer1.SetEnabled(true);  // whatever it was, the activation turns it off first
  std::vector<bool> timer_states;
  // The recorder is attached after the timer was switched on above, so it sees only the changes
  // FormActivate makes.
  main.Timer1.changed = [&] { timer_states.push_back(main.Timer1.enabled); };
  main.FormActivate();
  // Off comes before the check, and on follows from the kNoConnection report, one of the statuses
  // that start the timer in StatusReactions. The check is over by the time FormActivate returns.
  EXPECT_EQ(timer_states, (std::vector<bool>{false, true}));
  EXPECT_EQ(program.Statuses(), (std::vector<int>{kProgress, kNoConnection}));

  // The sign-in run switches the timer off; later activations (a dialog
  // closed, another program left) neither check again nor restart it.
  main.Timer1.SetEnabled(false);
  timer_states.clear();
  for (int i = 0; i < 3; ++i) main.FormActivate();
  EXPECT_TRUE(timer_states.empty());
  EXPECT_FALSE(main.Timer1.enabled);
  // Still the two reports of the first activation: a second check would have added its own.
  EXPECT_EQ(program.reports.size(), 2u);
}

TEST_F(ShellTest, StatusReactions) {
  struct Case {
    int status;
    bool timer_on;
    bool bar_visible;
  };
  // Three outcomes that leave no update to install start the sign-in timer, and kNewVersion shows
  // the bar instead. The last three rows are values outside the named statuses, which must change
  // nothing.
  const Case cases[] = {{kNoConnection, true, false},
                        {kDownloadFailed, true, false},
                        {kProgress, false, false},
                        {kNoNewVersion, true, false},
                        {kNewVersion, false, true},
                        {kHttpError, false, false},
                        {0, false, false},
                        {-1, false, false},
                        {99, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // A new Program for each row, so a timer or bar switched on by one status cannot carry over to
    // the next.
    Program program(Offline(), program_.path());
    // The third argument is the same in every row, so the status alone accounts for the different
    // reactions.
    program.main.WebUpdate1Status("report", c.status, 12029);
    EXPECT_EQ(program.main.Timer1.enabled, c.timer_on);
    EXPECT_EQ(program.main.progressbar1.visible, c.bar_visible);
    EXPECT_FALSE(program.main.Closed());
  }
}

TEST_F(ShellTest, SuccessStartsTheSignInTimer) {
  Program program(Offline(), program_.path());
  program.main.WebUpdate1Success();
  EXPECT_TRUE(program.main.Timer1.enabled);
  EXPECT_EQ(program.main.Timer1.interval_ms, 1000);
}

TEST_F(ShellTest, FileProgressSetsTheBarsMaximumAndPosition) {
  Program program(Offline(), program_.path());
  ProgressBarState& bar = program.main.progressbar1;
  // This report makes the bar visible, which the steps below expect to last. The counter is
  // attached afterwards so that this change is not counted.
  program.main.WebUpdate1Status("found", kNewVersion, 0);
  int changes = 0;
  bar.changed = [&] { ++changes; };
  // The sizes include 0 of 0, a file without bytes, and 5,000,000,000 of 6,000,000,000, which does
  // not fit in 32 bits, so maximum and position must keep 64-bit values.
  const std::vector<std::pair<std::int64_t, std::int64_t>> steps = {
      {0, 1000}, {4096, 1000000}, {1000000, 1000000}, {0, 0}, {5'000'000'000, 6'000'000'000}};
  for (const auto& [received, size] : steps) {
    program.main.WebUpdate1FileProgress("kelvane", received, size);
    EXPECT_EQ(bar.maximum, size);
    EXPECT_EQ(bar.position, received);
    EXPECT_TRUE(bar.visible);
  }
  // Five reports give exactly five notices: maximum and position change together, and setting them
  // with a notice each would count ten.
  EXPECT_EQ(changes, static_cast<int>(steps.size()));
}

TEST_F(ShellTest, RestartIsGrantedAndDoCloseClosesTheWindow) {
  Program program(Offline(), program_.path());
  int closes = 0;
  program.main.SetCloseHandler([&] { ++closes; });
  // Granting the restart does not close the window. That takes the separate WebUpdate1AppDoClose
  // call, which runs the close handler once.
  EXPECT_TRUE(program.main.WebUpdate1AppRestart());
  EXPECT_FALSE(program.main.Closed());
  program.main.WebUpdate1AppDoClose();
  EXPECT_TRUE(program.main.Closed());
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(program.main.Timer1.enabled);
}

TEST_F(ShellTest, ChecksTransfersRunThroughTheUiPort) {
  // The check's transfers go through RunBlocking, so the desktop program
  // keeps its window painted while they wait.
  struct CountingUi : FakeUi {
    int blocking = 0;
    // The work must run before this returns, since the check goes on with its result. An override
    // that only counted would leave the transfer undone.
    void RunBlocking(const std::function<void()>& work) override {
      ++blocking;
      work();
    }
  };
  CountingUi ui;
  Settings settings = Offline();
  TDMF dm(settings.StoreDir());
  Tmainf main(dm, ui, settings);
  main.FormActivate();
  // At least one, because how many transfers a check makes is not the point of this test.
  EXPECT_GE(ui.blocking, 1);
  EXPECT_TRUE(main.Timer1.enabled);
}

}  // namespace
}  // namespace kelvane::test
