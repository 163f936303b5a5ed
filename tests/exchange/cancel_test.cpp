// The operator's 취소 in the middle of an exchange of a large account: the
// transfer stops, nothing of the store's share is half applied, and the
// operator is told what was and was not done. The work runs on a worker
// thread, as in the desktop program; the press comes from another thread at
// a chosen moment, as the window's would.
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "exchange_fixture.h"

namespace kelvane::test {
namespace {

constexpr int kDetails = 200'000;

// Calls `press` once, the first time the store runs a statement that starts
// with `prefix` (on whichever thread runs it).
class PressOnStatement {
 public:
  PressOnStatement(TDMF& store, std::string prefix, std::function<void()> press)
      : db_(store.Connection()), prefix_(std::move(prefix)), press_(std::move(press)) {
    sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &PressOnStatement::OnStatement, this);
  }
  ~PressOnStatement() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
  PressOnStatement(const PressOnStatement&) = delete;
  PressOnStatement& operator=(const PressOnStatement&) = delete;
  bool pressed() const { return pressed_; }

 private:
  static int OnStatement(unsigned, void* context, void* statement, void*) {
    auto* self = static_cast<PressOnStatement*>(context);
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    if (!self->pressed_ && sql != nullptr && std::string(sql).rfind(self->prefix_, 0) == 0) {
      self->pressed_ = true;
      self->press_();
    }
    return 0;
  }
  sqlite3* db_;
  std::string prefix_;
  std::function<void()> press_;
  std::atomic<bool> pressed_{false};
};

class CancelTest : public ExchangeTest {
 protected:
  explicit CancelTest(std::vector<std::string> office_args = {})
      : ExchangeTest(std::move(office_args)) {
    ui().worker_threads = true;
  }

  // Two zones and kDetails details, in one transaction.
  void PutLargeAccount() {
    Exec("BEGIN");
    Exec(
        "INSERT INTO JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG, RI) VALUES "
        "('JUSO', 'A0001', '서울특별시 강남구 역삼동', '서울특별시', '강남구', '역삼동', ''), "
        "('JUSO', 'A0002', '경기도 양평군 양평읍', '경기도', '양평군', '양평읍', '')");
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(dm().Connection(),
                                 "INSERT INTO JIBUN (PART, CODE, BIGO, RI, EXT1) "
                                 "VALUES (?, ?, ?, ?, '1')",
                                 -1, &insert, nullptr),
              SQLITE_OK);
    char code[16];
    for (int i = 1; i <= kDetails; ++i) {
      std::snprintf(code, sizeof code, "%06d", i);
      const std::string name = "아파트 " + std::to_string(i);
      const std::string lot = std::to_string(i) + "-1";
      sqlite3_bind_text(insert, 1, i % 2 == 0 ? "JUA0001" : "JUA0002", -1, SQLITE_STATIC);
      sqlite3_bind_text(insert, 2, code, -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 3, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 4, lot.c_str(), -1, SQLITE_TRANSIENT);
      ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec("INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES ('JUSO', '1', '아파트')");
    Exec("COMMIT");
  }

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

// A save stopped once the zones have reached the head office says that a
// part of it may have.
TEST_F(CancelTest, ASaveStoppedAfterItsFirstRequestSaysAPartMayHaveArrived) {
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
}

// A head office that is slow to answer: the press stops the wait for it.
class SlowOfficeCancelTest : public CancelTest {
 protected:
  SlowOfficeCancelTest()
      : CancelTest({"--fault", "slow:zoneaddresslist", "--fault", "slow:addresslist",
                    "--fault-delay-ms", "30000"}) {}

  // Presses 취소 once the loading panel has been up for a moment.
  template <typename Click>
  void PressDuring(Click click) {
    std::atomic<bool> done{false};
    std::thread person([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      form().CancelExchange();
      pressed_at_ = std::chrono::steady_clock::now();
    });
    click();
    returned_at_ = std::chrono::steady_clock::now();
    person.join();
  }

  std::chrono::steady_clock::time_point pressed_at_;
  std::chrono::steady_clock::time_point returned_at_;
};

TEST_F(SlowOfficeCancelTest, AFetchStoppedWhileWaitingForTheOfficeChangesNothing) {
  PutLargeAccount();
  const Rows before = Dump();
  PressDuring([&] { form().btn_receive_jibunClick(); });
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
  PressDuring([&] { form().DownloadJibunDetail("A0001"); });
  ExpectToldStopped("내려받기를 취소했습니다");
  EXPECT_EQ(Dump(), before);
  EXPECT_LT(returned_at_ - pressed_at_, std::chrono::seconds(10));
}

}  // namespace
}  // namespace kelvane::test
