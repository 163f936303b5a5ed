// Reading a fetch reply into rows, before any table is touched.
#include "exchange/fetch_reply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvane {
namespace {

// Feeds hand-written JSON replies to ReadFetchReply and checks the rows, counts and skipped
// entries that come back, without a store, window or network. The cases cover three outcomes: a
// body that is wrong as a whole throws ReplyError, the results and records values decide whether
// the lists are read, and a single unreadable row is noted in `skipped` while the others are kept.
// Texts turns the fixed-size rows into string vectors that compare with literals. Its `count` must
// not exceed N and cuts off trailing values, as for lot-number details, where five of the seven
// are compared.
template <std::size_t N>
std::vector<std::vector<std::string>> Texts(const std::vector<FetchedValues<N>>& rows,
                                            std::size_t count = N) {
  std::vector<std::vector<std::string>> out;
  for (const auto& row : rows) {
    std::vector<std::string> values;
    for (std::size_t i = 0; i < count; ++i) values.emplace_back(row[i]);
    out.push_back(std::move(values));
  }
  return out;
}

// A zone with all of its members, so in the count cases it is the counts alone that decide whether
// it is read.
const char* kZone = R"({"code":"A0001","addr":"서울특별시 강남구 역삼동","sido":"서울특별시",)"
                    R"("gugun":"강남구","dong":"역삼동","ri":""})";

// One pair of counts with its expected outcome. The texts are pasted into the body as they stand,
// so a case can send a quoted string, a bare number or null.
struct CountCase {
  const char* name;
  std::string results;  // JSON values as written
  std::string records;
  bool replace;
  // The number `results` is read as, which is reported even when nothing is to be replaced.
  std::int64_t results_value;
};

TEST(FetchReplyTest, ResultsAndRecordsDecideWhetherAnythingIsRead) {
  // In these cases only two counts above zero lead to a replace: 2 and 3 do, 0 and 3 or 2 and 0 do
  // not. Blanks are ignored and fractions cut, so " 1.9 " reads as 1. A null count gives no
  // replace, whereas a missing one throws.
  const std::vector<CountCase> cases = {
      {"one_and_zero", "\"1\"", "\"0\"", false, 1},
      {"zero", "\"0\"", "\"3\"", false, 0},
      {"minus_one", "\"-1\"", "\"0\"", false, -1},
      {"two_and_zero", "\"2\"", "\"0\"", false, 2},
      {"two_and_three", "\"2\"", "\"3\"", true, 2},
      {"numbers", "1", "1", true, 1},
      {"blanks_and_decimals", "\" 1.9 \"", "\"4.2\"", true, 1},
      {"null_records", "\"1\"", "null", false, 1},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string body = "{\"results\":" + c.results + ",\"records\":" + c.records +
                             ",\"rows\":[" + kZone +
                             "],\"records_detail\":\"0\","
                             "\"rows_detail\":[],\"records_group\":\"0\",\"rows_group\":[]}";
    const FetchedBaseDb db = ReadFetchReply(body, AddressSystem::Jibun);
    EXPECT_EQ(db.replace, c.replace);
    EXPECT_EQ(db.results, c.results_value);
    // The body holds one zone in every case, so a count of 0 here means the list was present and
    // left unread.
    EXPECT_EQ(db.zones.size(), c.replace ? 1u : 0u);
  }
}

TEST(FetchReplyTest, ListsAreWalkedByTheirOwnLengthAndCountsOnlyGateThem) {
  std::string zones;
  // Builds A0001 to A0007. The single digit is appended to "A000", so the loop cannot go past 9
  // without changing the width of the code.
  for (int i = 1; i <= 7; ++i) {
    if (i > 1) zones += ",";
    zones += R"({"code":"A000)" + std::to_string(i) +
             R"(","addr":"a","sido":"s","gugun":"g",)"
             R"("dong":"d","ri":"r"})";
  }
  // A complete detail, so its absence from the result can come only from its count of 0, not from
  // a row that could not be read.
  const std::string detail = R"({"code":"JUA0001","dcode":"0001","daddr":"래미안","dbunji":"1",)"
                             R"("gno":"2"})";
  const std::string group = R"({"gno":"1","gname":"아파트"})";
  // records 5 but 7 zones; the detail list is present but its count is 0.
  const std::string body = R"({"results":"1","records":"5","rows":[)" + zones +
                           R"(],"records_detail":"0","rows_detail":[)" + detail +
                           R"(],"records_group":"9","rows_group":[)" + group + "]}";
  const FetchedBaseDb db = ReadFetchReply(body, AddressSystem::Jibun);
  EXPECT_EQ(db.zones.size(), 7u);
  EXPECT_TRUE(db.details.empty());
  // The group count says 9 but the list has one entry, and one is read: a count that is too high
  // neither fails nor adds empty rows.
  ASSERT_EQ(db.groups.size(), 1u);
  EXPECT_EQ(Texts(db.groups), (std::vector<std::vector<std::string>>{{"1", "아파트"}}));
}

TEST(FetchReplyTest, LotNumberRowsAreTrimmedAndMapped) {
  // Mixes numbers and strings for counts and group numbers, since both forms are accepted. Only
  // outer blanks go: the quotes in the address and the blank inside 오피스 텔 must survive.
  const std::string body =
      R"({"results":1,"records":1,)"
      R"("rows":[{"code":" A0001 ","addr":"  서울 '본점'  ","sido":"서울특별시","gugun":"강남구",)"
      R"("dong":"역삼동","ri":" \t"}],)"
      R"("records_detail":2,"rows_detail":[)"
      R"({"code":"JUA0001","dcode":"0001","daddr":" 래미안 ","dbunji":" 12-3 ","gno":2},)"
      R"({"code":"JUA0001","dcode":"0002","daddr":"x","dbunji":null,"gno":""}],)"
      R"("records_group":"1","rows_group":[{"gno":" 3 ","gname":" 오피스 텔 "}]})";
  const FetchedBaseDb db = ReadFetchReply(body, AddressSystem::Jibun);
  EXPECT_EQ(Texts(db.zones), (std::vector<std::vector<std::string>>{
                                 {"A0001", "서울 '본점'", "서울특별시", "강남구", "역삼동", ""}}));
  // Null and empty values both become empty text, and the numeric group 2 becomes "2". The two
  // values left out here are not filled from a lot-number reply's own members.
  EXPECT_EQ(Texts(db.details, 5),
            (std::vector<std::vector<std::string>>{{"JUA0001", "0001", "래미안", "12-3", "2"},
                                                   {"JUA0001", "0002", "x", "", ""}}));
  EXPECT_EQ(Texts(db.groups), (std::vector<std::vector<std::string>>{{"3", "오피스 텔"}}));
  // A null member does not make its row unreadable; the skipping test below shows that a missing
  // member does.
  EXPECT_TRUE(db.skipped.empty());
}

TEST(FetchReplyTest, RoadDetailsTakeTheRoadNameIntoDongWhenThereIsNoTownship) {
  const std::string body =
      R"({"results":"1","records":"1",)"
      R"("rows":[{"code":"A0001","addr":"부산 기장군 기장읍","sido":"부산광역시",)"
      R"("gugun":"기장군","dong":"기장읍"}],"records_detail":"2","rows_detail":[)"
      R"({"code":"ROA0001","dcode":"0001","daddr":"현대","ddong":"  ","dnewdong":"해운대로",)"
      R"("dnewbunji":"12","gno":"1"},)"
      R"({"code":"ROA0001","dcode":"0002","daddr":"삼성","ddong":"기장읍","dnewdong":"차성로",)"
      R"("dnewbunji":"7","gno":"0"}],"records_group":"0","rows_group":[]})";
  const FetchedBaseDb db = ReadFetchReply(body, AddressSystem::Road);
  // A road zone has no ri; its sixth value stays empty.
  EXPECT_EQ(Texts(db.zones),
            (std::vector<std::vector<std::string>>{
                {"A0001", "부산 기장군 기장읍", "부산광역시", "기장군", "기장읍", ""}}));
  // The order is code, detail code, complex, dong, ri, group and building number. In the first row
  // `ddong` is only blanks, so 해운대로 moves into the dong place and ri stays empty; the second row
  // has a township and keeps both.
  EXPECT_EQ(Texts(db.details), (std::vector<std::vector<std::string>>{
                                   {"ROA0001", "0001", "현대", "해운대로", "", "1", "12"},
                                   {"ROA0001", "0002", "삼성", "기장읍", "차성로", "0", "7"}}));
}

TEST(FetchReplyTest, RowsThatCannotBeReadAreSkippedAndListed) {
  const std::string body =
      R"({"results":"1","records":"3","rows":[)"
      R"({"code":"A0001","addr":"a","sido":"s","gugun":"g","ri":"r"},)"  // no dong
      R"("not an object",)"
      R"({"code":"A0003","addr":"a","sido":"s","gugun":"g","dong":"d","ri":"r"},)"
      R"({"code":"A0004","addr":{"x":1},"sido":"s","gugun":"g","dong":"d","ri":"r"}],)"
      R"("records_detail":"1","rows_detail":[{"code":"JUA0003","dcode":"0001"}],)"
      R"("records_group":"0","rows_group":[]})";
  const FetchedBaseDb db = ReadFetchReply(body, AddressSystem::Jibun);
  ASSERT_EQ(db.zones.size(), 1u);
  // The third entry is the only good one. It is kept although its neighbours on both sides fail,
  // so one bad row does not end the reading of the list.
  EXPECT_EQ(db.zones[0][0], "A0003");
  EXPECT_TRUE(db.details.empty());
  // Three zones and one detail, in the order the lists are read. Asserted because the entries are
  // indexed below.
  ASSERT_EQ(db.skipped.size(), 4u);
  EXPECT_EQ(db.skipped[0].list, "rows");
  EXPECT_EQ(db.skipped[0].index, 0u);
  EXPECT_EQ(db.skipped[1].index, 1u);
  // The index is the position in the reply's list, not a count of failures: the good zone at 2 is
  // passed over, so the third failure is at 3.
  EXPECT_EQ(db.skipped[2].index, 3u);
  EXPECT_EQ(db.skipped[3].list, "rows_detail");
}

TEST(FetchReplyTest, AReplyThatCannotBeReadAsAWholeThrows) {
  // A count must be present even beside an empty list, and a count above zero needs its list. Each
  // body is expected to throw rather than give a partial result that could replace stored rows.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"not_json", "<html><body>500 Internal Server Error</body></html>"},
      {"empty", ""},
      {"cut_short", R"({"results":"1","records":"1","rows":[{"code":"A0001","addr":"a)"},
      {"array", R"([{"results":"1","records":"1"}])"},
      {"no_results", R"({"records":"1","rows":[]})"},
      {"no_records", R"({"results":"1","rows":[]})"},
      {"no_rows", R"({"results":"1","records":"1","records_detail":"0","records_group":"0"})"},
      {"rows_not_a_list", R"({"results":"1","records":"1","rows":{"code":"A0001"},)"
                          R"("records_detail":"0","records_group":"0"})"},
      {"no_detail_count", R"({"results":"1","records":"1","rows":[],"rows_detail":[],)"
                          R"("records_group":"0","rows_group":[]})"},
      {"detail_list_missing", R"({"results":"1","records":"1","rows":[],"records_detail":"4",)"
                              R"("records_group":"0","rows_group":[]})"},
      {"group_list_missing", R"({"results":"1","records":"1","rows":[],"records_detail":"0",)"
                             R"("rows_detail":[],"records_group":"2"})"},
      {"count_out_of_range", R"({"results":"1","records":"99999999999","rows":[]})"},
      // Faults past the members that are read: the whole body is checked.
      {"colon_for_a_comma", R"({"results":"1","records":"1":"rows":[]})"},
      {"colon_before_the_end", R"({"results":"","records":"":}})"},
      {"trailing_brace", R"({"results":"0","records":"0"}})"},
      {"trailing_text", R"({"results":"0","records":"0"} and more)"},
      {"bad_literal_in_an_unread_member",
       R"({"results":"1","records":"1","rows":[],"records_detail":"0","records_group":"0",)"
       R"("note":[tru]})"},
      {"bad_escape_in_an_unread_member",
       R"({"results":"1","records":"1","rows":[],"records_detail":"0","records_group":"0",)"
       R"("note":"\q"})"},
  };
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    EXPECT_THROW(ReadFetchReply(body, AddressSystem::Jibun), ReplyError);
  }
}

TEST(FetchReplyTest, TextOutsideTheKoreanCodePageReadsAsQuestionMarks) {
  // The detail and group lists are left out altogether, which is accepted because their counts are
  // 0; with a count above zero the same gap throws.
  const std::string body =
      R"({"results":"1","records":"1","rows":[{"code":"A0001","addr":"카페 ☕ 거리",)"
      R"("sido":"s","gugun":"g","dong":"d","ri":""}],"records_detail":"0","records_group":"0"})";
  const FetchedBaseDb db = ReadFetchReply(body, AddressSystem::Jibun);
  ASSERT_EQ(db.zones.size(), 1u);
  // The cup is one character of three UTF-8 bytes and gives a single question mark, so replacement
  // goes by character and the Korean text around it is unchanged.
  EXPECT_EQ(db.zones[0][1], "카페 ? 거리");
}

}  // namespace
}  // namespace kelvane
