// Where an exchange does its work: the reply read, the store's inserts and
// reads and the row texts built on the thread that RunBlocking gives it (in
// the desktop program a worker, so the window keeps painting), while every
// message box, the loading panel and the grids stay on the window's thread.
#include <sqlite3.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "exchange_fixture.h"

namespace kelvane::test {
namespace {

// Every statement the store runs, with the thread that ran it.
class StatementThreads {
 public:
  // SQLite keeps this object's address as the trace context and calls OnStatement as each
  // statement starts to run. The connection is borrowed, so the store must outlive this object.
  explicit StatementThreads(TDMF& store) : db_(store.Connection()) {
    sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &StatementThreads::OnStatement, this);
  }
  // Takes the trace off before the members go; a statement run later would otherwise call into a
  // dead object.
  ~StatementThreads() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
  // A copy's destructor would switch off the trace on the shared connection while the original
  // still relies on it.
  StatementThreads(const StatementThreads&) = delete;
  StatementThreads& operator=(const StatementThreads&) = delete;

  struct Run {
    std::thread::id thread;
    std::string sql;
  };
  // Hands over what was recorded and leaves an empty list, under one lock, so no statement is lost
  // or returned twice between two calls.
  std::vector<Run> Take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(runs_, {});
  }

 private:
  // SQLite calls this on the thread that runs the statement, which is why get_id() tells where the
  // work was done. The lock is needed as worker and window can both get here. The text is copied
  // into the Run because SQLite's pointer lasts only as long as the statement.
  static int OnStatement(unsigned, void* context, void* statement, void*) {
    auto* self = static_cast<StatementThreads*>(context);
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    const std::lock_guard<std::mutex> lock(self->mutex_);
    self->runs_.push_back({std::this_thread::get_id(), sql != nullptr ? sql : ""});
    return 0;
  }
  sqlite3* db_;
  std::mutex mutex_;
  std::vector<Run> runs_;
};

class ExchangeThreadsTest : public ExchangeTest {
 protected:
  ExchangeThreadsTest() { ui().worker_threads = true; }

  // How many of the statements that begin with `prefix` ran on the window's
  // thread, and how many elsewhere.
  struct Count {
    int on_window = 0;
    int elsewhere = 0;
  };
  // rfind at position 0 is a starts-with test, so a prefix must match the SQL to the letter,
  // spaces and column order included.
  Count Where(const std::vector<StatementThreads::Run>& runs, const std::string& prefix) {
    Count count;
    for (const auto& run : runs) {
      if (run.sql.rfind(prefix, 0) != 0) continue;
      (run.thread == ui().window_thread ? count.on_window : count.elsewhere)++;
    }
    return count;
  }
};

// The cases build on each other: the fetch brings back the details that the save delivered, and
// the download looks for A0002 in the grid that the fetch filled.
TEST_F(ExchangeThreadsTest, SaveFetchAndDownloadWorkTheStoreOffTheWindowsThread) {
  // Only A0001 is given details below; A0002 has none, so the JUA0002 rows found later came from
  // the download.
  Exec(
      "INSERT INTO JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG, RI) VALUES "
      "('JUSO', 'A0001', '서울특별시 강남구 역삼동', '서울특별시', '강남구', '역삼동', ''), "
      "('JUSO', 'A0002', '서울특별시 강남구 대치동', '서울특별시', '강남구', '대치동', '')");
  Exec(
      "INSERT INTO JIBUN (PART, CODE, BIGO, RI, EXT1) VALUES "
      "('JUA0001', '0001', '래미안', '123-4', '1'), ('JUA0001', '0002', '아이파크', '55', '')");
  Exec("INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES ('JUSO', '1', '아파트')");
  StatementThreads statements(dm());

  struct Case {
    const char* name;
    std::function<void()> act;
    // Statements that belong to the exchange's work, and those of the grids.
    std::vector<std::string> off_window;
    std::vector<std::string> on_window;
    std::function<void()> check;
    std::vector<std::string> messages;
  };
  const std::vector<Case> cases = {
      {"save",
       [&] { form().btn_send_jibunClick(); },
       {"SELECT CODE, BIGO, SIDO, GUGUN, DONG, RI FROM JIBUN", "SELECT CODE, NAME FROM \"GROUP\"",
        "SELECT PART, CODE, BIGO, RI, EXT1 FROM JIBUN"},
       {},
       [&] { EXPECT_EQ(Requests("zonedetailsave"), 1); },
       {}},
      {"fetch",
       [&] {
         Exec("DELETE FROM JIBUN WHERE PART = 'JUA0001'");
         // Drops the test's own DELETE, which ran on the window's thread and begins like one of
         // the statements expected off it.
         statements.Take();
         form().btn_receive_jibunClick();
       },
       {"DELETE FROM JIBUN", "INSERT INTO JIBUN", "INSERT INTO \"GROUP\""},
       {"SELECT BIGO, CODE, EXT1, EXT2, EXT3, SIDO, GUGUN, DONG, RI FROM JIBUN",
        "SELECT NAME, CODE FROM \"GROUP\""},
       [&] {
         EXPECT_EQ(Select("SELECT count(*) FROM JIBUN WHERE PART = 'JUA0001'"), (Rows{{"2"}}));
         EXPECT_EQ(form().grd_jibun_master.DataRowCount(), 2);
         EXPECT_EQ(form().grd_group1.DataRowCount(), 1);
       },
       {"예를 클릭하면 현재 등록된 자료가 서버자료로 대체 됩니다.\n"
        "이 PC의 구역 2건, 상세주소 0건, 그룹 1건이 지워지고 서버 자료로 바뀝니다."}},
      {"download",
       [&] {
         const Grid& zones = form().grd_jibun_master;
         for (int row = zones.FirstDataRow(); row < zones.DataRowsEnd(); ++row) {
           // Finds the row by its code, so the test does not depend on the grid's order.
           if (zones.Cell(row, jibun_master_col::kCode) == "A0002") {
             form().grd_jibun_masterClickCell(row, 1);
           }
         }
       },
       {"INSERT INTO JIBUN (PART, CODE, BIGO, RI)"},
       {"SELECT EXT1, BIGO, RI, CODE FROM JIBUN"},
       [&] {
         const Rows stored = Select("SELECT count(*) FROM JIBUN WHERE PART = 'JUA0002'");
         ASSERT_EQ(stored.size(), 1u);
         EXPECT_GT(std::stoi(stored[0][0]), 0);
         EXPECT_EQ(std::to_string(form().grd_jibun_detail.DataRowCount()), stored[0][0]);
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui().messages.clear();
    statements.Take();
    c.act();
    // Taken before check() runs, since check() queries the store from this thread itself; the Take
    // at the start of the next round discards those queries.
    const std::vector<StatementThreads::Run> runs = statements.Take();
    for (const std::string& prefix : c.off_window) {
      SCOPED_TRACE(prefix);
      const Count count = Where(runs, prefix);
      // Both bounds are needed: zero on the window's thread alone would also hold for a statement
      // that was never run.
      EXPECT_GT(count.elsewhere, 0);
      EXPECT_EQ(count.on_window, 0);
    }
    for (const std::string& prefix : c.on_window) {
      SCOPED_TRACE(prefix);
      const Count count = Where(runs, prefix);
      EXPECT_GT(count.on_window, 0);
      EXPECT_EQ(count.elsewhere, 0);
    }
    c.check();
    EXPECT_EQ(ui().MessageTexts(), c.messages);
    EXPECT_EQ(ui().calls_off_window_thread, 0);
    EXPECT_FALSE(ui().LoadingPanelVisible());
  }
}

// The messages of a fetch and of a save that find nothing come from the
// window's thread, after the work, in their order.
TEST_F(ExchangeThreadsTest, MessagesComeFromTheWindowsThread) {
  struct Case {
    const char* name;
    std::vector<std::string> office_args;
    std::function<void()> act;
    std::vector<std::string> texts;
  };
  // The store is empty, hence the zeros in the question. Each fetch shows the question first and
  // its outcome second; the save asks nothing, so it has one message.
  const std::vector<Case> cases = {
      {"fetch of an empty account",
       {"--fault", "results-1-records-0:zoneaddresslist"},
       [&] { form().btn_receive_jibunClick(); },
       {"예를 클릭하면 현재 등록된 자료가 서버자료로 대체 됩니다.\n"
        "이 PC의 구역 0건, 상세주소 0건, 그룹 0건이 지워지고 서버 자료로 바뀝니다.",
        "서버에 등록된 자료가 없습니다."}},
      {"fetch of a reply that is not JSON",
       {"--fault", "notjson:zoneaddresslist"},
       [&] { form().btn_receive_jibunClick(); },
       {"예를 클릭하면 현재 등록된 자료가 서버자료로 대체 됩니다.\n"
        "이 PC의 구역 0건, 상세주소 0건, 그룹 0건이 지워지고 서버 자료로 바뀝니다.",
        "서버 자료를 가져오지 못했습니다. 현재 PC의 자료는 그대로 유지됩니다."}},
      {"save of no zones", {}, [&] { form().btn_send_jibunClick(); }, {"저장할 자료가 없습니다."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RestartOffice(c.office_args);
    ui().messages.clear();
    c.act();
    EXPECT_EQ(ui().MessageTexts(), c.texts);
    EXPECT_EQ(ui().calls_off_window_thread, 0);
    EXPECT_FALSE(ui().LoadingPanelVisible());
  }
}

}  // namespace
}  // namespace kelvane::test
