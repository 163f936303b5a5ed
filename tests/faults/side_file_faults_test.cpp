// A table kept off its table file (another program held the file at the
// start) lives in a side file beside it, and the operations that change two
// table files in one commit take that file along: the group deletion (the
// details' group codes and the group) and the fetch (the zones and details,
// and the groups). Whatever write or sync of the disk fails, both files keep
// the operation or neither does, and the operator is told which.
#include <cctype>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "faults/fault_fixture.h"

namespace kelvane::test {
namespace {

// The faults that meet a commit on its way to the disk.
std::vector<Fault> WriteAndSyncFaults() {
  std::vector<Fault> kinds;
  for (const Fault& fault : FaultKinds()) {
    if (fault.call == IoCall::kWrite || fault.call == IoCall::kSync) kinds.push_back(fault);
  }
  return kinds;
}

void PickGroup(Grid& grid, const std::string& code) {
  for (int row = grid.FirstDataRow(); row < grid.DataRowsEnd(); ++row) {
    if (grid.Cell(row, group_col::kCode) != code) continue;
    grid.SetCurrentRow(row);
    return;
  }
  ADD_FAILURE() << "no group " << code;
}

// What the PC holds before each run: details in the groups JUSO 1 and ROAD 1.
const std::vector<std::string>& LocalRows() {
  static const std::vector<std::string> rows = {
      "INSERT INTO JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG, RI) VALUES "
      "('JUSO', 'A0001', '서울특별시 강남구 역삼동', '서울특별시', '강남구', '역삼동', ''), "
      "('JUSO', 'A0002', '경기도 양평군 양평읍', '경기도', '양평군', '양평읍', '')",
      "INSERT INTO JIBUN (PART, CODE, BIGO, RI, EXT1) VALUES "
      "('JUA0001', '0001', '래미안', '1-1', '1'), ('JUA0001', '0002', '아이파크', '2', '0'), "
      "('JUA0002', '0001', '현대', '3', '1')",
      "INSERT INTO ROAD (PART, CODE, BIGO, SIDO, GUGUN, DONG) VALUES "
      "('ROAD', 'A0001', '부산광역시 기장군 기장읍', '부산광역시', '기장군', '기장읍')",
      "INSERT INTO ROAD (PART, CODE, BIGO, DONG, RI, EXT1, EXT2) VALUES "
      "('ROA0001', '0001', '기장 현대', '기장읍', '차성로', '1', '12'), "
      "('ROA0001', '0002', '자이', '기장읍', '차성로', '0', '14')",
      "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES ('JUSO', '1', '아파트'), "
      "('JUSO', '2', '빌딩'), ('ROAD', '1', '상가')",
  };
  return rows;
}

// What the head office holds for a fetch to bring: other lot-number zones,
// details and groups.
const std::vector<std::string>& OfficeRows() {
  static const std::vector<std::string> rows = {
      "INSERT INTO JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG, RI) VALUES "
      "('JUSO', 'A0001', '서울특별시 강남구 역삼동', '서울특별시', '강남구', '역삼동', ''), "
      "('JUSO', 'A0003', '경기도 양평군 양평읍 오빈리', '경기도', '양평군', '양평읍', '오빈리')",
      "INSERT INTO JIBUN (PART, CODE, BIGO, RI, EXT1) VALUES "
      "('JUA0001', '0001', '래미안 1차', '123-4', '2'), ('JUA0003', '0001', '오빈 현대', '7', '1')",
      "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES ('JUSO', '1', '아파트'), "
      "('JUSO', '2', '오피스텔'), ('JUSO', '3', '상가')",
  };
  return rows;
}

struct SideCase {
  const char* name;
  const char* held;                      // the table file another program holds at the start
  const char* not_kept;                  // the words of the warning when nothing was kept
  bool fetch;                            // the office must hold its data first
  std::function<void(Tmainf&)> prepare;  // what the operator did before (no fault)
  std::function<void(Tmainf&)> act;      // the click that changes two table files
};

void PrintTo(const SideCase& side_case, std::ostream* out) { *out << side_case.name; }

const std::vector<SideCase>& Cases() {
  const auto delete_jibun_group = [](Tmainf& f) {
    f.LoadGroup1();
    PickGroup(f.grd_group1, "1");
  };
  static const std::vector<SideCase> cases = {
      // The side file is the first of the two files to commit, then the last
      // (the road-name system runs the same code over its own tables).
      {"lot-number group deletion, JIBUN held", "JIBUN", "삭제되지 않았습니다", false,
       delete_jibun_group, [](Tmainf& f) { f.btn_group1_delClick(); }},
      {"lot-number group deletion, GROUP held", "GROUP", "삭제되지 않았습니다", false,
       delete_jibun_group, [](Tmainf& f) { f.btn_group1_delClick(); }},
      {"lot-number fetch, JIBUN held", "JIBUN", "현재 PC의 자료는 그대로 유지됩니다", true,
       [](Tmainf&) {}, [](Tmainf& f) { f.btn_receive_jibunClick(); }},
  };
  return cases;
}

class SideFileFaultTest : public FaultTest, public ::testing::WithParamInterface<SideCase> {
 protected:
  // In one commit: the loop puts the rows back before every run, and each
  // commit waits on the disk.
  void PutRows(const std::vector<std::string>& rows) {
    TDMF::Transaction transaction(dm());
    Exec("DELETE FROM JIBUN");
    Exec("DELETE FROM ROAD");
    Exec("DELETE FROM \"GROUP\"");
    for (const std::string& sql : rows) Exec(sql);
    ASSERT_TRUE(transaction.Commit());
  }

  // Starts the store again while another program holds the table's file: the
  // table comes from its script into a side file.
  void StartWithTableFileHeld(const std::string& table) {
    ReopenStore([&] {
      holder_ = std::make_unique<TableFileHolder>(settings().StoreDir() / (table + ".bin"));
    });
    ASSERT_FALSE(dm().IsPersistent(table));
    for (const TDMF::TableTrouble& trouble : dm().Troubles()) {
      if (trouble.table == table) side_ = trouble.side_file;
    }
    ASSERT_FALSE(side_.empty()) << table << " is not written through to a side file";
  }

  // The three tables as their files hold them, the held table's from its side
  // file, each read through a connection of its own that rolls back what a
  // failed commit left, as the next start would.
  Rows OnDisk(const std::string& held) {
    Rows all;
    for (const std::string table : {"JIBUN", "ROAD", "GROUP"}) {
      const std::filesystem::path file =
          table == held ? side_ : settings().StoreDir() / (table + ".bin");
      Rows rows = SelectFromTableFile(
          file, "SELECT '" + table + "', * FROM \"" + table + "\" ORDER BY PART, CODE",
          SQLITE_OPEN_READWRITE);
      all.insert(all.end(), rows.begin(), rows.end());
    }
    return all;
  }

 private:
  std::unique_ptr<TableFileHolder> holder_;
  std::filesystem::path side_;
};

TEST_P(SideFileFaultTest, BothFilesKeepTheOperationOrNeitherAndTheOperatorIsTold) {
  const SideCase& c = GetParam();
  if (c.fetch) {
    PutRows(OfficeRows());
    form().btn_send_jibunClick();
    ASSERT_TRUE(ui().messages.empty()) << ui().LastMessage().text;
  }
  PutRows(LocalRows());
  ASSERT_NO_FATAL_FAILURE(StartWithTableFileHeld(c.held));
  const Rows before = Dump();
  c.prepare(form());
  c.act(form());
  const Rows after = Dump();
  ASSERT_NE(after, before) << "the operation changes nothing";
  ASSERT_TRUE(Shown(MsgKind::Warning).empty()) << ui().LastMessage().text;
  ASSERT_EQ(OnDisk(c.held), FromStore());

  const int runs = ForEachFailurePoint(
      vfs, {c.name, StoreUse::kChanges}, WriteAndSyncFaults(),
      [&] {
        PutRows(LocalRows());
        ASSERT_EQ(Dump(), before);
        ui().messages.clear();
        c.prepare(form());
      },
      [&] { c.act(form()); },
      [&](const FaultRun& run) {
        const Rows now = Dump();
        const bool kept = now == after;
        EXPECT_TRUE(kept || now == before)
            << "the two files hold a mix: " << ::testing::PrintToString(now) << "\nlog:\n"
            << Log();
        EXPECT_EQ(OnDisk(c.held), FromStore()) << "the files hold other rows than the store shows";
        ExpectToldTruly(run, kept, c.not_kept);
      });
  std::printf("%s: %d runs with a fault\n", c.name, runs);
}

INSTANTIATE_TEST_SUITE_P(Operations, SideFileFaultTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c != '\0'; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

}  // namespace
}  // namespace kelvane::test
