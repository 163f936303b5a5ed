// The operator's 취소 in the middle of an exchange of a large account: the
// transfer stops, nothing of the store's share is half applied, and the
// operator is told what was and was not done. The work runs on a worker
// thread, as in the desktop program; the press comes from another thread at
// a chosen moment, as the window's would.
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "exchange_fixture.h"
#include "support/large_account.h"
#include "support/press_on_statement.h"

namespace kelvane::test {
namespace {

// Each press comes at a chosen statement or request, not after a time, so a
// small account proves what a large one would (2,000 details are eleven
// detail batches to send); a large account's time is the benchmarks'.
constexpr int kDetails = 2'000;

class CancelTest : public ExchangeTest {
 protected:
  explicit CancelTest(std::vector<std::string> office_args = {})
      : ExchangeTest(std::move(office_args)) {
    ui().worker_threads = true;
  }

  void PutLargeAccount() { test::PutLargeAccount(dm(), kDetails); }

  // The one message of the run besides the question, which must be the
  // information that the exchange was stopped.
  void ExpectToldStopped(const std::string& words) {
    ASSERT_FALSE(ui().messages.empty());
    const ShownMessage& told = ui().LastMessage();
    EXPECT_EQ(told.kind, MsgKind::Information) << told.text;
    EXPECT_NE(told.text.find(words), std::string::npos) << told.text;
    for (const ShownMessage& message : ui().messages) {
      EXPECT_NE(message.kind, MsgKind::Warning) << message.text;
      EXPECT_NE(message.kind, MsgKind::Error) << message.text;
    }
    EXPECT_FALSE(form().ExchangeRunning());
    EXPECT_FALSE(ui().LoadingPanelVisible());
  }
};

// The fetch is stopped while the store replaces the rows: the old rows are
// all there, on disk too, and the next fetch goes through.
TEST_F(CancelTest, AFetchStoppedWhileStoringChangesNothing) {
  PutLargeAccount();
  form().btn_send_jibunClick();
  ASSERT_TRUE(ui().messages.empty()) << ui().LastMessage().text;
  Exec("DELETE FROM JIBUN WHERE PART = 'JUA0002'");
  const Rows before = Dump();

  {
    PressOnStatement press(dm(), "INSERT INTO JIBUN", [&] { form().CancelExchange(); });
    form().btn_receive_jibunClick();
    ASSERT_TRUE(press.pressed());
  }
  ExpectToldStopped("가져오기를 취소했습니다");
  EXPECT_EQ(Dump(), before);
  ReopenStore();
  EXPECT_EQ(Dump(), before);

  ui().messages.clear();
  form().btn_receive_jibunClick();
  EXPECT_EQ(ui().messages.size(), 1u) << ui().LastMessage().text;  // the question only
  EXPECT_EQ(Select("SELECT count(*) FROM JIBUN WHERE PART <> 'JUSO'"),
            (Rows{{std::to_string(kDetails)}}));
}

// A save stopped while it reads the local rows sends nothing.
TEST_F(CancelTest, ASaveStoppedBeforeItsFirstRequestSendsNothing) {
  PutLargeAccount();
  {
    PressOnStatement press(dm(), "SELECT PART, CODE, BIGO, RI, EXT1 FROM JIBUN",
                           [&] { form().CancelExchange(); });
    form().btn_send_jibunClick();
    ASSERT_TRUE(press.pressed());
  }
  ExpectToldStopped("본사에는 아무 자료도 전달되지 않았습니다");
  EXPECT_EQ(Requests("zoneaddresssave"), 0);
  EXPECT_EQ(Requests("zonedetailsave"), 0);
}

// A head office that takes its time over each detail batch: the press after
// the zones have arrived finds the save with most of its batches still to
// send, however fast the machine.
class SlowDetailsCancelTest : public CancelTest {
 protected:
  SlowDetailsCancelTest()
      : CancelTest({"--fault", "slow:zonedetailsave", "--fault-delay-ms", "200"}) {}
};

// A save stopped once the zones have reached the head office says that a
// part of it may have, and sends no more: fewer detail batches reached the
// head office than the whole save sends, as the save asked for next shows.
TEST_F(SlowDetailsCancelTest, ASaveStoppedAfterItsFirstRequestSaysAPartMayHaveArrived) {
  PutLargeAccount();
  std::atomic<bool> done{false};
  std::thread person([&] {
    while (!done && Requests("zoneaddresssave") == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    form().CancelExchange();
  });
  form().btn_send_jibunClick();
  done = true;
  person.join();
  ExpectToldStopped("일부 자료만 전달되었을 수 있습니다");
  EXPECT_EQ(Requests("zoneaddresssave"), 1);
  const int stopped_batches = Requests("zonedetailsave");

  // The operator saves again, as told, and lets it end.
  ui().messages.clear();
  form().btn_send_jibunClick();
  ASSERT_TRUE(ui().messages.empty()) << ui().LastMessage().text;
  EXPECT_EQ(Requests("zoneaddresssave"), 2);
  const int whole_batches = Requests("zonedetailsave") - stopped_batches;
  EXPECT_LT(stopped_batches, whole_batches);
}

// A head office that is slow to answer: the press stops the wait for it.
class SlowOfficeCancelTest : public CancelTest {
 protected:
  SlowOfficeCancelTest()
      : CancelTest({"--fault", "slow:zoneaddresslist", "--fault", "slow:addresslist",
                    "--fault-delay-ms", "30000"}) {}

  // Presses 취소 once the transfer is under way: the office, slow to
  // answer, keeps the request for far longer than the test lasts.
  template <typename Click>
  void PressDuring(const std::string& command, Click click) {
    std::atomic<bool> done{false};
    std::atomic<bool> transferring{false};
    ui().on_blocking_work = [&] { transferring = true; };
    std::thread person([&] {
      while (!done && !transferring) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      form().CancelExchange();
      pressed_at_ = std::chrono::steady_clock::now();
    });
    click();
    returned_at_ = std::chrono::steady_clock::now();
    done = true;
    person.join();
    ui().on_blocking_work = nullptr;
    EXPECT_TRUE(transferring.load()) << command << " was never sent";
  }

  std::chrono::steady_clock::time_point pressed_at_;
  std::chrono::steady_clock::time_point returned_at_;
};

TEST_F(SlowOfficeCancelTest, AFetchStoppedWhileWaitingForTheOfficeChangesNothing) {
  PutLargeAccount();
  const Rows before = Dump();
  PressDuring("zoneaddresslist", [&] { form().btn_receive_jibunClick(); });
  ExpectToldStopped("가져오기를 취소했습니다");
  EXPECT_EQ(Dump(), before);
  // Stopped long before the office's answer would have come.
  EXPECT_LT(returned_at_ - pressed_at_, std::chrono::seconds(10));
}

TEST_F(SlowOfficeCancelTest, ADownloadStoppedKeepsTheZoneEmpty) {
  Exec(
      "INSERT INTO JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG, RI) VALUES "
      "('JUSO', 'A0001', '서울특별시 영등포구 여의도동', '서울특별시', '영등포구', '여의도동', "
      "'')");
  form().LoadJibunMaster();
  form().grd_jibun_master.SetCurrentRow(form().grd_jibun_master.FirstDataRow());
  const Rows before = Dump();
  PressDuring("addresslist", [&] { form().DownloadJibunDetail("A0001"); });
  ExpectToldStopped("내려받기를 취소했습니다");
  EXPECT_EQ(Dump(), before);
  EXPECT_LT(returned_at_ - pressed_at_, std::chrono::seconds(10));
}

}  // namespace
}  // namespace kelvane::test
