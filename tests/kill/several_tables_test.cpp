// A transaction over two table files, killed while it commits: both files
// keep it or neither does, and one whose commit had returned is kept. And what makes that so stays
// out of the way: the files are back on WAL afterwards, and a commit file that is not an empty
// database is moved aside.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>

#include "kill_data.h"
#include "kill_fixture.h"

namespace kelvane::test {
namespace {

std::string JournalMode(TDMF& dm, const std::string& schema) {
  Rows mode = SelectRows(dm, "PRAGMA \"" + schema + "\".journal_mode");
  return mode.empty() ? "" : mode[0][0];
}

// One operation: a zone in JIBUN and a group in GROUP with the same number.
bool AddZoneAndGroup(TDMF& dm, int n, TDMF::Span span) {
  TDMF::Transaction transaction(dm, span);
  Query query(dm);
  return dm.ExecQuery(query, "INSERT INTO JIBUN (PART, CODE, BIGO) VALUES ('JUSO', ?, ?)",
                      "Z: ", {Numbered("A%04d", n), std::string(70, 'z')}) &&
         dm.ExecQuery(query, "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES ('JUSO', ?, ?)",
                      "G: ", {std::to_string(n), "그룹"}) &&
         transaction.Commit();
}

TEST(SeveralTablesTest, KilledWhileCommittingKeepsBothFilesOrNeither) {
  TempDir dir;
  const fs::path folder = dir.path() / "ROAD";
  std::mt19937_64 random(KillSeed());
  std::uniform_int_distribution<int> delay_us(0, 400000);
  int operations_seen = 0;
  for (int round = 0; round < 6; ++round) {
    const std::chrono::microseconds delay(delay_us(random));
    // The child does nothing but such operations, so the kill lands in a
    // commit most of the time. It marks each one whose commit returned.
    const ChildRun run = RunInChild(
        [&](const ChildMarks& marks) {
          TDMF dm(folder);
          marks.Mark(child_mark::kStarted);
          for (;;) {
            const int taken = std::stoi(SelectRows(dm, "SELECT count(*) FROM JIBUN").at(0).at(0));
            if (!AddZoneAndGroup(dm, taken + 1, TDMF::Span::kSeveralTables)) return 30;
            marks.Mark(child_mark::kDone);
          }
        },
        KillAt{delay});
    const int done =
        static_cast<int>(std::count(run.marks.begin(), run.marks.end(), child_mark::kDone));
    const std::string context = "round " + std::to_string(round) + ", seed " +
                                std::to_string(KillSeed()) + ": " + run.Describe();
    ASSERT_TRUE(run.killed) << context;
    Restarted restarted = RestartStore(folder);
    for (const std::string& problem : restarted.problems)
      ADD_FAILURE() << context << ": " << problem;
    TDMF dm(folder);
    const Rows zones = SelectRows(dm, "SELECT count(*) FROM JIBUN");
    const Rows groups = SelectRows(dm, "SELECT count(*) FROM \"GROUP\"");
    EXPECT_EQ(zones, groups) << context << ": one file kept an operation the other did not";
    // Every operation whose commit had returned, and at most the one the kill
    // cut into besides.
    const int kept = std::stoi(zones.at(0).at(0)) - operations_seen;
    EXPECT_GE(kept, done) << context << ": an operation whose commit had returned is lost";
    EXPECT_LE(kept, done + 1) << context;
    operations_seen += kept;
  }
  // The kills came while operations went on, not before the first one.
  EXPECT_GT(operations_seen, 0);
}

TEST(SeveralTablesTest, FilesAreBackOnWalAfterTheTransaction) {
  TempDir dir;
  TDMF dm(dir.path() / "ROAD");
  ASSERT_TRUE(AddZoneAndGroup(dm, 1, TDMF::Span::kSeveralTables));
  {
    // Rolled back: nothing of it stays, and the files are back on WAL too.
    TDMF::Transaction transaction(dm, TDMF::Span::kSeveralTables);
    ExecOrFail(dm, "DELETE FROM JIBUN");
    ExecOrFail(dm, "DELETE FROM \"GROUP\"");
  }
  for (const TableDef& table : StoreTables()) {
    EXPECT_EQ(JournalMode(dm, std::string(table.schema)), "wal") << table.name;
  }
  EXPECT_EQ(SelectRows(dm, "SELECT CODE FROM JIBUN"), Rows{{"A0001"}});
  EXPECT_EQ(SelectRows(dm, "SELECT CODE FROM \"GROUP\""), Rows{{"1"}});
  EXPECT_TRUE(fs::exists(dir.path() / "ROAD" / "COMMIT.db"));
}

// What may be found where the commit file belongs: the store moves it aside
// and makes a new one, so nothing in it shadows the tables.
struct CommitFileCase {
  const char* name;
  std::function<void(const fs::path&)> make;
};

TEST(SeveralTablesTest, CommitFileThatIsNotAnEmptyDatabaseIsMovedAside) {
  for (const CommitFileCase& c :
       {CommitFileCase{"garbage",
                       [](const fs::path& file) {
                         std::ofstream(file, std::ios::binary) << std::string(4096, '\x5a');
                       }},
        CommitFileCase{"a database with a table JIBUN", [](const fs::path& file) {
                         sqlite3* db = nullptr;
                         sqlite3_open(file.string().c_str(), &db);
                         sqlite3_exec(db, "CREATE TABLE JIBUN (PART TEXT, CODE TEXT)", nullptr,
                                      nullptr, nullptr);
                         sqlite3_close(db);
                       }}}) {
    TempDir dir;
    const fs::path folder = dir.path() / "ROAD";
    {
      TDMF dm(folder);
      ASSERT_TRUE(AddZoneAndGroup(dm, 1, TDMF::Span::kOneTable)) << c.name;
    }
    c.make(folder / "COMMIT.db");
    TDMF dm(folder);
    EXPECT_EQ(SelectRows(dm, "SELECT CODE FROM JIBUN"), Rows{{"A0001"}}) << c.name;
    ASSERT_TRUE(AddZoneAndGroup(dm, 2, TDMF::Span::kSeveralTables)) << c.name;
    int aside = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
      aside += entry.path().filename().string().starts_with("COMMIT.db.damaged-") ? 1 : 0;
    }
    EXPECT_EQ(aside, 1) << c.name;
    EXPECT_NE(ReadText(folder / "Info.log").find("COMMIT.db is not an empty database"),
              std::string::npos)
        << c.name;
  }
}

}  // namespace
}  // namespace kelvane::test
