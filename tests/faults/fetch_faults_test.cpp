// The base DB fetch against every I/O fault of the store: the replacement of
// a system's zones, details and groups is whole or not at all, whatever call
// of the disk fails and however, and the operator is told what is so.
#include <string>
#include <vector>

#include "faults/fault_fixture.h"
#include "faults/fetch_systems.h"

namespace kelvane::test {
namespace {

class FetchFaultTest : public FaultTest {
 protected:
  void PutRows(const std::vector<std::string>& rows) {
    Exec("DELETE FROM JIBUN");
    Exec("DELETE FROM ROAD");
    Exec("DELETE FROM \"GROUP\"");
    for (const std::string& sql : rows) Exec(sql);
  }

  // What the operator was told, past the question before the fetch.
  std::vector<ShownMessage> Told() { return Shown(MsgKind::Warning); }

  void Run(const SystemCase& system) {
    // What the office holds, then what the PC holds before the fetch.
    PutRows(system.office_rows);
    (form().*system.send)();
    ASSERT_TRUE(ui().messages.empty()) << ui().LastMessage().text;
    PutRows(system.local_rows);
    const Rows before = Dump();
    (form().*system.receive)();
    const Rows after = Dump();
    ASSERT_EQ(ui().messages.size(), 1u) << ui().LastMessage().text;  // the question
    ASSERT_NE(before, after);

    const int runs = ForEachFailurePoint(
        vfs, {std::string(system.name) + " fetch", StoreUse::kChanges}, FaultKinds(),
        [&] {
          PutRows(system.local_rows);
          ASSERT_EQ(Dump(), before);
          ui().messages.clear();
        },
        [&] { (form().*system.receive)(); },
        [&](const FaultRun& run) {
          CheckWholeAndToldTruly(run, before, after, "현재 PC의 자료는 그대로 유지됩니다");
        });
    RecordProperty("runs", runs);
    std::printf("%s fetch: %d runs with a fault\n", system.name, runs);
  }
};

TEST_F(FetchFaultTest, LotNumberFetchIsWholeOrNothingAndToldTruly) { Run(Systems()[0]); }

// A fetch large enough that the replacement's pages leave the cache while
// the reply is still being walked: the disk fills there. SQLite then rolls
// the whole transaction back by itself, and every row inserted after that
// would have committed on its own.
TEST_F(FetchFaultTest, DiskFillingInTheMiddleOfALargeFetchKeepsTheOldDataAndSaysSo) {
  Exec(
      "INSERT INTO JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG, RI) "
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
      "SELECT 'JUSO', printf('A%04d', i), '서울특별시 강남구 역삼동 ' || i, '서울특별시', "
      "'강남구', '역삼동', '' FROM n");
  Exec(
      "INSERT INTO JIBUN (PART, CODE, BIGO, RI, EXT1) "
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 25000) "
      "SELECT printf('JUA%04d', i % 40 + 1), printf('%05d', i), '래미안 아파트 단지 ' || i, "
      "i || '-1', '1' FROM n");
  Exec("INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES ('JUSO', '1', '아파트')");
  form().btn_send_jibunClick();
  ASSERT_TRUE(ui().messages.empty()) << ui().LastMessage().text;
  PutRows(Systems()[0].local_rows);
  const Rows before = Dump();

  // Past the switch of the journals and the first rows, the first pages that
  // leave the cache find the disk full. The rollback frees the journal's
  // space again, so later writes would succeed.
  vfs.Arm({IoCall::kWrite, 40, SQLITE_FULL, false});
  form().btn_receive_jibunClick();
  vfs.Disarm();
  ASSERT_TRUE(vfs.Fired());

  EXPECT_EQ(Dump(), before) << "rows committed one by one after the transaction was lost";
  EXPECT_EQ(FromFiles(), FromStore());
  const std::vector<ShownMessage> told = Told();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].text.find("디스크 공간이 부족하여"), std::string::npos) << told[0].text;
  EXPECT_NE(told[0].text.find("현재 PC의 자료는 그대로 유지됩니다"), std::string::npos);
  ReopenStore();
  EXPECT_EQ(Dump(), before);
}

TEST_F(FetchFaultTest, RoadNameFetchIsWholeOrNothingAndToldTruly) { Run(Systems()[1]); }

}  // namespace
}  // namespace kelvane::test
