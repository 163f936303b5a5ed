// The main window on a real store whose files all go through the fault VFS,
// with the ways the fault tests look at the outcome.
#pragma once

#include <string>
#include <vector>

#include "exchange/exchange_fixture.h"
#include "faults/fault_loop.h"
#include "support/fault_vfs.h"
#include "support/file_text.h"

namespace kelvane::test {

// Made before the store, so that the store's files go through it.
struct WithFaultVfs {
  FaultVfs vfs;
};

class FaultTest : public WithFaultVfs, public ExchangeTest {
 protected:
  // Zone A0001 with two details, exported to `file` as the operator does
  // (the grid's zone chosen, 엑셀문서변환); the export's bytes, empty when
  // none was written.
  std::string ExportAZone(const std::filesystem::path& file) {
    Exec(
        "INSERT INTO JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG, RI) VALUES "
        "('JUSO', 'A0001', '서울특별시 강남구 역삼동', '서울특별시', '강남구', '역삼동', '')");
    Exec(
        "INSERT INTO JIBUN (PART, CODE, BIGO, RI, EXT1) VALUES "
        "('JUA0001', '0001', '래미안', '1-1', '0'), ('JUA0001', '0002', '아이파크', '2', '0')");
    form().LoadJibunMaster();
    form().grd_jibun_masterClickCell(1, 1);
    ui().save_path = file.string();
    form().btn_excel_jibunClick();
    return FileText(file);
  }

  // The three tables through the store's connection (NULL as the empty text).
  Rows FromStore() {
    Rows all;
    for (const char* table : {"JIBUN", "ROAD", "GROUP"}) {
      Rows rows = SelectRows(dm(), SelectAll(table));
      all.insert(all.end(), rows.begin(), rows.end());
    }
    return all;
  }

  // The same as the table files hold them, each read through a connection of
  // its own that may roll back what a failed commit left, as another program
  // would.
  Rows FromFiles() {
    Rows all;
    for (const char* table : {"JIBUN", "ROAD", "GROUP"}) {
      Rows rows =
          SelectFromFile(std::string(table) + ".bin", SelectAll(table), SQLITE_OPEN_READWRITE);
      all.insert(all.end(), rows.begin(), rows.end());
    }
    return all;
  }

  // The boxes of one kind the operator was shown.
  std::vector<ShownMessage> Shown(MsgKind kind) {
    std::vector<ShownMessage> shown;
    for (const ShownMessage& message : ui().messages) {
      if (message.kind == kind) shown.push_back(message);
    }
    return shown;
  }

  // After a run: the tables hold `before` or `after` and nothing else, a
  // reader of its own and the next start see the same, and the operator was
  // warned exactly when nothing was kept: with `not_kept` in the words, and
  // a full disk named. Returns whether the operation was kept.
  bool CheckWholeAndToldTruly(const FaultRun& run, const Rows& before, const Rows& after,
                              const std::string& not_kept) {
    const Rows now = Dump();
    const bool kept = now == after;
    EXPECT_TRUE(kept || now == before)
        << "the tables hold a mix: " << ::testing::PrintToString(now) << "\nlog:\n"
        << Log();
    ExpectToldTruly(run, kept, not_kept);
    EXPECT_EQ(FromFiles(), FromStore());
    ReopenStore();
    EXPECT_EQ(Dump(), now) << "the next start finds other rows";
    return kept;
  }

  // The operator was warned exactly when nothing was kept: with `not_kept` in
  // the words, and a full disk named.
  void ExpectToldTruly(const FaultRun& run, bool kept, const std::string& not_kept) {
    const std::vector<ShownMessage> warnings = Shown(MsgKind::Warning);
    if (kept) {
      EXPECT_TRUE(warnings.empty()) << warnings.front().text << "\nlog:\n" << Log();
    } else {
      EXPECT_EQ(warnings.size(), 1u) << "an operation that kept nothing is told so";
      if (!warnings.empty()) {
        EXPECT_NE(warnings[0].text.find(not_kept), std::string::npos) << warnings[0].text;
        if ((run.fault.code & 0xff) == SQLITE_FULL) {
          EXPECT_NE(warnings[0].text.find("디스크 공간이 부족하여"), std::string::npos)
              << warnings[0].text;
        }
      }
    }
  }

 private:
  static std::string SelectAll(const char* table) {
    return std::string("SELECT '") + table + "', * FROM \"" + table + "\" ORDER BY PART, CODE";
  }
};

}  // namespace kelvane::test
