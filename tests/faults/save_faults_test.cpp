// The save to the head office against every I/O fault of the store: the PC's
// base DB is read whole before anything is sent, so the head office gets all
// of it or nothing, and a save that sent nothing says so.
#include <string>

#include "faults/fault_fixture.h"

namespace kelvane::test {
namespace {

class SaveFaultTest : public FaultTest {};

TEST_F(SaveFaultTest, TheHeadOfficeGetsTheWholeBaseDbOrNothingAndTheOperatorIsTold) {
  Exec(
      "INSERT INTO JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG, RI) VALUES "
      "('JUSO', 'A0001', '서울특별시 강남구 역삼동', '서울특별시', '강남구', '역삼동', '')");
  // More details than one request takes, so that the save is several requests.
  Exec(
      "INSERT INTO JIBUN (PART, CODE, BIGO, RI, EXT1) "
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 450) "
      "SELECT 'JUA0001', printf('%04d', i), '단지 ' || i, i || '-1', '1' FROM n");
  Exec("INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES ('JUSO', '1', '아파트')");
  const auto sent = [&] { return Requests("zoneaddresssave") + Requests("zonedetailsave"); };
  int before = sent();
  form().btn_send_jibunClick();
  ASSERT_TRUE(ui().messages.empty()) << ui().LastMessage().text;
  const int whole = sent() - before;
  ASSERT_GE(whole, 3);

  // The save only reads the store: its rows go to the head office, and
  // nothing of it is written back. Each run is the first save after a start,
  // whose first look at each table file asks the disk for its size. Later in
  // a run every page is in the connection's cache and the save meets no
  // fault at all (its reads would fail only on a base DB larger than that
  // cache).
  const int runs = ForEachFailurePoint(
      vfs, {"lot-number save", StoreUse::kReadsOnly}, FaultKinds(),
      [&] {
        ReopenStore();
        ui().messages.clear();
        before = sent();
      },
      [&] { form().btn_send_jibunClick(); },
      [&](const FaultRun&) {
        const int requests = sent() - before;
        ASSERT_TRUE(requests == 0 || requests == whole) << requests << " of " << whole;
        if (requests == whole) {
          EXPECT_TRUE(ui().messages.empty()) << ui().LastMessage().text;
        } else {
          ASSERT_EQ(ui().messages.size(), 1u) << "a save that sent nothing is told";
          EXPECT_NE(ui().LastMessage().text.find("저장되지 않았습니다."), std::string::npos);
          EXPECT_NE(ui().LastMessage().text.find("아무 자료도 전달되지 않았습니다"),
                    std::string::npos)
              << ui().LastMessage().text;
        }
      });
  std::printf("lot-number save: %d runs with a fault\n", runs);
}

}  // namespace
}  // namespace kelvane::test
