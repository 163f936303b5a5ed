// The base DB fetch against kelvane-office: a save followed by a fetch gives
// back what was saved; the results/records cases; replies that cannot be read
// as a whole leave every table exactly as it was.
#include <string>
#include <vector>

#include "exchange_fixture.h"
#include "net/envelope.h"
#include "net/web_post.h"
#include "support/loopback_peer.h"

namespace kelvane::test {
namespace {

class FetchTest : public ExchangeTest {
 protected:
  // Lot-number data with Korean text, blanks around values and a single quote.
  void AddLotNumberData() {
    Exec(
        "INSERT INTO JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG, RI) VALUES "
        "('JUSO', 'A0001', '  서울특별시 강남구 역삼동 ''본점'' ', '서울특별시', ' 강남구 ', "
        "'역삼동', ''), "
        "('JUSO', 'A0002', '경기도 양평군 양평읍 오빈리', '경기도', '양평군', '양평읍', '오빈리')");
    Exec(
        "INSERT INTO JIBUN (PART, CODE, BIGO, RI, EXT1) VALUES "
        "('JUA0001', '0001', ' 래미안 ', ' 123-4 ', '2'), "
        "('JUA0001', '0002', '아이파크', '55', ''), "
        "('JUA0002', '0003', '오빈 현대', '7', '1')");
    Exec(
        "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES ('JUSO', '1', '아파트'), "
        "('JUSO', '2', ' 오피스 텔 '), ('ROAD', '1', '상가')");
  }

  Rows LotNumberZones() {
    return Select(
        "SELECT CODE, BIGO, SIDO, GUGUN, DONG, RI, EXT1 FROM JIBUN WHERE PART = 'JUSO' "
        "ORDER BY CODE");
  }
  Rows LotNumberDetails() {
    return Select(
        "SELECT PART, CODE, BIGO, RI, EXT1 FROM JIBUN WHERE PART <> 'JUSO' ORDER BY PART, CODE");
  }
  Rows Groups(const std::string& part) {
    return Select("SELECT CODE, NAME FROM \"GROUP\" WHERE PART = ? ORDER BY CODE", {part});
  }

  // Saves the local lot-number data at the office, then puts other local
  // data in its place, so that a fetch has something to replace.
  void SaveAndChangeLocally() {
    AddLotNumberData();
    form().btn_send_jibunClick();
    ASSERT_TRUE(ui().messages.empty()) << ui().LastMessage().text;
    Exec("DELETE FROM JIBUN");
    Exec("DELETE FROM \"GROUP\" WHERE PART = 'JUSO'");
    Exec(
        "INSERT INTO JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG) VALUES "
        "('JUSO', 'A0099', '로컬 구역', '서울특별시', '종로구', '청운동')");
    Exec("INSERT INTO JIBUN (PART, CODE, BIGO, RI) VALUES ('JUA0099', '0001', '로컬', '1')");
    Exec("INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES ('JUSO', '7', '로컬그룹')");
  }

  const Rows kFetchedZones = {
      {"A0001", "서울특별시 강남구 역삼동 '본점'", "서울특별시", "강남구", "역삼동", "", "<null>"},
      {"A0002", "경기도 양평군 양평읍 오빈리", "경기도", "양평군", "양평읍", "오빈리", "<null>"}};
  // An empty group code travels as "0"; the rest comes back trimmed.
  const Rows kFetchedDetails = {{"JUA0001", "0001", "래미안", "123-4", "2"},
                                {"JUA0001", "0002", "아이파크", "55", "0"},
                                {"JUA0002", "0003", "오빈 현대", "7", "1"}};
  const Rows kFetchedGroups = {{"1", "아파트"}, {"2", "오피스 텔"}};
};

TEST_F(FetchTest, SaveThenFetchGivesBackTheLotNumberData) {
  SaveAndChangeLocally();
  form().grd_jibun_detail.SetCell(1, jibun_detail_col::kDetailAddress, "shown before");

  form().btn_receive_jibunClick();

  ASSERT_EQ(ui().messages.size(), 1u);  // the question only
  EXPECT_EQ(ui().messages[0].kind, MsgKind::Question);
  EXPECT_EQ(ui().messages[0].caption, "지번DB가져오기");
  // It says what on this PC goes, and keeps it on Enter (a destructive question).
  EXPECT_EQ(ui().messages[0].text,
            "예를 클릭하면 현재 등록된 자료가 서버자료로 대체 됩니다.\n"
        "이 PC의 구역 1건, 상세주소 1건, 그룹 1건이 지워지고 서버 자료로 바뀝니다.");
  EXPECT_EQ(ui().destructive_texts.size(), 1u);
  EXPECT_EQ(LotNumberZones(), kFetchedZones);
  EXPECT_EQ(LotNumberDetails(), kFetchedDetails);
  EXPECT_EQ(Groups("JUSO"), kFetchedGroups);
  EXPECT_EQ(Groups("ROAD"), (Rows{{"1", "상가"}}));  // the other system's groups stay

  // The grids show the new rows; the details wait for a zone to be picked.
  // The zone grid is in the order of the place names.
  EXPECT_EQ(GridRows(form().grd_jibun_master, {jibun_master_col::kCode}),
            (Rows{{"A0002"}, {"A0001"}}));
  EXPECT_EQ(GridRows(form().grd_group1, {group_col::kName, group_col::kCode}),
            (Rows{{"아파트", "1"}, {"오피스 텔", "2"}}));
  EXPECT_TRUE(IsEmptied(form().grd_jibun_detail));

  // On disk before the operation returned.
  EXPECT_EQ(SelectFromFile("JIBUN.bin", "SELECT count(*) FROM JIBUN"), (Rows{{"5"}}));
  EXPECT_EQ(SelectFromFile("GROUP.bin", "SELECT count(*) FROM \"GROUP\" WHERE PART = 'JUSO'"),
            (Rows{{"2"}}));

  // The loading panel came and went and counted the reply's bytes.
  EXPECT_FALSE(ui().LoadingPanelVisible());
  EXPECT_FALSE(form().pnl_loading_visible);
  ASSERT_FALSE(ui().loading_bytes.empty());
  EXPECT_FALSE(form().WebPost_Server().OnProgress);
  EXPECT_FALSE(form().ExchangeRunning());
  EXPECT_EQ(Requests("zoneaddresslist"), 1);
  // The reply was let go once read; the count was the whole of it, as the
  // office sends it again to a client of its own.
  EXPECT_TRUE(form().WebPost_Server().ReplyText.empty());
  TWebPost again;
  PrepareRequest(again, settings(), "zoneaddresslist", {{"param4", form().UserId}});
  ASSERT_TRUE(again.Post());
  EXPECT_EQ(ui().loading_bytes.back(), static_cast<std::int64_t>(again.ReplyText.size()));
}

TEST_F(FetchTest, SaveThenFetchGivesBackTheRoadNameData) {
  Exec(
      "INSERT INTO ROAD (PART, CODE, BIGO, SIDO, GUGUN, DONG) VALUES "
      "('ROAD', 'A0001', ' 부산광역시 기장군 기장읍 ', '부산광역시', '기장군', '기장읍')");
  Exec(
      "INSERT INTO ROAD (PART, CODE, BIGO, DONG, RI, EXT1, EXT2) VALUES "
      "('ROA0001', '0001', '기장 현대', '기장읍', '차성로', '1', '12'), "
      "('ROA0001', '0002', ' 해운대 ''자이'' ', ' 해운대로 ', '', '', '')");
  Exec(
      "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES ('ROAD', '1', '상가'), "
      "('JUSO', '1', '아파트')");
  form().btn_send_roadClick();
  ASSERT_TRUE(ui().messages.empty()) << ui().LastMessage().text;
  Exec("DELETE FROM ROAD");
  Exec("DELETE FROM \"GROUP\" WHERE PART = 'ROAD'");

  form().btn_receive_roadClick();

  EXPECT_EQ(ui().LastMessage().caption, "도로DB가져오기");
  EXPECT_EQ(
      Select("SELECT CODE, BIGO, SIDO, GUGUN, DONG, RI FROM ROAD WHERE PART = 'ROAD'"),
      (Rows{{"A0001", "부산광역시 기장군 기장읍", "부산광역시", "기장군", "기장읍", "<null>"}}));
  // Scrubbing takes the quote out of a detail name; a detail without a
  // township keeps its road name in DONG.
  EXPECT_EQ(Select("SELECT PART, CODE, BIGO, DONG, RI, EXT1, EXT2 FROM ROAD WHERE PART <> 'ROAD' "
                   "ORDER BY CODE"),
            (Rows{{"ROA0001", "0001", "기장 현대", "기장읍", "차성로", "1", "12"},
                  {"ROA0001", "0002", "해운대 자이", "해운대로", "", "0", "0"}}));
  EXPECT_EQ(Groups("ROAD"), (Rows{{"1", "상가"}}));
  EXPECT_EQ(Groups("JUSO"), (Rows{{"1", "아파트"}}));
  EXPECT_EQ(GridRows(form().grd_road_master, {road_master_col::kCode, road_master_col::kDong}),
            (Rows{{"A0001", "기장읍"}}));
  EXPECT_EQ(GridRows(form().grd_group2, {group_col::kName}), (Rows{{"상가"}}));
  EXPECT_EQ(SelectFromFile("ROAD.bin", "SELECT count(*) FROM ROAD"), (Rows{{"3"}}));
}

TEST_F(FetchTest, NothingHappensWithoutAnAccountOrWhenTheQuestionIsCancelled) {
  AddLotNumberData();
  const Rows before = Dump();
  form().UserId = "  ";
  form().btn_receive_jibunClick();
  EXPECT_TRUE(ui().messages.empty());

  form().UserId = "demo";
  ui().answers.push_back(MsgButton::Cancel);
  form().btn_receive_jibunClick();
  EXPECT_EQ(ui().messages.size(), 1u);
  EXPECT_EQ(Requests("zoneaddresslist"), 0);
  EXPECT_EQ(Dump(), before);
}

struct CountCase {
  const char* fault;
  bool message;
  bool replaced;
};

TEST_F(FetchTest, ResultsAndRecordsDecideWhetherTheDataIsReplaced) {
  SaveAndChangeLocally();
  const Rows local = Dump();
  const std::vector<CountCase> cases = {
      {"results-1-records-0", true, false},   {"results-0", true, false},
      {"results--1-records-0", false, false}, {"results-2-records-0", false, false},
      {"results-2-records-3", false, true},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.fault);
    RestartOffice({"--fault", std::string(c.fault) + ":zoneaddresslist"});
    ui().messages.clear();
    ui().answers.clear();
    form().ReceiveJibunDB();
    if (c.message) {
      ASSERT_EQ(ui().messages.size(), 1u);
      EXPECT_EQ(ui().LastMessage().caption, "지번DB가져오기");
      EXPECT_EQ(ui().LastMessage().kind, MsgKind::Information);
      EXPECT_EQ(ui().LastMessage().text, "서버에 등록된 자료가 없습니다.");
    } else {
      EXPECT_TRUE(ui().messages.empty());
    }
    if (c.replaced) {
      EXPECT_EQ(LotNumberZones(), kFetchedZones);
      EXPECT_EQ(LotNumberDetails(), kFetchedDetails);
    } else {
      EXPECT_EQ(Dump(), local);
      EXPECT_EQ(GridRows(form().grd_jibun_master, {jibun_master_col::kCode}), (Rows{{"A0099"}}));
    }
  }
}

TEST_F(FetchTest, ADetailCountOf0TakesNoDetailAndTheOldDetailsAreGoneAllTheSame) {
  AddLotNumberData();
  ASSERT_EQ(LotNumberDetails().size(), 3u);
  // A head office whose reply lists details but counts none.
  LoopbackPeer office_copy(
      LoopbackPeer::Mode::kReply,
      R"({"results":"1","records":"1","rows":[{"code":"A0005","addr":"부산광역시 기장군 기장읍",)"
      R"("sido":"부산광역시","gugun":"기장군","dong":"기장읍","ri":""}],"records_detail":"0",)"
      R"("rows_detail":[{"code":"JUA0005","dcode":"0001","daddr":"기장 현대","dbunji":"1","gno":"3"},)"
      R"({"code":"JUA0001","dcode":"0009","daddr":"남은 단지","dbunji":"2","gno":""}],)"
      R"("records_group":"1","rows_group":[{"gno":"3","gname":"상가"}]})");
  Settings pointed = settings();
  pointed.head_http = office_copy.Url();
  Tmainf fetcher(dm(), ui(), pointed);
  fetcher.UserId = "demo";

  fetcher.ReceiveJibunDB();

  EXPECT_EQ(LotNumberZones(), (Rows{{"A0005", "부산광역시 기장군 기장읍", "부산광역시", "기장군",
                                     "기장읍", "", "<null>"}}));
  // Neither the reply's details nor the old ones.
  EXPECT_EQ(LotNumberDetails(), Rows{});
  EXPECT_EQ(Groups("JUSO"), (Rows{{"3", "상가"}}));
  EXPECT_EQ(Groups("ROAD"), (Rows{{"1", "상가"}}));
  EXPECT_EQ(SelectFromFile("JIBUN.bin", "SELECT count(*) FROM JIBUN"), (Rows{{"1"}}));
  EXPECT_TRUE(ui().messages.empty());
  ASSERT_EQ(office_copy.Requests().size(), 1u);
  EXPECT_EQ(office_copy.Requests()[0].line, "POST /appdata/kelvane/kelvaneload.asp HTTP/1.1");
}

TEST_F(FetchTest, AllZonesOfTheListAreTakenWhateverRecordsSays) {
  for (int i = 1; i <= 7; ++i) {
    Exec(
        "INSERT INTO JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG) VALUES "
        "('JUSO', ?, '구역', '서울특별시', '종로구', '청운동')",
        {"A000" + std::to_string(i)});
  }
  form().btn_send_jibunClick();
  ASSERT_TRUE(ui().messages.empty());
  Exec("DELETE FROM JIBUN");
  RestartOffice({"--fault", "records-5:zoneaddresslist"});
  form().ReceiveJibunDB();
  EXPECT_EQ(Select("SELECT count(*) FROM JIBUN WHERE PART = 'JUSO'"), (Rows{{"7"}}));
  EXPECT_EQ(form().grd_jibun_master.DataRowCount(), 7);
}

TEST_F(FetchTest, AReplyThatCannotBeReadLeavesEveryTableAsItWas) {
  SaveAndChangeLocally();
  Exec("INSERT INTO ROAD (PART, CODE, BIGO) VALUES ('ROAD', 'A0001', '도로 구역')");
  const Rows local = Dump();
  ASSERT_GT(local.size(), 3u);
  Timeouts().fetch_ms = 1500;
  for (const char* fault : {"notjson", "truncated", "html500", "cut", "hang", "rows-empty"}) {
    SCOPED_TRACE(fault);
    RestartOffice({"--fault", std::string(fault) + ":zoneaddresslist"});
    ui().messages.clear();
    form().grd_jibun_detail.SetCell(1, jibun_detail_col::kDetailAddress, "shown before");
    form().ReceiveJibunDB();
    if (std::string(fault) == "rows-empty") {
      // A reply that can be read but lists nothing replaces the data with nothing.
      EXPECT_EQ(Select("SELECT count(*) FROM JIBUN"), (Rows{{"0"}}));
      continue;
    }
    EXPECT_EQ(Dump(), local);
    // The operator hears of it once: a transfer that failed from the client's
    // error box, a reply that cannot be used from the fetch's own message.
    ASSERT_EQ(ui().messages.size(), 1u);
    const ShownMessage& told = ui().messages[0];
    if (told.kind != MsgKind::Error) {
      EXPECT_EQ(told.kind, MsgKind::Warning);
      EXPECT_EQ(told.caption, "지번DB가져오기");
      EXPECT_EQ(told.text, "서버 자료를 가져오지 못했습니다. 현재 PC의 자료는 그대로 유지됩니다.");
    }
    EXPECT_EQ(GridRows(form().grd_jibun_master, {jibun_master_col::kCode}), (Rows{{"A0099"}}));
    EXPECT_EQ(GridRows(form().grd_group1, {group_col::kName}), (Rows{{"로컬그룹"}}));
    EXPECT_TRUE(IsEmptied(form().grd_jibun_detail));
    EXPECT_FALSE(ui().LoadingPanelVisible());
    EXPECT_FALSE(form().ExchangeRunning());
  }
}

TEST_F(FetchTest, AServerThatIsGoneLeavesTheTablesAndShowsTheClientsError) {
  AddLotNumberData();
  const Rows local = Dump();
  office().Stop();
  form().ReceiveJibunDB();
  EXPECT_EQ(Dump(), local);
  ASSERT_EQ(ui().messages.size(), 1u);
  EXPECT_EQ(ui().LastMessage().kind, MsgKind::Error);
  EXPECT_EQ(form().grd_jibun_master.DataRowCount(), 2);
}

TEST_F(FetchTest, RowsTheTableRefusesAreSkippedAndLogged) {
  // A head-office copy with a zone code twice and a name too long for BIGO.
  const std::string long_name(81, 'L');
  const FormFields zone_save = {
      {"key1", "zoneaddresssave"},
      {"key2", OfficeProcess::Key2()},
      {"param1", "demo"},
      {"param6", "켈베인 데모점"},
      {"param7", "127.0.0.1"},
      {"param8",
       "A0001|첫째|서울특별시|강남구|역삼동|x||A0001|둘째|서울특별시|강남구|삼성동|x||"
       "A0002|" +
           long_name + "|서울특별시|강남구|대치동|x||A0003|셋째|서울특별시|x|x|x||"},
      {"param10", "1|아파트||"}};
  ASSERT_EQ(office().Post(OfficeListener::kHttp, office_path::kEdit2, zone_save).status, 200);
  const FormFields last = {{"key1", "zonedetailsave"}, {"key2", OfficeProcess::Key2()},
                           {"param1", "demo"},         {"param6", "켈베인 데모점"},
                           {"param7", "127.0.0.1"},    {"param9", "JUA0003|0001|래미안|1|1||"}};
  ASSERT_EQ(office().Post(OfficeListener::kHttp, office_path::kEdit2, last).status, 200);

  form().ReceiveJibunDB();

  EXPECT_EQ(Select("SELECT CODE, BIGO FROM JIBUN WHERE PART = 'JUSO' ORDER BY CODE"),
            (Rows{{"A0001", "첫째"}, {"A0003", "셋째"}}));
  EXPECT_EQ(Select("SELECT count(*) FROM JIBUN WHERE PART = 'JUA0003'"), (Rows{{"1"}}));
  const std::string log = Log();
  EXPECT_NE(log.find("InsertJibunM:INSERT INTO JIBUN"), std::string::npos) << log;
  EXPECT_NE(log.find("'둘째'"), std::string::npos) << log;
  EXPECT_NE(log.find(long_name), std::string::npos) << log;
}

}  // namespace
}  // namespace kelvane::test
