// Saving the base DB to kelvane-office and fetching it back: lot-number data in a zone
// request plus detail batches, road-name data in one request over six detail fields.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/office_process.h"

namespace kelvane::test {
namespace {

using nlohmann::json;
using Row = std::vector<std::string>;

// Fields joined by "|", each row closed by "||".
std::string RowText(const std::vector<Row>& rows, size_t from = 0, size_t count = SIZE_MAX) {
  // Two rows {1, a} and {2, b} become "1|a||2|b||". The text ends with the closing mark too, and
  // no rows give an empty text.
  std::string text;
  // Written as a difference because from + count would overflow when count keeps its default
  // SIZE_MAX. The first test ensures that i is not below from, so the subtraction cannot wrap; a
  // start past the end gives an empty text.
  for (size_t i = from; i < rows.size() && i - from < count; ++i) {
    for (size_t f = 0; f < rows[i].size(); ++f) {
      if (f > 0) text += '|';
      text += rows[i][f];
    }
    text += "||";
  }
  return text;
}

// Pads the number with zeros to the given width: Code("JUA", 2) is JUA0002 and Code("", 15) is
// 0015. A number that is already longer is kept whole, not cut.
std::string Code(const char* prefix, size_t n, int width = 4) {
  std::string digits = std::to_string(n);
  if (digits.size() < static_cast<size_t>(width)) digits.insert(0, width - digits.size(), '0');
  return prefix + digits;
}

// Each test starts its own office process, since the tests save data and several of them rely on
// nothing having been saved before.
class ExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override { office_ = std::make_unique<OfficeProcess>(); }

  // Refusals arrive with status 200 as well, so the status check holds for every command here and
  // success has to be read from "results".
  json Post(const char* path, const FormFields& fields) {
    HttpReply reply = office_->Post(OfficeListener::kHttp, path, fields);
    EXPECT_TRUE(reply.ok()) << reply.error;
    EXPECT_EQ(reply.status, 200);
    return json::parse(reply.body);
  }
  // The fetch commands take the account in param4, while the save commands take it in param1. The
  // command decides which base DB comes back: zoneaddresslist for lot numbers, kelvanelist for
  // road names.
  json Fetch(const char* command) {
    return Post(office_path::kLoad,
                {{"key1", command}, {"key2", OfficeProcess::Key2()}, {"param4", "demo"}});
  }
  // Opens an upload with the zones and groups. Nothing becomes visible to a fetch until
  // SaveDetails has sent its last request.
  json SaveZones(const std::string& zones, const std::string& groups,
                 const std::string& changeip = "127.0.0.1") {
    return Post(office_path::kEdit2, {{"key1", "zoneaddresssave"},
                                      {"key2", OfficeProcess::Key2()},
                                      {"param1", "demo"},
                                      {"param6", "켈베인 데모점"},
                                      {"param7", changeip},
                                      {"param8", zones},
                                      {"param10", groups}});
  }
  json SaveDetails(const std::string& details, bool last) {
    FormFields fields = {
        {"key1", "zonedetailsave"}, {"key2", OfficeProcess::Key2()}, {"param1", "demo"}};
    // The presence of param6 is what marks the last request; there is no other flag. Sending it
    // earlier would close the upload with the details received so far.
    if (last) fields.emplace_back("param6", "켈베인 데모점");
    fields.emplace_back("param7", "127.0.0.1");
    fields.emplace_back("param9", details);
    return Post(office_path::kEdit2, fields);
  }
  // The whole lot-number save as the program sends it: zones and groups, then batches of
  // 200 details, then the last request with the rest.
  void SaveLotNumber(const std::vector<Row>& zones, const std::vector<Row>& groups,
                     const std::vector<Row>& details) {
    // The assertions are fatal, but they leave only this helper. The calling test goes on and then
    // fails on what it fetches.
    ASSERT_EQ(SaveZones(RowText(zones), RowText(groups))["results"], "1");
    size_t sent = 0;
    // The amount sent never exceeds the size, so the difference cannot wrap. 450 details go out as
    // 200, 200 and a last request with 50; 400 go out as two batches and an empty last request,
    // and no details as the last request alone.
    for (; details.size() - sent >= 200; sent += 200) {
      ASSERT_EQ(SaveDetails(RowText(details, sent, 200), false)["results"], "1");
    }
    ASSERT_EQ(SaveDetails(RowText(details, sent), true)["results"], "1");
  }

  std::unique_ptr<OfficeProcess> office_;
};

// The fields are code, address, sido, gugun, town and village, with "x" in place of an empty one.
// The third zone also has a truly empty address, which the row format must carry through between
// two bars.
std::vector<Row> LotNumberZones() {
  return {{"A0001", "서울특별시 영등포구 여의도동", "서울특별시", "영등포구", "여의도동", "x"},
          {"A0002", "경기도 양평군 양평읍 양근리", "경기도", "양평군", "양평읍", "양근리"},
          {"A0003", "", "세종특별자치시", "x", "반곡동", "x"}};
}

// The third group has no name, sent as "x" and expected back empty.
std::vector<Row> Groups() { return {{"1", "아파트"}, {"2", "모텔/호텔"}, {"3", "x"}}; }

// The rows vary in every field so that a mixed-up order or column shows. For i = 7 the row is
// JUA0002, 0007, "여의도 7=50%", 7-0 and 3.
std::vector<Row> LotNumberDetails(size_t count) {
  std::vector<Row> details;
  for (size_t i = 1; i <= count; ++i) {
    // Names carry characters that only percent-encoding brings through: = % and blanks.
    details.push_back({Code("JUA", 1 + i % 3), Code("", i), "여의도 " + std::to_string(i) + "=50%",
                       std::to_string(i) + "-" + std::to_string(i % 7), std::to_string(i % 4)});
  }
  return details;
}

// Compares a fetched base DB with the rows that were sent, in the order they were sent. It checks
// the three counts against the row lists as well, so a wrong count is found even when the rows are
// right.
void ExpectLotNumberReply(const json& reply, const std::vector<Row>& zones,
                          const std::vector<Row>& groups, const std::vector<Row>& details) {
  EXPECT_EQ(reply["results"], "1");
  EXPECT_EQ(reply["records"], std::to_string(zones.size()));
  EXPECT_EQ(reply["records_detail"], std::to_string(details.size()));
  EXPECT_EQ(reply["records_group"], std::to_string(groups.size()));
  // Undoes the "x" mark for gugun, town, village and group name. The address is compared as sent,
  // because there the mark is not removed.
  auto unmark = [](const std::string& text) { return text == "x" ? std::string() : text; };
  ASSERT_EQ(reply["rows"].size(), zones.size());
  for (size_t i = 0; i < zones.size(); ++i) {
    const json& row = reply["rows"][i];
    EXPECT_EQ(row["code"], zones[i][0]);
    EXPECT_EQ(row["addr"], zones[i][1]);
    EXPECT_EQ(row["sido"], zones[i][2]);
    EXPECT_EQ(row["gugun"], unmark(zones[i][3]));
    EXPECT_EQ(row["dong"], unmark(zones[i][4]));
    EXPECT_EQ(row["ri"], unmark(zones[i][5]));
  }
  ASSERT_EQ(reply["rows_detail"].size(), details.size());
  for (size_t i = 0; i < details.size(); ++i) {
    const json& row = reply["rows_detail"][i];
    // Fatal and with the row number, so a shift in the order is reported once at its first row and
    // not again for hundreds of rows after it.
    ASSERT_EQ(row["code"], details[i][0]) << i;
    ASSERT_EQ(row["dcode"], details[i][1]) << i;
    ASSERT_EQ(row["daddr"], details[i][2]) << i;
    ASSERT_EQ(row["dbunji"], details[i][3]) << i;
    ASSERT_EQ(row["gno"], details[i][4]) << i;
  }
  ASSERT_EQ(reply["rows_group"].size(), groups.size());
  for (size_t i = 0; i < groups.size(); ++i) {
    EXPECT_EQ(reply["rows_group"][i]["gno"], groups[i][0]);
    EXPECT_EQ(reply["rows_group"][i]["gname"], unmark(groups[i][1]));
  }
}

// An account that has never saved is no error: the lists are there but empty.
TEST_F(ExchangeTest, NothingSavedYetIsAnEmptySuccess) {
  json reply = Fetch("zoneaddresslist");
  EXPECT_EQ(reply["results"], "1");
  EXPECT_EQ(reply["records"], "0");
  EXPECT_TRUE(reply["rows"].empty());
  EXPECT_TRUE(reply["rows_detail"].empty());
}

// Walks through the upload request by request, where SaveLotNumber would hide the replies between
// them.
TEST_F(ExchangeTest, LotNumberSaveInBatchesIsFetchedBackAsSent) {
  const auto zones = LotNumberZones();
  const auto groups = Groups();
  const auto details = LotNumberDetails(650);  // three batches of 200, then 50

  json opened = SaveZones(RowText(zones), RowText(groups));
  EXPECT_EQ(opened["results"], "1");
  EXPECT_EQ(opened["records"], "3");
  for (size_t batch = 0; batch < 3; ++batch) {
    // The batches start at rows 0, 200 and 400.
    json reply = SaveDetails(RowText(details, batch * 200, 200), false);
    EXPECT_EQ(reply["results"], "1");
    // The count is the total received so far, 200, 400 and then 600, not the size of this batch.
    EXPECT_EQ(reply["records_detail"], std::to_string((batch + 1) * 200));
    // Until the last request, a fetch still sees what was there before the save.
    EXPECT_EQ(Fetch("zoneaddresslist")["records"], "0");
  }
  // The remaining 50 rows travel in the last request, which also makes the whole upload visible.
  // The total of 650 confirms that the fetches in between did not disturb it.
  json last = SaveDetails(RowText(details, 600), true);
  EXPECT_EQ(last["results"], "1");
  EXPECT_EQ(last["records_detail"], "650");

  ExpectLotNumberReply(Fetch("zoneaddresslist"), zones, groups, details);
}

// The second save is smaller in every list, so any zone, group or detail left over from the first
// would show up in the counts.
TEST_F(ExchangeTest, ANewSaveReplacesTheOldOneWholly) {
  SaveLotNumber(LotNumberZones(), Groups(), LotNumberDetails(450));
  const std::vector<Row> zones = {LotNumberZones()[1]};
  const std::vector<Row> groups = {{"7", "오피스"}};
  SaveLotNumber(zones, groups, {});  // zones, then one last request with no detail
  ExpectLotNumberReply(Fetch("zoneaddresslist"), zones, groups, {});
}

// 201 details are one full batch and a single row in the last request. The data must come from
// storage that outlives the process, since the restart discards whatever was only in memory.
TEST_F(ExchangeTest, SavedDataSurvivesARestart) {
  const auto details = LotNumberDetails(201);
  SaveLotNumber(LotNumberZones(), Groups(), details);
  office_->Restart();
  ExpectLotNumberReply(Fetch("zoneaddresslist"), LotNumberZones(), Groups(), details);
}

// One bad batch ends the whole upload: the closing request is refused although its own rows are
// well formed, and the data of the earlier save stay as they were.
TEST_F(ExchangeTest, AnUnreadableBatchSpoilsTheUploadAndKeepsTheOldData) {
  const auto details = LotNumberDetails(10);
  SaveLotNumber(LotNumberZones(), Groups(), details);

  ASSERT_EQ(SaveZones(RowText({LotNumberZones()[0]}), "")["results"], "1");
  EXPECT_EQ(SaveDetails(RowText(LotNumberDetails(5)), false)["results"], "1");
  // Four fields where a detail row has five.
  json broken = SaveDetails("JUA0001|0001|four fields only|1-1||", false);
  EXPECT_EQ(broken["results"], "0");
  EXPECT_FALSE(broken["msg"].get<std::string>().empty());
  EXPECT_EQ(SaveDetails(RowText(LotNumberDetails(3)), true)["results"], "0");

  ExpectLotNumberReply(Fetch("zoneaddresslist"), LotNumberZones(), Groups(), details);
}

TEST_F(ExchangeTest, SaveRefusals) {
  const std::string zones = RowText(LotNumberZones());
  struct Case {
    const char* name;
    json reply;
  };
  // The requests are sent while the list is being filled, in this order, and the replies are
  // checked afterwards. None of the zone requests may succeed, or an upload would stay open behind
  // the later cases.
  std::vector<Case> cases;
  cases.push_back(
      {"detail without a zone request", SaveDetails(RowText(LotNumberDetails(2)), true)});
  cases.push_back({"wrong changeip", SaveZones(zones, "", "10.9.8.7")});
  cases.push_back({"no zones", SaveZones("", RowText(Groups()))});
  cases.push_back({"zone row of five fields", SaveZones("A0001|a|b|c|d||", "")});
  // All six fields are there, but the closing bars are missing. The row must be refused, not taken
  // as complete.
  cases.push_back({"unclosed row", SaveZones("A0001|a|b|c|d|e", "")});
  cases.push_back({"unknown account", Post(office_path::kEdit2, {{"key1", "zoneaddresssave"},
                                                                 {"key2", OfficeProcess::Key2()},
                                                                 {"param1", "stranger"},
                                                                 {"param6", "x"},
                                                                 {"param7", "127.0.0.1"},
                                                                 {"param8", zones},
                                                                 {"param10", ""}})});
  for (const Case& c : cases) {
    EXPECT_EQ(c.reply["results"], "0") << c.name;
    EXPECT_FALSE(c.reply["msg"].get<std::string>().empty()) << c.name;
    // A refusal still carries the server's date next to its message.
    EXPECT_EQ(c.reply["serverdate"], OfficeProcess::Today()) << c.name;
  }
  EXPECT_EQ(Fetch("zoneaddresslist")["records"], "0");
}

// The body is written out by hand because the other helpers would encode the values. The zone text
// and the group text stand in it as plain UTF-8, bars included.
TEST_F(ExchangeTest, RawUtf8ValuesAreAcceptedToo) {
  // Older clients send the UTF-8 bytes unescaped, with "+" for a blank.
  const std::string body =
      "key1=zoneaddresssave&key2=" + OfficeProcess::Key2() +
      "&param1=demo&param6=데모&param7=127.0.0.1"
      "&param8=A0001|서울특별시+영등포구+여의도동|서울특별시|영등포구|여의도동|x||"
      "&param10=1|아파트||";
  HttpReply saved = PostForm(office_->http_url() + office_path::kEdit2, body);
  ASSERT_TRUE(saved.ok()) << saved.error;
  EXPECT_EQ(json::parse(saved.body)["results"], "1");
  // An empty last request is enough to complete the save. Without it the fetch below would still
  // find nothing.
  ASSERT_EQ(SaveDetails("", true)["results"], "1");
  json reply = Fetch("zoneaddresslist");
  EXPECT_EQ(reply["rows"][0]["addr"], "서울특별시 영등포구 여의도동");
  EXPECT_EQ(reply["rows_group"][0]["gname"], "아파트");
}

// The first zone is a county without a town, so both lower fields are "x". The mark also stands
// inside its address, where it is part of the text and comes back unchanged.
std::vector<Row> RoadZones() {
  return {{"A0001", "경기도 양평군 x", "경기도", "양평군", "x", "x"},
          {"A0002", "경기도 고양시 덕양구 화정동", "경기도", "고양시 덕양구", "화정동", "x"}};
}

// PART|CODE|BIGO|town|road name|EXT2|EXT1; every third row has no town ("x").
std::vector<Row> RoadDetails(size_t count) {
  // The columns run through different cycles so that neighbouring rows differ. For i = 3 the row
  // is ROA0002, 0003, "단지 3", x, "양근로3번길", 3 and 3.
  std::vector<Row> details;
  for (size_t i = 1; i <= count; ++i) {
    details.push_back({Code("ROA", 1 + i % 2), Code("", i), "단지 " + std::to_string(i),
                       i % 3 == 0 ? "x" : "양평읍", "양근로" + std::to_string(i % 50) + "번길",
                       std::to_string(i % 300), std::to_string(i % 5)});
  }
  return details;
}

// Road data need no separate opening and closing: zones, groups and all details go in one request.
// The 1234 details fill param9 and param11 with 500 rows each and param12 with 234. The groups sit
// between them in param10, so the detail fields are not consecutive.
TEST_F(ExchangeTest, RoadSaveOverSixFieldsIsFetchedBackAsSent) {
  const auto zones = RoadZones();
  const auto groups = Groups();
  const auto details = RoadDetails(1234);
  json saved = Post(office_path::kEdit, {{"key1", "kelvanesave"},
                                         {"key2", OfficeProcess::Key2()},
                                         {"param1", "demo"},
                                         {"param6", "켈베인 데모점"},
                                         {"param7", "127.0.0.1"},
                                         {"param8", RowText(zones)},
                                         {"param9", RowText(details, 0, 500)},
                                         {"param10", RowText(groups)},
                                         {"param11", RowText(details, 500, 500)},
                                         {"param12", RowText(details, 1000, 500)},
                                         {"param13", ""},
                                         {"param14", ""},
                                         {"param15", ""}});
  EXPECT_EQ(saved["results"], "1");
  EXPECT_EQ(saved["records"], "2");

  json reply = Fetch("kelvanelist");
  EXPECT_EQ(reply["results"], "1");
  EXPECT_EQ(reply["records"], "2");
  EXPECT_EQ(reply["records_detail"], "1234");
  ASSERT_EQ(reply["rows"].size(), 2u);
  EXPECT_EQ(reply["rows"][0]["addr"], "경기도 양평군 x");
  EXPECT_EQ(reply["rows"][0]["dong"], "");
  EXPECT_EQ(reply["rows"][1]["gugun"], "고양시 덕양구");
  EXPECT_EQ(reply["rows"][1]["dong"], "화정동");
  // The rows must come back as one list in the order param9, param11, param12, so the index runs
  // across the borders at 500 and 1000.
  ASSERT_EQ(reply["rows_detail"].size(), details.size());
  for (size_t i = 0; i < details.size(); ++i) {
    const json& row = reply["rows_detail"][i];
    ASSERT_EQ(row["code"], details[i][0]) << i;
    ASSERT_EQ(row["dcode"], details[i][1]) << i;
    ASSERT_EQ(row["daddr"], details[i][2]) << i;
    // The inverse of the save: no town gives an empty ddong and the road in dnewdong.
    ASSERT_EQ(row["ddong"], details[i][3] == "x" ? "" : details[i][3]) << i;
    ASSERT_EQ(row["dnewdong"], details[i][4]) << i;
    ASSERT_EQ(row["dnewbunji"], details[i][5]) << i;
    ASSERT_EQ(row["gno"], details[i][6]) << i;
  }
  EXPECT_EQ(reply["rows_group"].size(), groups.size());
  // The lot-number data is a separate base DB.
  EXPECT_EQ(Fetch("zoneaddresslist")["records"], "0");
}

// The two saves differ only in param12. The first stores three details; the second has a row of
// six fields where seven are needed, and is refused as a whole although its other fields are
// readable.
TEST_F(ExchangeTest, RoadSaveWithAnUnreadableFieldChangesNothing) {
  const auto details = RoadDetails(3);
  auto save = [&](const std::string& param12) {
    return Post(office_path::kEdit, {{"key1", "kelvanesave"},
                                     {"key2", OfficeProcess::Key2()},
                                     {"param1", "demo"},
                                     {"param6", "d"},
                                     {"param7", "127.0.0.1"},
                                     {"param8", RowText(RoadZones())},
                                     {"param9", RowText(details)},
                                     {"param10", ""},
                                     {"param11", ""},
                                     {"param12", param12},
                                     {"param13", ""},
                                     {"param14", ""},
                                     {"param15", ""}});
  };
  EXPECT_EQ(save("")["results"], "1");
  EXPECT_EQ(save("ROA0001|0009|six|fields|only|1||")["results"], "0");
  // Still three details: the refused save has neither emptied the base DB nor added to it.
  EXPECT_EQ(Fetch("kelvanelist")["records_detail"], "3");
}

}  // namespace
}  // namespace kelvane::test
