// A program killed at any moment keeps every operation that completed, and
// every file of the store loads at the next start. A child process runs the
// operations and is killed with SIGKILL, as by a power cut of the process.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "store/store.h"
#include "store_fixture.h"
#include "support/killed_child.h"

namespace kelvane::test {
namespace {

class DurabilityTest : public StoreTest {
 protected:
  // Runs `work` in a child process on the store folder. The child writes one
  // byte to the pipe after each operation that completed (via `done`) and is
  // killed after `kill_after` such bytes, or when it ends its work (then it
  // waits to be killed, so that no orderly end runs). Returns the number of
  // operations the child reported.
  template <typename Work>
  int RunAndKill(int kill_after, Work work) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
      ::close(fds[0]);
      int out = fds[1];
      try {
        TDMF store(Folder());
        auto done = [out]() {
          char byte = 1;
          if (::write(out, &byte, 1) != 1) ::_exit(3);
        };
        work(store, done);
        char end = 2;
        if (::write(out, &end, 1) != 1) ::_exit(3);
        for (;;) ::pause();
      } catch (...) {
        ::_exit(4);
      }
    }
    ::close(fds[1]);
    int reported = 0;
    char byte = 0;
    while (reported < kill_after && ::read(fds[0], &byte, 1) == 1 && byte == 1) ++reported;
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(fds[0]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the child failed on its own, status " << status;
    return reported;
  }

  // The next start: every table loads from its own file, nothing moved aside.
  void ExpectAllFilesLoad(TDMF& store) {
    for (const char* table : {"JIBUN", "ROAD", "GROUP"}) {
      EXPECT_TRUE(store.IsPersistent(table)) << table;
    }
    for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
      std::string name = entry.path().filename().string();
      EXPECT_EQ(name.find("damaged"), std::string::npos) << name;
      EXPECT_EQ(name.find("short"), std::string::npos) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(Folder() / "Info.log"))
        << ReadBytes(Folder() / "Info.log");
  }
};

TEST_F(DurabilityTest, CompletedOperationSurvivesKill) {
  int reported = RunAndKill(1, [](TDMF& store, auto done) {
    TDMF::Transaction transaction(store);
    Query query(store);
    if (!store.ExecQuery(query, "INSERT INTO JIBUN (PART, CODE, BIGO) VALUES (?, ?, ?)",
                         "I: ", {"JUSO", "A0001", "서울특별시"}) ||
        !store.ExecQuery(query, "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES (?, ?, ?)",
                         "G: ", {"JUSO", "1", "아파트"}) ||
        !transaction.Commit()) {
      ::_exit(5);
    }
    done();
  });
  ASSERT_EQ(reported, 1);
  // Not folded in yet: the change lives in the journal beside the table file.
  ASSERT_TRUE(std::filesystem::exists(Folder() / "JIBUN.bin-wal"));
  TDMF store(Folder());
  ExpectAllFilesLoad(store);
  EXPECT_EQ(ReadRows(store, "SELECT PART, CODE, BIGO FROM JIBUN"),
            (Rows{{"JUSO", "A0001", "서울특별시"}}));
  EXPECT_EQ(ReadRows(store, "SELECT NAME FROM \"GROUP\""), Rows{{"아파트"}});
}

TEST_F(DurabilityTest, StatementOutsideATransactionSurvivesKill) {
  int reported = RunAndKill(1, [](TDMF& store, auto done) {
    Query query(store);
    if (!store.ExecQuery(query, "INSERT INTO ROAD (PART, CODE) VALUES (?, ?)",
                         "R: ", {"ROAD", "A0001"})) {
      ::_exit(5);
    }
    done();
  });
  ASSERT_EQ(reported, 1);
  TDMF store(Folder());
  ExpectAllFilesLoad(store);
  EXPECT_EQ(ReadRows(store, "SELECT CODE FROM ROAD"), Rows{{"A0001"}});
}

TEST_F(DurabilityTest, UncommittedOperationLeavesNoTrace) {
  int reported = RunAndKill(1, [](TDMF& store, auto done) {
    Query query(store);
    store.ExecQuery(query, "INSERT INTO JIBUN (PART, CODE) VALUES ('JUSO', 'A0001')", "I: ");
    TDMF::Transaction transaction(store);
    store.ExecQuery(query, "DELETE FROM JIBUN", "D: ");
    store.ExecQuery(query, "INSERT INTO JIBUN (PART, CODE) VALUES ('JUSO', 'A0002')", "I: ");
    done();  // killed with the transaction open
    for (;;) ::pause();
  });
  ASSERT_EQ(reported, 1);
  TDMF store(Folder());
  ExpectAllFilesLoad(store);
  EXPECT_EQ(ReadRows(store, "SELECT CODE FROM JIBUN"), Rows{{"A0001"}});
}

// Killed while it works as fast as it can: whatever moment the kill hits,
// every operation reported complete is there, whole, and the files load.
TEST_F(DurabilityTest, KillAtAnyMomentKeepsEveryCompletedOperation) {
  for (int kill_after : {3, 40, 150}) {
    std::filesystem::remove_all(Folder());
    int reported = RunAndKill(kill_after, [](TDMF& store, auto done) {
      Query query(store);
      for (int op = 0;; ++op) {
        // One operation: a zone and its three details, all or nothing.
        TDMF::Transaction transaction(store);
        char zone[16];
        std::snprintf(zone, sizeof zone, "A%04d", op);
        bool ok = store.ExecQuery(query, "INSERT INTO JIBUN (PART, CODE, BIGO) VALUES (?, ?, ?)",
                                  "Z: ", {"JUSO", zone, "구역 " + std::string(zone)});
        for (int d = 1; d <= 3 && ok; ++d) {
          ok = store.ExecQuery(
              query, "INSERT INTO JIBUN (PART, CODE, BIGO) VALUES (?, ?, ?)",
              "D: ", {"JU" + std::string(zone), "000" + std::to_string(d), "상세 주소"});
        }
        if (!ok || !transaction.Commit()) ::_exit(5);
        done();
      }
    });
    ASSERT_EQ(reported, kill_after);
    TDMF store(Folder());
    ExpectAllFilesLoad(store);
    Rows zones = ReadRows(store, "SELECT count(*) FROM JIBUN WHERE PART = 'JUSO'");
    int committed = std::stoi(zones.at(0).at(0));
    EXPECT_GE(committed, kill_after);
    // No operation half there: every zone has its three details.
    EXPECT_EQ(ReadRows(store, "SELECT count(*) FROM JIBUN WHERE PART <> 'JUSO'"),
              Rows{{std::to_string(committed * 3)}});
  }
}

// The child of a save: marks kChanging at the save's first statement (while
// armed) and kReturned when SaveTables has returned.
struct SaveWatch {
  const ChildMarks* marks = nullptr;
  bool armed = false;
  static int OnStatement(unsigned, void* context, void*, void*) {
    auto* watch = static_cast<SaveWatch*>(context);
    if (watch->armed) {
      watch->armed = false;
      watch->marks->Mark(child_mark::kChanging);
    }
    return 0;
  }
};

TEST_F(DurabilityTest, KillDuringSaveTablesLeavesLoadableFiles) {
  // Rows in place after an orderly run, then killed while saving again.
  {
    TDMF store(Folder());
    TDMF::Transaction transaction(store);
    Query query(store);
    for (int i = 0; i < 20000; ++i) {
      ASSERT_TRUE(store.ExecQuery(query, "INSERT INTO JIBUN (PART, CODE, BIGO) VALUES (?, ?, ?)",
                                  "I: ", {"JUA0001", std::to_string(i), "아파트 단지 이름"}));
    }
    ASSERT_TRUE(transaction.Commit());
  }
  // One start: the change, then the save, between the marks; no orderly end.
  auto save = [this](const ChildMarks& marks) {
    TDMF store(Folder());
    Query query(store);
    if (!store.ExecQuery(query, "UPDATE JIBUN SET BIGO = '바뀐 이름'", "U: ")) return 5;
    SaveWatch watch{&marks, false};
    sqlite3_trace_v2(store.Connection(), SQLITE_TRACE_STMT, &SaveWatch::OnStatement, &watch);
    marks.Mark(child_mark::kStarted);
    watch.armed = true;
    store.SaveTables();
    marks.Mark(child_mark::kReturned);
    ::_exit(0);  // no orderly end, no second save
  };
  auto expect_whole = [this](const std::string& round) {
    SCOPED_TRACE(round);
    TDMF store(Folder());
    ExpectAllFilesLoad(store);
    EXPECT_EQ(ReadRows(store, "SELECT count(*) FROM JIBUN WHERE BIGO = '바뀐 이름'"),
              Rows{{"20000"}});
    // The script is the old one or the new one, never a part.
    const std::string now = ReadBytes(Folder() / "JIBUN.sql");
    std::size_t inserts = 0;
    for (std::size_t at = now.find("INSERT INTO"); at != std::string::npos;
         at = now.find("INSERT INTO", at + 1)) {
      ++inserts;
    }
    EXPECT_EQ(inserts, 20000u);
    EXPECT_EQ(now.substr(now.size() - 4), ");\r\n");
    store.DataModuleDestroy();
  };

  // How long the save takes here, from its first statement to its return.
  const ChildRun measured = RunInChild(save, std::nullopt);
  ASSERT_EQ(measured.exit_code, 0) << measured.Describe();
  const double save_ms =
      measured.MsTo(child_mark::kReturned) - measured.MsTo(child_mark::kChanging);
  ASSERT_GT(save_ms, 0.0) << measured.Describe();
  expect_whole("measured run");

  // Kills from the save's first statement to three quarters of its length,
  // each of which must land inside the save: after it began, before it
  // returned. A kill that came too late on a busy machine is tried again
  // sooner.
  for (double part : {0.0, 0.25, 0.5, 0.75}) {
    double delay_ms = part * save_ms;
    ChildRun run;
    for (int attempt = 0; attempt < 4; ++attempt) {
      const KillAt kill{std::chrono::microseconds(static_cast<std::int64_t>(delay_ms * 1000.0)),
                        child_mark::kChanging};
      run = RunInChild(save, kill);
      if (!run.Has(child_mark::kReturned)) break;
      delay_ms /= 2;
    }
    const std::string round = "kill at " + std::to_string(part) + " of " + std::to_string(save_ms) +
                              " ms: " + run.Describe();
    EXPECT_TRUE(run.killed) << round;
    EXPECT_TRUE(run.Has(child_mark::kChanging)) << "the save had not begun; " << round;
    EXPECT_FALSE(run.Has(child_mark::kReturned)) << "the save had ended; " << round;
    expect_whole(round);
  }
}

}  // namespace
}  // namespace kelvane::test
