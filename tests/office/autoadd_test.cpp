// The auto-added address registration against kelvane-office: the head-office zones and
// details to choose from, and registered addresses that live five days.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/office_process.h"

namespace kelvane::test {
namespace {

using nlohmann::json;

// Every test gets its own office process, filled by SetUp with the zones and details of the shop
// "demo" and with no addresses registered yet.
class AutoAddTest : public ::testing::Test {
 protected:
  // In the posted lists a single bar separates fields and a double bar ends a record. An "x"
  // stands for an empty field, such as the first zone's village. The ASSERTs end a test whose base
  // data was not saved, before it can fail for a misleading reason.
  void SetUp() override {
    office_ = std::make_unique<OfficeProcess>();
    // A saved base DB to choose from: two zones, three details in the first.
    ASSERT_EQ(Post(office_path::kEdit2,
                   {{"key1", "zoneaddresssave"},
                    {"key2", OfficeProcess::Key2()},
                    {"param1", "demo"},
                    {"param6", "켈베인 데모점"},
                    {"param7", "127.0.0.1"},
                    {"param8",
                     "A0001|서울특별시 영등포구 여의도동|서울특별시|영등포구|여의도동|x||"
                     "A0002|경기도 양평군 양평읍 양근리|경기도|양평군|양평읍|양근리||"},
                    {"param10", "1|아파트||"}})["results"],
              "1");
    // Detail codes are the zone code with "JU" in front: JUA0001 belongs to zone A0001. The third
    // record belongs to A0002, so a lookup by zone has something to leave out.
    ASSERT_EQ(Post(office_path::kEdit2, {{"key1", "zonedetailsave"},
                                         {"key2", OfficeProcess::Key2()},
                                         {"param1", "demo"},
                                         {"param6", "켈베인 데모점"},
                                         {"param7", "127.0.0.1"},
                                         {"param9",
                                          "JUA0001|0001|공작|21-2|1||"
                                          "JUA0001|0002|광장|28|0||"
                                          "JUA0002|0001|양평한신|111|0||"
                                          "JUA0001|0003|x|x|0||"}})["results"],
              "1");
  }

  // A failed request is noted but does not stop here; a body that is not JSON then makes parse
  // throw, which GoogleTest reports as a failure of the test.
  json Post(const char* path, const FormFields& fields) {
    HttpReply reply = office_->Post(OfficeListener::kHttp, path, fields);
    EXPECT_TRUE(reply.ok()) << reply.error;
    return json::parse(reply.body);
  }
  // Puts the shop in param4, where the list, registration and removal commands expect it. The
  // saves in SetUp carry it in param1 and therefore call Post directly.
  json Command(const char* path, const char* command, FormFields more = {}) {
    FormFields fields = {{"key1", command}, {"key2", OfficeProcess::Key2()}, {"param4", "demo"}};
    fields.insert(fields.end(), more.begin(), more.end());
    return Post(path, fields);
  }
  json Registered() { return Command(office_path::kAddAddr, "jibunchangelist", {{"param6", ""}}); }
  // Each record of the list is lot number, building name and a number, as in "21-2|공작|1||". The
  // lot number comes first here, while the detail list in SetUp has the name first. The town is
  // fixed and the village is empty.
  json Register(const std::string& list) {
    return Command(office_path::kEdit, "jibunchangesave",
                   {{"param6", "서울특별시"},
                    {"param7", "영등포구"},
                    {"param8", "여의도동"},
                    {"param9", ""},
                    {"param11", list}});
  }

  std::unique_ptr<OfficeProcess> office_;
};

TEST_F(AutoAddTest, ZoneListGivesTheSavedLotNumberZones) {
  json reply = Command(office_path::kLoad, "zonemasterlist");
  EXPECT_EQ(reply["results"], "1");
  // Counts and result codes come back as JSON strings, so they are compared with "2" and not with
  // 2.
  EXPECT_EQ(reply["records"], "2");
  ASSERT_EQ(reply["rows"].size(), 2u);
  const json& first = reply["rows"][0];
  EXPECT_EQ(first["code"], "A0001");
  EXPECT_EQ(first["addr"], "서울특별시 영등포구 여의도동");
  EXPECT_EQ(first["sido"], "서울특별시");
  EXPECT_EQ(first["gugun"], "영등포구");
  EXPECT_EQ(first["dong"], "여의도동");
  EXPECT_EQ(first["ri"], "");
  EXPECT_EQ(reply["rows"][1]["ri"], "양근리");
}

// The zone code is sent without "JU" and with a closing bar, while the rows carry the full
// JUA0001. The rows arrive under rows_detail and not under rows. Of the four saved details, the
// three of zone A0001 are returned.
TEST_F(AutoAddTest, DetailListGivesTheDetailsOfTheMasterCode) {
  json reply = Command(office_path::kLoad, "zonedetaillist", {{"param6", "A0001|"}});
  EXPECT_EQ(reply["results"], "1");
  EXPECT_EQ(reply["records"], "3");
  ASSERT_EQ(reply["rows_detail"].size(), 3u);
  EXPECT_EQ(reply["rows_detail"][0]["daddr"], "공작");
  EXPECT_EQ(reply["rows_detail"][0]["dbunji"], "21-2");
  EXPECT_EQ(reply["rows_detail"][0]["gno"], "1");
  EXPECT_EQ(reply["rows_detail"][0]["code"], "JUA0001");
  EXPECT_EQ(reply["rows_detail"][2]["daddr"], "");  // sent as "x"

  // An unknown zone is not an error: the result is still "1", with no records.
  json none = Command(office_path::kLoad, "zonedetaillist", {{"param6", "A0099|"}});
  EXPECT_EQ(none["results"], "1");
  EXPECT_EQ(none["records"], "0");
}

TEST_F(AutoAddTest, RegisterListAndDelete) {
  EXPECT_EQ(Registered()["records"], "0");
  // One request registers two addresses, and records counts the entries of the list.
  json saved = Register("21-2|공작|1||28|광장|0||");
  EXPECT_EQ(saved["results"], "1");
  EXPECT_EQ(saved["records"], "2");

  json listed = Registered();
  EXPECT_EQ(listed["results"], "1");
  ASSERT_EQ(listed["rows"].size(), 2u);
  const json& row = listed["rows"][0];
  EXPECT_EQ(row["sido"], "서울특별시");
  EXPECT_EQ(row["gugun"], "영등포구");
  EXPECT_EQ(row["dong"], "여의도동");
  EXPECT_EQ(row["ri"], "");
  EXPECT_EQ(row["apt"], "공작");
  EXPECT_EQ(row["bunji"], "21-2");

  // Registering an address again refreshes it instead of listing it twice.
  EXPECT_EQ(Register("21-2|공작 아파트|1||")["results"], "1");
  // The second registration has another building name but the same town and lot number, so the
  // name is not part of what identifies an address.
  EXPECT_EQ(Registered()["rows"].size(), 2u);

  // The removal list names region, district, town, village ("x": none) and lot number.
  json removed = Command(office_path::kEdit, "jibunchangedel",
                         {{"param11", "서울특별시|영등포구|여의도동|x|21-2||"}});
  EXPECT_EQ(removed["results"], "1");
  EXPECT_EQ(removed["records"], "1");
  json left = Registered();
  ASSERT_EQ(left["rows"].size(), 1u);
  EXPECT_EQ(left["rows"][0]["bunji"], "28");

  // The same removal once more finds nothing and counts 0 records.
  json nothing = Command(office_path::kEdit, "jibunchangedel",
                         {{"param11", "서울특별시|영등포구|여의도동|x|21-2||"}});
  EXPECT_EQ(nothing["records"], "0");
}

TEST_F(AutoAddTest, RegistrationsExpireAfterFiveDays) {
  ASSERT_EQ(Register("21-2|공작|1||28|광장|0||")["results"], "1");
  // Age one registration to just over five days, as if it had been made then.
  sqlite3* db = nullptr;
  // Opens the database of the running office process directly, since the test cannot wait five
  // days. The busy timeout makes SQLite wait up to five seconds for a lock held by the office
  // before giving up.
  ASSERT_EQ(sqlite3_open(office_->db_path().c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 5000);
  // Five days are 5 * 86400 = 432000 seconds, so this registration becomes at least 432001 seconds
  // old, just past the limit.
  const char* age =
      "UPDATE registration SET registered_at = registered_at - 5 * 86400 - 1 WHERE bunji = '28'";
  EXPECT_EQ(sqlite3_exec(db, age, nullptr, nullptr, nullptr), SQLITE_OK);
  // This one becomes 431940 seconds old, a minute short of the limit, which leaves time for the
  // test itself to run before the list is asked for.
  const char* almost =
      "UPDATE registration SET registered_at = registered_at - 5 * 86400 + 60 "
      "WHERE bunji = '21-2'";
  // SQLite returns SQLITE_OK even when an UPDATE matches no row, so it is the list below that
  // shows the ageing took effect.
  EXPECT_EQ(sqlite3_exec(db, almost, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);

  json listed = Registered();
  ASSERT_EQ(listed["rows"].size(), 1u);
  EXPECT_EQ(listed["rows"][0]["bunji"], "21-2");
}

TEST_F(AutoAddTest, RefusedRegistrations) {
  struct Case {
    const char* name;
    FormFields fields;
  };
  // Each row spoils one thing. The first two have a readable list and lack a part of the address;
  // "1|a||" has two fields where a record needs three.
  const Case cases[] = {
      {"no town",
       {{"param6", "서울특별시"}, {"param7", "영등포구"}, {"param8", ""}, {"param11", "1|a|0||"}}},
      {"no region",
       {{"param6", ""}, {"param7", "영등포구"}, {"param8", "여의도동"}, {"param11", "1|a|0||"}}},
      {"unreadable list",
       {{"param6", "서울특별시"},
        {"param7", "영등포구"},
        {"param8", "여의도동"},
        {"param11", "1|a||"}}},
      {"empty list",
       {{"param6", "서울특별시"}, {"param7", "영등포구"}, {"param8", "여의도동"}, {"param11", ""}}},
  };
  for (const Case& c : cases) {
    json reply = Command(office_path::kEdit, "jibunchangesave", c.fields);
    EXPECT_EQ(reply["results"], "0") << c.name;
    // A refusal has to carry a text: get throws if msg is absent or not a string, and an empty one
    // fails the check.
    EXPECT_FALSE(reply["msg"].get<std::string>().empty()) << c.name;
  }
  // Command always names the shop "demo", so an unknown shop has to be sent through Post.
  json unknown = Post(office_path::kAddAddr, {{"key1", "jibunchangelist"},
                                              {"key2", OfficeProcess::Key2()},
                                              {"param4", "stranger"},
                                              {"param6", ""}});
  EXPECT_EQ(unknown["results"], "0");
  // None of the refused saves left an address behind for the shop.
  EXPECT_EQ(Registered()["records"], "0");
}

}  // namespace
}  // namespace kelvane::test
