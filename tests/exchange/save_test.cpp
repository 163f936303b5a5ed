// The base DB save against kelvane-office: the ChangeIp check, nothing to
// save, the detail batches, the road-name fields, and a save that stops at
// the first request that is not delivered or not accepted.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/last_exchange.h"
#include "exchange/save_reply.h"
#include "exchange_fixture.h"

namespace kelvane::test {
namespace {

// The tests fill the local store straight through SQL, press the form's buttons and then judge by
// the messages shown, the office's request counts and what a fetch brings back.
class SaveTest : public ExchangeTest {
 protected:
  // The codes are "A000" plus the number, so they keep their five characters only up to nine
  // zones.
  void AddJibunZones(int count) {
    for (int i = 1; i <= count; ++i) {
      Exec(
          "INSERT INTO JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG) VALUES "
          "('JUSO', ?, '서울특별시 종로구 청운동', '서울특별시', '종로구', '청운동')",
          {"A000" + std::to_string(i)});
    }
  }
  void AddJibunDetails(int count) {
    if (count == 0) return;  // the recursive numbering below always yields its first row
    // The count arrives as a string, hence the CAST: SQLite sorts any integer before any text, so
    // against a text value the test on i would stay true and the recursion would not end. Row 7
    // becomes code 0007 with "단지 7" and "7-1".
    Exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < CAST(? AS "
        "INTEGER)) "
        "INSERT INTO JIBUN (PART, CODE, BIGO, RI, EXT1) "
        "SELECT 'JUA0001', printf('%04d', i), '단지 ' || i, i || '-1', '1' FROM n",
        {std::to_string(count)});
  }
  int FetchedCount(const std::string& table, const std::string& where) {
    // count(*) gives one row even when nothing matches, so [0][0] is there and reads 0.
    return std::stoi(Select("SELECT count(*) FROM " + table + " WHERE " + where)[0][0]);
  }
};

// After trimming, results must be exactly the text 1, so "01" and "1.0" fail while a JSON number 1
// passes. records is judged by value, so " 3.9 " passes and "0" fails. A missing field, a JSON
// object without its closing brace and a body that is not JSON count as refused.
TEST(SaveReplyTest, AcceptedOnlyForResultsOneAndRecordsAboveZero) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {R"({"results":"1","records":"12"})", true},
      {R"({"results":" 1 ","records":"12"})", true},
      {R"({"results":1,"records":1})", true},
      {R"({"results":"01","records":"12"})", false},
      {R"({"results":"2","records":"12"})", false},
      {R"({"results":"1.0","records":"12"})", false},
      {R"({"results":"1","records":"0"})", false},
      {R"({"results":"1","records":" 3.9 "})", true},
      {R"({"results":"1"})", false},
      {R"({"results":"1","records":"1")", false},
      {"<html>500</html>", false},
      {"", false},
  };
  for (const auto& [body, accepted] : cases) {
    SCOPED_TRACE(body);
    EXPECT_EQ(SaveReplyAccepted(body), accepted);
  }
}

// "127.0.0" has seven characters and passes the length check; "127.0." has six and does not.
TEST_F(SaveTest, AChangeIpShorterThanSevenCharactersStopsBeforeAnythingIsSent) {
  AddJibunZones(1);
  form().ChangeIp = "127.0.0";  // seven characters: the save runs (and the office refuses it)
  form().btn_send_jibunClick();
  EXPECT_EQ(Requests("zoneaddresssave"), 1);
  EXPECT_EQ(ui().LastMessage().text, "저장되지 않았습니다.");
  EXPECT_EQ(Requests("zonedetailsave"), 0);

  ui().messages.clear();
  // The save above may already have shown the panel, so the count is kept and compared rather than
  // expected to be 0.
  const int shows = ui().loading_shows;
  form().ChangeIp = "127.0.";
  form().btn_send_jibunClick();
  form().btn_send_roadClick();
  ASSERT_EQ(ui().messages.size(), 2u);
  EXPECT_EQ(ui().messages[0].caption, "지번DB본사저장");
  EXPECT_EQ(ui().messages[1].caption, "도로DB본사저장");
  for (const ShownMessage& message : ui().messages) {
    EXPECT_EQ(message.kind, MsgKind::Information);
    EXPECT_EQ(message.text, "필수 정보를 확인 할 수 없습니다. 본사로 문의바랍니다.");
  }
  EXPECT_EQ(ui().loading_shows, shows);
  // Still the single request of the first half: the two stopped saves added none.
  EXPECT_EQ(Requests("zoneaddresssave"), 1);
  EXPECT_EQ(Requests("kelvanesave"), 0);
}

TEST_F(SaveTest, NoZonesMeansNothingToSave) {
  AddJibunDetails(3);  // details alone are never sent
  form().btn_send_jibunClick();
  form().btn_send_roadClick();
  EXPECT_EQ(ui().MessageTexts(),
            (std::vector<std::string>{"저장할 자료가 없습니다.", "저장할 자료가 없습니다."}));
  EXPECT_EQ(Requests("zoneaddresssave") + Requests("zonedetailsave") + Requests("kelvanesave"), 0);
  EXPECT_FALSE(ui().LoadingPanelVisible());
}

TEST_F(SaveTest, LotNumberDetailsGoInBatchesOf200ThenALastRequest) {
  struct BatchCase {
    int details;
    // Equals details / 200 + 1, because a last request follows the full batches.
    int detail_requests;
  };
  // The office is not restarted between the cases and its count runs on, so the expected number is
  // a sum: 1, then 3, then 6.
  int requests = 0;
  for (const BatchCase& c : std::vector<BatchCase>{{0, 1}, {200, 2}, {450, 3}}) {
    SCOPED_TRACE(c.details);
    Exec("DELETE FROM JIBUN");
    AddJibunZones(2);
    AddJibunDetails(c.details);
    const Rows local = Dump();
    form().btn_send_jibunClick();
    EXPECT_TRUE(ui().messages.empty()) << ui().LastMessage().text;
    requests += c.detail_requests;
    EXPECT_EQ(Requests("zonedetailsave"), requests);
    EXPECT_EQ(Dump(), local);  // a save only reads

    // What the office keeps is what was saved.
    Exec("DELETE FROM JIBUN");
    // Called directly because btn_receive_jibunClick first shows a question, and that message
    // would fail the check for no messages in the next round.
    form().ReceiveJibunDB();
    EXPECT_EQ(FetchedCount("JIBUN", "PART = 'JUSO'"), 2);
    EXPECT_EQ(FetchedCount("JIBUN", "PART = 'JUA0001'"), c.details);
    if (c.details > 0) {
      // AddJibunDetails pads codes to four digits, so 450 is looked up as "0450". With 0 details
      // there is no last row to look up.
      const std::string last = std::to_string(c.details);
      EXPECT_EQ(Select("SELECT BIGO, RI, EXT1 FROM JIBUN WHERE PART = 'JUA0001' AND CODE = ?",
                       {c.details < 1000 ? "0" + last : last}),
                (Rows{{"단지 " + last, last + "-1", "1"}}));
    }
  }
}

TEST_F(SaveTest, RoadNameDetailsTravelInOneRequestAcrossTheSixFields) {
  Exec(
      "INSERT INTO ROAD (PART, CODE, BIGO, SIDO, GUGUN, DONG) VALUES "
      "('ROAD', 'A0001', '부산광역시 기장군 기장읍', '부산광역시', '기장군', '기장읍')");
  // The 1234 rows spread as 500, 500 and 234 over the first three fields. EXT2 carries the row's
  // own number, so a row that lands under another code shows up.
  Exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1234) "
      "INSERT INTO ROAD (PART, CODE, BIGO, DONG, RI, EXT2, EXT1) "
      "SELECT 'ROA0001', printf('%04d', i), '단지 ' || i, '기장읍', '차성로', i, '0' FROM n");
  form().btn_send_roadClick();
  EXPECT_TRUE(ui().messages.empty()) << ui().LastMessage().text;
  EXPECT_EQ(Requests("kelvanesave"), 1);

  Exec("DELETE FROM ROAD");
  form().ReceiveRoadDB();
  EXPECT_EQ(FetchedCount("ROAD", "PART = 'ROA0001'"), 1234);
  // 0500 and 0501 stand on either side of the first field's end, and 1234 is the last row.
  EXPECT_EQ(Select("SELECT BIGO, DONG, RI, EXT2 FROM ROAD WHERE CODE IN ('0500', '0501', '1234') "
                   "ORDER BY CODE"),
            (Rows{{"단지 500", "기장읍", "차성로", "500"},
                  {"단지 501", "기장읍", "차성로", "501"},
                  {"단지 1234", "기장읍", "차성로", "1234"}}));
}

// The last exchange is remembered (kelvane.ini, so it outlives the program)
// only when the whole base DB went or came.
TEST_F(SaveTest, TheLastExchangeIsRememberedOnlyWhenItWentThroughWhole) {
  AddJibunZones(1);
  AddJibunDetails(450);
  struct LastCase {
    const char* name;
    std::vector<std::string> faults;
    std::function<void()> exchange;
    const char* key;
    bool remembered;
  };
  // The failing case stands before the succeeding one for each key. The ini file lasts through the
  // whole test, so a failure tried after a success would find the key already filled.
  const std::vector<LastCase> cases = {
      {"refused save",
       {"--fault", "results-2:zonedetailsave"},
       [this] { form().btn_send_jibunClick(); },
       "LAST_SAVED",
       false},
      {"save", {}, [this] { form().btn_send_jibunClick(); }, "LAST_SAVED", true},
      {"unreadable fetch",
       {"--fault", "notjson:zoneaddresslist"},
       [this] { form().ReceiveJibunDB(); },
       "LAST_FETCHED",
       false},
      {"fetch", {}, [this] { form().ReceiveJibunDB(); }, "LAST_FETCHED", true},
  };
  const IniFile ini(settings().IniPath());
  for (const LastCase& c : cases) {
    SCOPED_TRACE(c.name);
    // With an empty list the office runs without the fault of the case before.
    RestartOffice(c.faults);
    c.exchange();
    EXPECT_EQ(!ini.Read("EXCHANGE", c.key, "").empty(), c.remembered);
  }
  EXPECT_NE(LastExchangeText(settings()).find("마지막 가져오기: 20"), std::string::npos);
}

// Once the zones were accepted, the head office holds part of the base DB:
// the operator is told so, and that saving again makes it whole.
constexpr const char* kPartArrived =
    "저장되지 않았습니다.\n본사에 일부 자료만 전달되었을 수 있습니다. 본사 자료를 맞추려면 다시 "
    "저장해 주십시오.";

// The loading panel follows what takes the time: while saving, the bytes
// that went out, with the share of the whole save; while fetching, the bytes
// of the reply, with their share of its length.
TEST_F(SaveTest, TheLoadingPanelShowsWhatWasSentAndWhatCameAndHowFar) {
  AddJibunZones(1);
  AddJibunDetails(2000);  // eleven requests, about 100 KB to send
  using Direction = LoadingProgress::Direction;
  struct ProgressCase {
    const char* name;
    std::function<void()> exchange;
    Direction direction;
    std::int64_t at_least_bytes;
  };
  // The order matters: the fetch receives the 2000 rows that the save delivered. Both floors are
  // 2000 * 20 = 40000 bytes, which counts only 20 bytes for a detail row.
  const std::vector<ProgressCase> cases = {
      {"save", [this] { form().btn_send_jibunClick(); }, Direction::Sending, 2000 * 20},
      {"fetch", [this] { form().ReceiveJibunDB(); }, Direction::Receiving, 2000 * 20},
  };
  for (const ProgressCase& c : cases) {
    SCOPED_TRACE(c.name);
    ui().loading_progress.clear();
    c.exchange();
    EXPECT_TRUE(ui().messages.empty()) << ui().LastMessage().text;
    const std::vector<LoadingProgress>& shown = ui().loading_progress;
    // An ASSERT, since back() below needs at least one entry.
    ASSERT_FALSE(shown.empty());
    for (std::size_t i = 0; i < shown.size(); ++i) {
      EXPECT_EQ(shown[i].direction, c.direction) << i;
      EXPECT_GE(shown[i].percent, 0) << i;
      // Neither figure may fall from one update to the next, though it may repeat.
      if (i > 0) {
        EXPECT_GE(shown[i].bytes, shown[i - 1].bytes) << i;
        EXPECT_GE(shown[i].percent, shown[i - 1].percent) << i;
      }
    }
    EXPECT_GE(shown.back().bytes, c.at_least_bytes);
    EXPECT_EQ(shown.back().percent, 100);
  }
}

// The default for told covers a save that fails before the zones are accepted; cases that fail
// later name kPartArrived instead.
struct StopCase {
  const char* fault;
  int zone_requests;
  int detail_requests;
  const char* told = "저장되지 않았습니다.";
};

TEST_F(SaveTest, TheSaveStopsAtTheFirstRequestThatFailsOrIsRefused) {
  AddJibunZones(1);
  AddJibunDetails(450);
  // The hang cases wait out this limit before the save gives up, so a larger value makes the test
  // that much slower.
  Timeouts().other_ms = 1500;
  // Each case: the fault, then how many requests of each kind reached the
  // office (-1: not counted).
  const std::vector<StopCase> cases = {
      {"results-1-records-0:zoneaddresssave", 1, 0},
      {"results-01:zoneaddresssave", 1, 0},
      {"html500:zoneaddresssave", 1, 0},
      {"notjson:zoneaddresssave", 1, 0},
      {"hang:zoneaddresssave", -1, 0},
      {"results-2:zonedetailsave", 1, 1, kPartArrived},
      {"truncated:zonedetailsave", 1, 1, kPartArrived},
      {"hang:zonedetailsave", 1, -1, kPartArrived},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.fault);
    RestartOffice({"--fault", c.fault});
    // Read after the restart, so the difference below holds this case's requests alone.
    const int zones_before = Requests("zoneaddresssave");
    const int details_before = Requests("zonedetailsave");
    ui().messages.clear();
    form().btn_send_jibunClick();
    ASSERT_FALSE(ui().messages.empty());
    EXPECT_EQ(ui().LastMessage().caption, "지번DB본사저장");
    EXPECT_EQ(ui().LastMessage().text, c.told);
    // A failed save must leave neither the panel nor a running exchange behind, for the next case
    // starts one on the same form.
    EXPECT_FALSE(ui().LoadingPanelVisible());
    EXPECT_FALSE(form().ExchangeRunning());
    // An unanswered request is logged by the office only once it gives up.
    if (c.zone_requests >= 0) {
      EXPECT_EQ(Requests("zoneaddresssave") - zones_before, c.zone_requests);
    }
    if (c.detail_requests >= 0) {
      EXPECT_EQ(Requests("zonedetailsave") - details_before, c.detail_requests);
    }
  }
}

// The road save is a single request, so a refusal has no accepted request before it and the
// operator gets the plain message, not kPartArrived.
TEST_F(SaveTest, ARefusedRoadNameSaveSaysSo) {
  Exec(
      "INSERT INTO ROAD (PART, CODE, BIGO, SIDO, GUGUN, DONG) VALUES "
      "('ROAD', 'A0001', 'b', 's', 'g', 'd')");
  RestartOffice({"--fault", "results-1-records-0:kelvanesave"});
  form().btn_send_roadClick();
  ASSERT_EQ(ui().messages.size(), 1u);
  EXPECT_EQ(ui().LastMessage().caption, "도로DB본사저장");
  EXPECT_EQ(ui().LastMessage().text, "저장되지 않았습니다.");
  EXPECT_FALSE(ui().LoadingPanelVisible());
}

}  // namespace
}  // namespace kelvane::test
