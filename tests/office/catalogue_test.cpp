// The address catalogue (gugunlist) and zone address lists (addresslist) against the
// data in data/: the expectations are read from the same files by the test itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "support/office_process.h"

namespace kelvane::test {
namespace {

using nlohmann::json;

// Splits a line in one pass: a comma outside quotes starts a new field, and a quote only switches
// the quoted state and is not kept. The line "1,200",b gives the two fields 1,200 and b. An empty
// line still gives one empty field, because the list starts with one.
std::vector<std::string> CsvFields(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else if (c != '\r') {
      // Carriage returns are dropped, so a file with CRLF line ends gives the same last field as
      // one with plain line feeds.
      fields.back().push_back(c);
    }
  }
  return fields;
}

// The name is relative to KELVANE_DATA_DIR, which the build has to define. A file that cannot be
// opened gives an empty table and no error, so a test whose expectation comes from here needs its
// own check that the expectation is not empty.
std::vector<std::vector<std::string>> ReadCsv(const std::string& name) {
  std::ifstream in(std::string(KELVANE_DATA_DIR) + "/" + name);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) rows.push_back(CsvFields(line));
  return rows;
}

// In-force codes of towns and villages whose full name begins with `prefix`.
std::set<std::string> CodesUnder(const std::string& prefix, bool villages) {
  // Read at the first call and kept for the rest of the run; later calls only filter the rows.
  static const auto rows = ReadCsv("legal-dong-codes.csv");
  std::set<std::string> codes;
  for (const auto& row : rows) {
    const std::string& code = row[0];
    // The code is cut by position: five digits for the gugun, three for the town, two for the
    // village. In 4183025021 these are 41830, 250 and 21. Town digits 000 mark a row above town
    // level, which the search is not expected to list.
    if (row[2] != "존재" || code.compare(5, 3, "000") == 0) continue;
    // The last two digits are 00 for the town itself, so this drops villages when only towns are
    // wanted.
    if (!villages && code.compare(8, 2, "00") != 0) continue;
    // A match at position 0 means "begins with". The prefixes passed in end in a blank, so a
    // longer name that merely starts with the same letters does not match.
    if (row[1].rfind(prefix, 0) == 0) codes.insert(code);
  }
  return codes;
}

// One sale from the trade file, all columns kept as text. The place is the full name down to the
// town or village, and the road holds the road name and building number together. A complex sold
// several times appears several times.
struct Trade {
  std::string place, bunji, apt, road;
};

// Takes the sales of a place and of everything below it. The blank added to the prefix keeps the
// match on whole words: "경기도 양평군 양평읍" also takes "경기도 양평군 양평읍 양근리", but not a place whose last
// word is only longer.
std::vector<Trade> TradesIn(const std::string& place_prefix) {
  static const auto rows = ReadCsv("apartment-trades-2023-08.csv");
  std::vector<Trade> trades;
  for (const auto& row : rows) {
    // 시군구, 번지, 본번, 부번, 단지명, ..., 도로명 (column 11)
    if (row[0] == place_prefix || row[0].rfind(place_prefix + " ", 0) == 0) {
      trades.push_back({row[0], row[1], row[4], row[11]});
    }
  }
  return trades;
}

// The tests of a suite share one office process, which works because they only search and list and
// leave nothing behind. CatalogueSearchTest inherits the same static pointer but counts as a suite
// of its own, so it starts its own process after the other suite has deleted its one. A test that
// saves data would need a fresh process instead.
class CatalogueTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { office_ = new OfficeProcess(); }
  static void TearDownTestSuite() {
    delete office_;
    office_ = nullptr;
  }

  // A failed transfer is recorded without ending the function, since a function that returns a
  // value cannot use the ASSERT macros. Parsing a body that is not JSON then throws, which ends
  // the test.
  static json Ask(const FormFields& fields) {
    HttpReply reply = office_->Post(OfficeListener::kHttp, office_path::kAddressDb, fields);
    EXPECT_TRUE(reply.ok()) << reply.error;
    return json::parse(reply.body);
  }
  // The mode is "jibun" for lot numbers or "road" for road names; the text is what the user would
  // type.
  static json Search(const std::string& mode, const std::string& text) {
    return Ask({{"key1", "gugunlist"},
                {"key2", OfficeProcess::Key2()},
                {"param1", "demo"},
                {"param2", mode},
                {"param3", text}});
  }
  static json List(const std::string& mode, const std::string& sido, const std::string& gugun,
                   const std::string& dong, const std::string& ri) {
    FormFields fields = {{"key1", "addresslist"}, {"key2", OfficeProcess::Key2()},
                         {"param1", "demo"},      {"param2", mode},
                         {"param3", sido},        {"param4", gugun},
                         {"param5", dong}};
    // Only the lot-number form of the request has a village field. In road mode the ri argument is
    // not sent at all.
    if (mode == "jibun") fields.emplace_back("param6", ri);
    return Ask(fields);
  }

  static OfficeProcess* office_;
};
OfficeProcess* CatalogueTest::office_ = nullptr;

// Repeated codes fold into one, so a comparison of the result says which codes occur and not how
// often.
std::set<std::string> Codes(const json& rows) {
  std::set<std::string> codes;
  for (const json& row : rows) codes.insert(row["admsrl"].get<std::string>());
  return codes;
}

// One search and what it should find. The name becomes part of the test name, so it may hold only
// letters, digits and underscores. The guguns are the permitted values for a row, not a list that
// must be used up.
struct SearchCase {
  const char* name;
  const char* text;
  const char* prefix;  // full-name prefix of the expected towns in the code list
  const char* sido;
  std::set<std::string> guguns;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.name; }

class CatalogueSearchTest : public CatalogueTest,
                            public ::testing::WithParamInterface<SearchCase> {};

TEST_P(CatalogueSearchTest, LotNumberModeListsTownsAndVillagesOfTheGugun) {
  const SearchCase& c = GetParam();
  json reply = Search("jibun", c.text);
  EXPECT_EQ(reply["results"], "1");
  const json& rows = reply["rows"];
  // Counts travel as strings in the reply, hence the conversion before comparing.
  EXPECT_EQ(reply["records"], std::to_string(rows.size()));
  EXPECT_EQ(Codes(rows), CodesUnder(c.prefix, true));
  for (const json& row : rows) {
    const std::string admsrl = row["admsrl"];
    // Fatal, because the substr calls below throw when the code is shorter than the position they
    // start at.
    ASSERT_EQ(admsrl.size(), 10u);
    EXPECT_EQ(row["sido"], c.sido);
    EXPECT_TRUE(c.guguns.count(row["gugun"])) << row.dump();
    EXPECT_FALSE(row["dong"].get<std::string>().empty());
    // Checks both directions at once: a town row, ending in 00, must have no village name, and
    // every other row must have one.
    EXPECT_EQ(row["ri"].get<std::string>().empty(), admsrl.substr(8) == "00") << row.dump();
    EXPECT_EQ(row["code"], admsrl.substr(0, 5));
    EXPECT_EQ(row["dongsrl"], admsrl.substr(5, 3));
    // The kind of town belongs to the road-mode reply only.
    EXPECT_FALSE(row.contains("dongtype"));
  }
}

TEST_P(CatalogueSearchTest, RoadModeListsTownsWithTheirKind) {
  const SearchCase& c = GetParam();
  json reply = Search("road", c.text);
  EXPECT_EQ(reply["results"], "1");
  const json& rows = reply["rows"];
  // Villages are left out of the expectation, since road mode stops at the towns.
  EXPECT_EQ(Codes(rows), CodesUnder(c.prefix, false));
  for (const json& row : rows) {
    const std::string dong = row["dong"];
    // 읍 and 면 each take three bytes in UTF-8, so the last three bytes are the last syllable. For
    // 양평읍, nine bytes long, the comparison starts at byte 6. The size test comes first because the
    // subtraction would wrap around for a shorter name.
    const bool township = dong.size() >= 3 && (dong.compare(dong.size() - 3, 3, "읍") == 0 ||
                                               dong.compare(dong.size() - 3, 3, "면") == 0);
    EXPECT_EQ(row["dongtype"], township ? "1" : "0") << row.dump();
    EXPECT_EQ(row["ri"], "");
    EXPECT_EQ(row["sido"], c.sido);
  }
}

// The first two cases expect the same towns, with and without the short region name in front. The
// 고양 case covers a city whose towns are spread over three districts, all under one prefix, and 양평
// covers a county with townships and villages.
INSTANTIATE_TEST_SUITE_P(
    Towns, CatalogueSearchTest,
    ::testing::Values(
        SearchCase{"Yeongdeungpo", "영등포", "서울특별시 영등포구 ", "서울특별시", {"영등포구"}},
        SearchCase{
            "SeoulYeongdeungpo", "서울 영등포", "서울특별시 영등포구 ", "서울특별시", {"영등포구"}},
        SearchCase{"Goyang",
                   "고양",
                   "경기도 고양시 ",
                   "경기도",
                   {"고양시 덕양구", "고양시 일산동구", "고양시 일산서구"}},
        SearchCase{"YangpyeongCounty", "양평", "경기도 양평군 ", "경기도", {"양평군"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CatalogueTest, CountyTownshipsAreKindOneAndVillagesOnlyInLotNumberMode) {
  json road = Search("road", "양평");
  ASSERT_FALSE(road["rows"].empty());
  size_t townships = 0;
  // The comparison adds 1 for a township and 0 otherwise, so the sum equals the row count only if
  // all rows are townships.
  for (const json& row : road["rows"]) townships += row["dongtype"] == "1";
  EXPECT_EQ(townships, road["rows"].size());  // 양평군 has only 읍 and 면
  json lot = Search("jibun", "양평");
  size_t villages = 0;
  for (const json& row : lot["rows"]) villages += !row["ri"].get<std::string>().empty();
  EXPECT_GT(villages, 0u);
  // Both modes list the same towns, and lot-number mode adds the villages on top. With 12 towns
  // and 100 villages it would have 112 rows.
  EXPECT_EQ(lot["rows"].size(), road["rows"].size() + villages);
}

// Sejong has no gugun level, so the field must be there but empty, and the search has to match on
// the region name instead.
TEST_F(CatalogueTest, SejongIsFoundByItsRegionWithAnEmptyGugun) {
  json reply = Search("road", "세종");
  ASSERT_EQ(reply["results"], "1");
  ASSERT_FALSE(reply["rows"].empty());
  for (const json& row : reply["rows"]) {
    EXPECT_EQ(row["sido"], "세종특별자치시");
    EXPECT_EQ(row["gugun"], "");
    // A blank would mean that a village name had been joined to the town.
    EXPECT_EQ(row["dong"].get<std::string>().find(' '), std::string::npos) << row.dump();
  }
}

// Finding nothing is a success with zero records, unlike the refusals tested below. A region name
// by itself counts as finding nothing.
TEST_F(CatalogueTest, RegionAloneOrUnknownNameFindsNothing) {
  for (const char* text : {"서울", "없는지명"}) {
    json reply = Search("jibun", text);
    EXPECT_EQ(reply["results"], "1") << text;
    EXPECT_EQ(reply["records"], "0") << text;
    EXPECT_TRUE(reply["rows"].empty()) << text;
  }
}

TEST_F(CatalogueTest, BadSearchesAreRefused) {
  // Text made only of blanks is refused just like empty text. The last two pairs carry a text that
  // is found elsewhere in these tests, so the mode alone causes the refusal.
  for (auto [mode, text] : {std::pair{"jibun", ""}, std::pair{"jibun", "   "},
                            std::pair{"other", "영등포"}, std::pair{"", "영등포"}}) {
    json reply = Search(mode, text);
    EXPECT_EQ(reply["results"], "0") << mode << "/" << text;
    EXPECT_FALSE(reply["msg"].get<std::string>().empty());
  }
}

// Keeps duplicates but not order, so a complex listed twice fails the comparison while the
// sequence of the rows stays free.
std::multiset<std::pair<std::string, std::string>> Pairs(const json& rows, const char* first,
                                                         const char* second) {
  std::multiset<std::pair<std::string, std::string>> pairs;
  for (const json& row : rows) pairs.emplace(row[first], row[second]);
  return pairs;
}

// Each complex (name and lot number) of the trades in `place` once.
std::multiset<std::pair<std::string, std::string>> ComplexesIn(const std::string& place,
                                                               bool below = false) {
  // The set removes repeated sales of one complex; it is turned into a multiset at the end only to
  // compare with the result of Pairs.
  std::set<std::pair<std::string, std::string>> unique;
  for (const Trade& trade : TradesIn(place)) {
    // TradesIn also returns the villages below a town. Unless they are asked for, only sales
    // recorded at exactly this place count.
    if (below || trade.place == place) unique.emplace(trade.apt, trade.bunji);
  }
  return {unique.begin(), unique.end()};
}

TEST_F(CatalogueTest, LotNumberListOfATownHoldsEachComplexOnce) {
  json reply = List("jibun", "서울특별시", "영등포구", "여의도동", "");
  EXPECT_EQ(reply["results"], "1");
  auto expected = ComplexesIn("서울특별시 영등포구 여의도동");
  // Without this check, an empty expectation and an empty reply would agree and the test would
  // prove nothing.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(Pairs(reply["rows"], "apt", "bunji"), expected);
  EXPECT_EQ(reply["records"], std::to_string(expected.size()));
}

// With a village name the list is limited to that village. With an empty one it covers the whole
// township, so the expectation includes the places below it and the list must be strictly longer.
TEST_F(CatalogueTest, LotNumberListOfAVillageAndOfItsTownship) {
  json village = List("jibun", "경기도", "양평군", "양평읍", "양근리");
  auto in_village = ComplexesIn("경기도 양평군 양평읍 양근리");
  ASSERT_FALSE(in_village.empty());
  EXPECT_EQ(Pairs(village["rows"], "apt", "bunji"), in_village);

  json township = List("jibun", "경기도", "양평군", "양평읍", "");
  EXPECT_EQ(Pairs(township["rows"], "apt", "bunji"), ComplexesIn("경기도 양평군 양평읍", true));
  EXPECT_GT(township["rows"].size(), village["rows"].size());
}

// The request uses the catalogue spelling and the expectation the trade-file spelling, so the two
// agree only if the office translates between them.
TEST_F(CatalogueTest, TwoWordCityDistrictsMatchTheTradeFileSpelling) {
  // The trade file writes "경기도 고양덕양구 화정동" for 고양시 덕양구.
  json reply = List("jibun", "경기도", "고양시 덕양구", "화정동", "");
  auto expected = ComplexesIn("경기도 고양덕양구 화정동");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(Pairs(reply["rows"], "apt", "bunji"), expected);
}

TEST_F(CatalogueTest, RoadListOfATownGivesRoadNameAndBuildingNumber) {
  json reply = List("road", "경기도", "고양시 덕양구", "화정동", "");
  EXPECT_EQ(reply["results"], "1");
  std::set<std::pair<std::string, std::string>> addresses;  // (단지명, 도로명)
  std::set<std::pair<std::string, std::string>> complexes;
  for (const Trade& trade : TradesIn("경기도 고양덕양구 화정동")) {
    // Without a blank there is no building number behind the road name, and such a sale is
    // expected to give no row.
    if (trade.road.find(' ') == std::string::npos) continue;
    addresses.emplace(trade.apt, trade.road);
    complexes.emplace(trade.apt, trade.bunji);
  }
  ASSERT_FALSE(complexes.empty());
  // Rows are counted by name and lot number, not by address: a complex sold under two road
  // addresses adds two entries to addresses but one row to the list.
  EXPECT_EQ(reply["rows"].size(), complexes.size());
  for (const json& row : reply["rows"]) {
    EXPECT_EQ(row["dong"], "") << "화정동 is not a township";
    EXPECT_FALSE(row["ri"].get<std::string>().empty());
    // In a road list the ri field holds the road name and bunji the building number. Joined by a
    // blank they must give the text of the trade file, as "중앙로" and "27" give "중앙로 27".
    const std::string road = row["ri"].get<std::string>() + " " + row["bunji"].get<std::string>();
    EXPECT_TRUE(addresses.count({row["apt"], road})) << row.dump();
  }
}

TEST_F(CatalogueTest, RoadListOfAGugunsTownshipsNamesTheTownship) {
  // The road-name search lists a county's 읍/면 as one zone without a town.
  json reply = List("road", "경기도", "양평군", "", "");
  EXPECT_EQ(reply["results"], "1");
  std::set<std::string> apartments;
  for (const Trade& trade : TradesIn("경기도 양평군")) {
    if (trade.road.find(' ') != std::string::npos) apartments.insert(trade.apt);
  }
  ASSERT_FALSE(apartments.empty());
  std::set<std::string> listed;
  for (const json& row : reply["rows"]) {
    listed.insert(row["apt"]);
    const std::string dong = row["dong"];
    // These are the townships that may appear with the present trade data. A data file with road
    // addresses in other townships of the county needs this line extended.
    EXPECT_TRUE(dong == "양평읍" || dong == "강상면" || dong == "양서면") << row.dump();
  }
  // Names are compared as sets, so one that occurs in two townships counts once on both sides.
  EXPECT_EQ(listed, apartments);
}

// A zone that does not exist is answered like a zone without sales: success and zero records.
TEST_F(CatalogueTest, UnknownZoneListsNothing) {
  json reply = List("jibun", "서울특별시", "영등포구", "없는동", "");
  EXPECT_EQ(reply["results"], "1");
  EXPECT_EQ(reply["records"], "0");
  EXPECT_TRUE(reply["rows"].empty());
}

// Apart from the account, this is the request that succeeds for 여의도동 above, so the refusal can
// only come from the account name.
TEST_F(CatalogueTest, UnknownAccountIsRefused) {
  json reply = Ask({{"key1", "addresslist"},
                    {"key2", OfficeProcess::Key2()},
                    {"param1", "stranger"},
                    {"param2", "jibun"},
                    {"param3", "서울특별시"},
                    {"param4", "영등포구"},
                    {"param5", "여의도동"},
                    {"param6", ""}});
  EXPECT_EQ(reply["results"], "0");
  EXPECT_FALSE(reply["msg"].get<std::string>().empty());
}

}  // namespace
}  // namespace kelvane::test
