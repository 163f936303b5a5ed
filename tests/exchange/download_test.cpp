// A zone's address list downloaded from the address-database server (the
// office's catalogue of real complexes) the first time the zone is shown.
#include <string>
#include <vector>

#include "common/text.h"
#include "exchange/download_rows.h"
#include "exchange_fixture.h"
#include "net/reply.h"
#include "net/transport_test_util.h"
#include "support/loopback_peer.h"
#include "zones/codes.h"

namespace kelvane::test {
namespace {

// Clicks zones in the main window against a running office and compares the server's list, the
// table rows and the grid cells. Network tests insert a 'JUSO' or 'ROAD' zone row, load the master
// grid, click, then read the details stored under a PART built from the zone code: A0001 gives
// JUA0001 or ROA0001. The zone must be in the table before the grid is loaded, since a click needs
// its grid row. Four tests skip the network and hand a DownloadedList to the insert and show
// functions, where the flags returned by the insert tell the grid which rows were stored.
class DownloadTest : public ExchangeTest {
 protected:
  // BIGO joins only the first three parts, so a village given as `ri` goes into RI and does not
  // appear in the zone's display text.
  void AddJibunZone(const std::string& code, const std::string& sido, const std::string& gugun,
                    const std::string& dong, const std::string& ri = "") {
    Exec(
        "INSERT INTO JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG, RI) "
        "VALUES ('JUSO', ?, ?, ?, ?, ?, ?)",
        {code, sido + " " + gugun + " " + dong, sido, gugun, dong, ri});
  }
  // Takes no village: RI is left out of the column list, so the row gets whatever the column holds
  // by default.
  void AddRoadZone(const std::string& code, const std::string& sido, const std::string& gugun,
                   const std::string& dong) {
    Exec("INSERT INTO ROAD (PART, CODE, BIGO, SIDO, GUGUN, DONG) VALUES ('ROAD', ?, ?, ?, ?, ?)",
         {code, sido + " " + gugun + " " + dong, sido, gugun, dong});
  }

  // What the server lists for a zone, asked directly.
  Rows ServerList(const std::string& mode, const std::vector<std::string>& place,
                  const std::vector<std::string>& fields) {
    // `place` must hold at least three parts, which are read here without a check. The id is
    // written in lower case, the form in which the window sends it too.
    FormFields request = {{"key1", "addresslist"}, {"key2", OfficeProcess::Key2()},
                          {"param1", "demo"},      {"param2", mode},
                          {"param3", place[0]},    {"param4", place[1]},
                          {"param5", place[2]}};
    // Lot-number requests carry param6 even when there is no village. A `place` of three parts
    // sends it empty, which lists the whole town; a fourth part narrows the list to that village.
    if (mode == "jibun") request.push_back({"param6", place.size() > 3 ? place[3] : ""});
    const HttpReply reply = office().Post(OfficeListener::kHttp, office_path::kAddressDb, request);
    const Reply parsed = Reply::Parse(reply.body);
    Rows rows;
    const ReplyRows list = parsed.Rows("rows");
    for (std::size_t i = 0; i < list.size(); ++i) {
      std::vector<std::string> row;
      // Trimmed because callers compare these texts for equality with stored rows and grid cells,
      // where a stray blank would count as a difference.
      for (const std::string& field : fields) row.push_back(Trim(list[i].Text(field)));
      rows.push_back(std::move(row));
    }
    return rows;
  }

  // Finds the row by zone code, so tests need not know the grid's order, and returns the row
  // clicked. An unknown code records a failure and returns -1, but does not end the calling test.
  int ClickJibunZone(const std::string& code) {
    const Grid& zones = form().grd_jibun_master;
    for (int row = zones.FirstDataRow(); row < zones.DataRowsEnd(); ++row) {
      if (zones.Cell(row, jibun_master_col::kCode) == code) {
        form().grd_jibun_masterClickCell(row, 1);
        return row;
      }
    }
    ADD_FAILURE() << "no zone " << code;
    return -1;
  }
};

TEST_F(DownloadTest, AZoneWithoutDetailsGetsTheServersListNumberedFrom0001) {
  AddJibunZone("A0001", "서울특별시", "강남구", "역삼동");
  form().LoadJibunMaster();
  const Rows listed = ServerList("jibun", {"서울특별시", "강남구", "역삼동"}, {"apt", "bunji"});
  // Three rows are the least the test can use, because expected_table[2] is read below; the
  // assertion ends the test before that read could run past the end.
  ASSERT_GE(listed.size(), 3u);
  // ServerList has itself sent an addresslist request that the office logged, so the counts below
  // are taken relative to this one.
  const int asked = Requests("addresslist");

  ClickJibunZone("A0001");

  Rows expected_table;
  Rows expected_grid;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const std::string code = DetailCode(static_cast<std::int64_t>(i) + 1);
    // A new detail belongs to no group. The table holds NULL in EXT1, while the grid shows the
    // same state as group code 0 with an empty name.
    expected_table.push_back({"JUA0001", code, listed[i][0], listed[i][1], "<null>"});
    expected_grid.push_back({"0", "", listed[i][0], listed[i][1], "JUA0001", code});
  }
  // The expected codes come from DetailCode, so this literal checks the numbering on its own:
  // index 2 is number 3, padded to four digits.
  EXPECT_EQ(expected_table[2][1], "0003");
  EXPECT_EQ(Select("SELECT PART, CODE, BIGO, RI, EXT1 FROM JIBUN WHERE PART = 'JUA0001' "
                   "ORDER BY CODE"),
            expected_table);
  using namespace jibun_detail_col;
  const Grid& grid = form().grd_jibun_detail;
  EXPECT_EQ(GridRows(grid, {kGroupCode, kGroupName, kDetailAddress, kLotNumber, kPart, kCode}),
            expected_grid);
  for (int row = grid.FirstDataRow(); row < grid.DataRowsEnd(); ++row) {
    // A complete list gives its rows a check box that starts unticked. CheckState::None, which a
    // list cut short leaves, would fail here.
    EXPECT_EQ(grid.Check(row), CheckState::Unticked) << row;
  }
  EXPECT_TRUE(ui().messages.empty());
  EXPECT_EQ(Requests("addresslist"), asked + 1);
  EXPECT_FALSE(ui().LoadingPanelVisible());
  EXPECT_FALSE(ui().loading_bytes.empty());
  // The progress callback has to be gone once the download ends; left in place, the next transfer
  // through the same WebPost1 would report to it.
  EXPECT_FALSE(form().WebPost1().OnProgress);
  // Reads the table file rather than the window's open store, so the count shows that the rows
  // reached the file and are not just visible inside the session.
  EXPECT_EQ(SelectFromFile("JIBUN.bin", "SELECT count(*) FROM JIBUN WHERE PART = 'JUA0001'"),
            (Rows{{std::to_string(listed.size())}}));

  // Shown again from the table, without a request.
  ClickJibunZone("A0001");
  EXPECT_EQ(Requests("addresslist"), asked + 1);
  EXPECT_EQ(grid.DataRowCount(), static_cast<int>(listed.size()));
}

TEST_F(DownloadTest, AVillageZoneGetsTheVillagesListOnly) {
  // A town with complexes in several villages: the zone of one village.
  const std::vector<std::string> town = {"충청북도", "증평군", "증평읍"};
  AddJibunZone("A0001", town[0], town[1], town[2], "장동리");
  // The window signs in as DEMO while ServerList asks as demo, so the stored rows can match only
  // if the case of the id does not change the answer.
  form().UserId = "DEMO";
  form().LoadJibunMaster();
  const Rows village = ServerList("jibun", {town[0], town[1], town[2], "장동리"}, {"apt", "bunji"});
  const Rows whole_town = ServerList("jibun", town, {"apt", "bunji"});
  ASSERT_FALSE(village.empty());
  // The town has to list more than the village does. With equal lists, a request that dropped the
  // village would still pass the comparison below.
  ASSERT_GT(whole_town.size(), village.size());

  ClickJibunZone("A0001");

  Rows expected;
  for (const auto& row : village) expected.push_back({row[0], row[1]});
  EXPECT_EQ(Select("SELECT BIGO, RI FROM JIBUN WHERE PART = 'JUA0001' ORDER BY CODE"), expected);
  EXPECT_TRUE(ui().messages.empty());
}

TEST_F(DownloadTest, TheRequestCarriesTheIdInLowerCaseAndTheZonesVillage) {
  // An address-database server that records what it is asked and lists one
  // complex.
  LoopbackPeer server(
      LoopbackPeer::Mode::kReply,
      R"({"results":"1","records":"1","rows":[{"apt":"증평 장동 아파트","bunji":"12-3"}]})");
  // The blanks around the village are stored with the zone, and the request below is expected to
  // carry it without them.
  AddJibunZone("A0001", "충청북도", "증평군", "증평읍", " 장동리 ");
  // The same code can be used in both tables: the details go to JUA0001 in JIBUN and ROA0001 in
  // ROAD, so neither zone finds the other's rows.
  AddRoadZone("A0001", "충청북도", "증평군", "증평읍");
  form().UserId = "DeMo";
  // Set before the clicks, so that both requests go to the recording server instead of the office
  // the fixture started.
  form().DbServer = server.HostPort();
  form().LoadJibunMaster();
  form().LoadRoadMaster();

  ClickJibunZone("A0001");
  form().grd_road_masterClickCell(1, 1);

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].line, "POST /app.toran.kr/app.load.php HTTP/1.1");
  // The decoded fields are compared as a sequence, so a changed order, an extra field or a missing
  // one fails as well as a wrong value.
  EXPECT_EQ(DecodeForm(requests[0].body), (FormFields{{"key1", "addresslist"},
                                                      {"key2", OfficeProcess::Key2()},
                                                      {"param1", "demo"},
                                                      {"param2", "jibun"},
                                                      {"param3", "충청북도"},
                                                      {"param4", "증평군"},
                                                      {"param5", "증평읍"},
                                                      {"param6", "장동리"}}));
  // The road-name request sends no village.
  EXPECT_EQ(DecodeForm(requests[1].body), (FormFields{{"key1", "addresslist"},
                                                      {"key2", OfficeProcess::Key2()},
                                                      {"param1", "demo"},
                                                      {"param2", "road"},
                                                      {"param3", "충청북도"},
                                                      {"param4", "증평군"},
                                                      {"param5", "증평읍"}}));
  EXPECT_EQ(Select("SELECT PART, CODE, BIGO, RI FROM JIBUN WHERE PART = 'JUA0001'"),
            (Rows{{"JUA0001", "0001", "증평 장동 아파트", "12-3"}}));
  // The sign-in value itself is left as it was.
  EXPECT_EQ(form().UserId, "DeMo");
}

TEST_F(DownloadTest, RoadNameZoneGetsItsListWithRoadNamesAndTownships) {
  AddRoadZone("A0001", "서울특별시", "강남구", "역삼동");
  form().LoadRoadMaster();
  const Rows listed =
      ServerList("road", {"서울특별시", "강남구", "역삼동"}, {"ri", "dong", "bunji", "apt"});
  // With an empty list the expected and actual rows would both be empty, and the comparisons below
  // would prove nothing.
  ASSERT_FALSE(listed.empty());

  form().grd_road_masterClickCell(1, 1);

  Rows expected_table;
  Rows expected_grid;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    // The indexes follow the field order asked for above: 0 is the road name, 1 the township, 2
    // the building number and 3 the complex.
    const auto& l = listed[i];
    const std::string code = DetailCode(static_cast<std::int64_t>(i) + 1);
    expected_table.push_back({"ROA0001", code, l[3], l[1], l[0], l[2], "<null>"});
    // Without a road name the grid shows the township in the road-name column and leaves the
    // township column empty. The table row above keeps both values in their own columns.
    expected_grid.push_back({"0", "", l[0].empty() ? l[1] : l[0], l[0].empty() ? "" : l[1], l[2],
                             l[3], "ROA0001", code});
  }
  EXPECT_EQ(Select("SELECT PART, CODE, BIGO, DONG, RI, EXT2, EXT1 FROM ROAD WHERE PART = "
                   "'ROA0001' ORDER BY CODE"),
            expected_table);
  using namespace road_detail_col;
  EXPECT_EQ(GridRows(form().grd_road_detail, {kGroupCode, kGroupName, kRoadName, kTownship,
                                              kBuildingNumber, kDetailAddress, kPart, kCode}),
            expected_grid);
  EXPECT_TRUE(ui().messages.empty());
}

TEST_F(DownloadTest, RoadNameCellsTakeTheTownWhenThereIsNoRoadName) {
  DownloadedList list;
  // The values of a row are complex, number, road name and township. The first row has no road
  // name, and the last is wholly empty but still takes number 0003.
  list.rows = {{"현대", "12", "", "기장읍"}, {"자이", "7", "차성로", "기장읍"}, {"", "", "", ""}};
  list.listed = 3;
  const StoredRows stored = InsertDownloadedRoadRows(dm(), "ROA0001", list);
  ShowDownloadedRoadRows(form().grd_road_detail, "ROA0001", list, stored);
  using namespace road_detail_col;
  EXPECT_EQ(GridRows(form().grd_road_detail,
                     {kRoadName, kTownship, kBuildingNumber, kDetailAddress, kGroupCode, kCode}),
            (Rows{{"기장읍", "", "12", "현대", "0", "0001"},
                  {"차성로", "기장읍", "7", "자이", "0", "0002"},
                  {"", "", "", "", "0", "0003"}}));
  // The move of the town into the road-name column is for display only: the first row still has
  // 기장읍 in DONG and an empty RI.
  EXPECT_EQ(Select("SELECT CODE, DONG, RI, EXT2, BIGO FROM ROAD ORDER BY CODE"),
            (Rows{{"0001", "기장읍", "", "12", "현대"},
                  {"0002", "기장읍", "차성로", "7", "자이"},
                  {"0003", "", "", "", ""}}));
}

TEST_F(DownloadTest, TheTenThousandthAddressIsNumbered10000) {
  DownloadedList list;
  // Names count from 0 and codes from 1, so 단지9999 is the row that must get code 10000.
  for (int i = 0; i < 10000; ++i) list.rows.push_back({"단지" + std::to_string(i), "1", "", ""});
  list.listed = list.rows.size();
  {
    // As the download does: one commit for the zone's rows.
    TDMF::Transaction transaction(dm());
    const StoredRows stored = InsertDownloadedJibunRows(dm(), "JUA0001", list);
    ShowDownloadedJibunRows(form().grd_jibun_detail, "JUA0001", list, stored);
    ASSERT_TRUE(transaction.Commit());
  }
  const Grid& grid = form().grd_jibun_detail;
  ASSERT_EQ(grid.DataRowCount(), 10000);
  EXPECT_EQ(grid.Cell(9, jibun_detail_col::kCode), "0009");
  // The last four-digit code. The next one grows to five digits instead of wrapping or being cut,
  // so a code's width is not fixed.
  EXPECT_EQ(grid.Cell(9999, jibun_detail_col::kCode), "9999");
  EXPECT_EQ(grid.Cell(10000, jibun_detail_col::kCode), "10000");
  EXPECT_EQ(Select("SELECT BIGO FROM JIBUN WHERE CODE = '10000'"), (Rows{{"단지9999"}}));
}

// A row the table refuses (here a name longer than its field) is not shown:
// a group given to it on screen would change nothing in the table.
TEST_F(DownloadTest, ARowTheTableRefusesIsNotShown) {
  DownloadedList list;
  list.rows = {{"래미안", "1", "", ""}, {std::string(81, 'x'), "2", "", ""}, {"자이", "3", "", ""}};
  list.listed = 3;
  const StoredRows stored = InsertDownloadedJibunRows(dm(), "JUA0001", list);
  // One flag for each list row, in list order. The show function needs them to leave out the
  // second row without shifting the others.
  EXPECT_EQ(stored, (StoredRows{true, false, true}));
  ShowDownloadedJibunRows(form().grd_jibun_detail, "JUA0001", list, stored);
  using namespace jibun_detail_col;
  // The refused row's number is not given to the next one: 자이 keeps 0003, so the codes on screen
  // match those in the table despite the gap.
  EXPECT_EQ(GridRows(form().grd_jibun_detail, {kDetailAddress, kLotNumber, kCode}),
            (Rows{{"래미안", "1", "0001"}, {"자이", "3", "0003"}}));
  EXPECT_EQ(Select("SELECT CODE, BIGO FROM JIBUN ORDER BY CODE"),
            (Rows{{"0001", "래미안"}, {"0003", "자이"}}));
}

TEST_F(DownloadTest, AListCutShortKeepsTheRowsBeforeItWithoutCheckBoxes) {
  DownloadedList list;
  list.rows = {{"래미안", "1", "", ""}};
  // The server announced two rows, but only one could be read before the list broke off.
  list.listed = 2;
  list.cut_short = true;
  const StoredRows stored = InsertDownloadedJibunRows(dm(), "JUA0001", list);
  ShowDownloadedJibunRows(form().grd_jibun_detail, "JUA0001", list, stored);
  const Grid& grid = form().grd_jibun_detail;
  // The grid is sized by the announced count, so it has two rows although one was read. Only that
  // one is in the table, as the last check shows.
  EXPECT_EQ(grid.DataRowCount(), 2);
  EXPECT_EQ(grid.Cell(1, jibun_detail_col::kDetailAddress), "래미안");
  EXPECT_EQ(grid.Check(1), CheckState::None);
  EXPECT_EQ(Select("SELECT count(*) FROM JIBUN"), (Rows{{"1"}}));
}

TEST_F(DownloadTest, ARefusedOrUnreadableListInsertsNothingAndIsAskedAgain) {
  for (const char* fault :
       {"results-1-records-0", "results-2", "notjson", "html500", "truncated", "rows-empty"}) {
    SCOPED_TRACE(fault);
    // Restarting also builds a new window, so the master grid has to be loaded again below before
    // a zone can be clicked.
    RestartOffice({"--fault", std::string(fault) + ":addresslist"});
    // The office's log runs on across restarts.
    const int asked = Requests("addresslist");
    AddJibunZone("A0001", "서울특별시", "강남구", "역삼동");
    form().LoadJibunMaster();
    ClickJibunZone("A0001");
    // The failed first click stored no details, so the zone still counts as not downloaded and
    // this click asks again; hence two requests for each fault.
    ClickJibunZone("A0001");
    EXPECT_EQ(Select("SELECT count(*) FROM JIBUN WHERE PART <> 'JUSO'"), (Rows{{"0"}}));
    EXPECT_TRUE(ui().messages.empty());
    EXPECT_EQ(Requests("addresslist") - asked, 2);
    EXPECT_FALSE(ui().LoadingPanelVisible());
    // The faults share one store. Without this, the next round would add a second A0001 zone
    // beside the first.
    Exec("DELETE FROM JIBUN");
  }
}

TEST_F(DownloadTest, AZoneWithLocalDetailsSendsNoRequest) {
  AddJibunZone("A0001", "서울특별시", "강남구", "역삼동");
  // One detail under the zone's PART is enough for the click to use the table; the server's longer
  // list is not merged into it.
  Exec("INSERT INTO JIBUN (PART, CODE, BIGO, RI) VALUES ('JUA0001', '0001', '내 단지', '1')");
  form().LoadJibunMaster();
  ClickJibunZone("A0001");
  EXPECT_EQ(Requests("addresslist"), 0);
  EXPECT_EQ(GridRows(form().grd_jibun_detail, {jibun_detail_col::kDetailAddress}),
            (Rows{{"내 단지"}}));
}

TEST_F(DownloadTest, AClickDuringADownloadStartsNothing) {
  AddJibunZone("A0001", "서울특별시", "강남구", "역삼동");
  AddJibunZone("A0002", "서울특별시", "송파구", "잠실동");
  form().LoadJibunMaster();
  int second_row = -1;
  for (int row = 1; row <= 2; ++row) {
    if (form().grd_jibun_master.Cell(row, jibun_master_col::kCode) == "A0002") second_row = row;
  }
  ASSERT_GT(second_row, 0);
  int clicks = 0;
  // Runs inside the transfer, at each read of the reply, so these calls arrive while the first
  // download is unfinished. DownloadJibunDetail is also called directly, so the refusal must not
  // depend on the click handler alone.
  ui().on_bytes = [&](std::int64_t) {
    ++clicks;
    form().grd_jibun_masterClickCell(second_row, 1);
    form().DownloadJibunDetail("A0002");
    form().btn_receive_jibunClick();
    form().btn_send_jibunClick();
  };

  ClickJibunZone("A0001");

  // Shows that the callback ran; if it had not, the zero counts below would hold without any click
  // having been refused.
  EXPECT_GT(clicks, 0);
  EXPECT_EQ(Requests("addresslist"), 1);
  EXPECT_EQ(Requests("zoneaddresslist"), 0);
  EXPECT_EQ(Requests("zoneaddresssave"), 0);
  EXPECT_GT(std::stoi(Select("SELECT count(*) FROM JIBUN WHERE PART = 'JUA0001'")[0][0]), 0);
  EXPECT_EQ(Select("SELECT count(*) FROM JIBUN WHERE PART = 'JUA0002'"), (Rows{{"0"}}));
  EXPECT_TRUE(ui().messages.empty());
  // The zone that was clicked first is the one whose details are shown.
  EXPECT_EQ(form().grd_jibun_detail.Cell(1, jibun_detail_col::kPart), "JUA0001");

  // Once it is over, a click works again.
  ui().on_bytes = nullptr;
  ClickJibunZone("A0002");
  EXPECT_EQ(Requests("addresslist"), 2);
}

}  // namespace
}  // namespace kelvane::test
