// The row texts of the save: each field's treatments, in their order, and the
// split of the details into requests.
#include "exchange/row_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvane {
namespace {

// Each of these helpers starts from an empty string, so what it returns is the text of that one
// row and can be compared whole.
std::string JibunZone(const ZoneRowValues& row) {
  std::string out;
  AppendJibunZoneRow(out, row);
  return out;
}
std::string RoadZone(const ZoneRowValues& row) {
  std::string out;
  AppendRoadZoneRow(out, row);
  return out;
}
std::string JibunDetail(const JibunDetailValues& row) {
  std::string out;
  AppendJibunDetailRow(out, row);
  return out;
}
std::string RoadDetail(const RoadDetailValues& row) {
  std::string out;
  AppendRoadDetailRow(out, row);
  return out;
}
std::string Group(const GroupRowValues& row) {
  std::string out;
  AppendGroupRow(out, row);
  return out;
}

// The name goes into SCOPED_TRACE, so a failing entry identifies itself. The text is the whole row
// with its closing "||", so a missing or swapped field fails as well as a wrong value.
template <typename Row>
struct Case {
  const char* name;
  Row row;
  std::string text;
};

// Separators go first, then an empty value becomes "x", and after that quotes and signs are
// scrubbed. So "&|^" ends as "x" while "*" ends as an empty field. Blanks around the last three
// fields stay, as in "동 ", though those around the code are trimmed.
TEST(RowTextTest, LotNumberZoneRows) {
  const std::vector<Case<ZoneRowValues>> cases = {
      {"plain",
       {"A0001", "서울 강남구 역삼동", "서울특별시", "강남구", "역삼동", "x1"},
       "A0001|서울 강남구 역삼동|서울특별시|강남구|역삼동|x1||"},
      {"separators_removed",
       {"A0002", "b", "s", "강&남|구^", "d&", "r|"},
       "A0002|b|s|강남구|d|r||"},
      {"empty_becomes_x_bigo_stays_empty",
       {" A0003 ", "  ", " 서울 ", "", "", ""},
       "A0003||서울|x|x|x||"},
      {"scrubbed_after_stripping",
       {"A0004", "'본점'", "s", "*", "$#+'", "a*b"},
       "A0004|'본점'|s|||ab||"},
      {"only_separators", {"A0005", "b", "s", "&|^", "동 ", " 리"}, "A0005|b|s|x|동 | 리||"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JibunZone(c.row), c.text);
  }
}

// No scrubbing step here: "'a'*" keeps its quotes and star. Separators still go before the check
// for an empty value, so "|" becomes "x" and "s&" becomes "s".
TEST(RowTextTest, RoadZoneRowsAreOnlyStripped) {
  const std::vector<Case<ZoneRowValues>> cases = {
      {"plain",
       {"A0001", "부산 기장군 기장읍", "부산광역시", "기장군", "기장읍", ""},
       "A0001|부산 기장군 기장읍|부산광역시|기장군|기장읍|x||"},
      {"quote_and_star_stay", {" A0002 ", "'a'*", "s&", "|", "d", "r"}, "A0002|'a'*|s|x|d|r||"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RoadZone(c.row), c.text);
  }
}

// EXT1 comes out as a whole number: "2.5" is cut to 2, "-3" keeps its sign, and an empty value,
// "1.2.3" or plain text falls back to 0. An empty BIGO becomes "x", but one emptied by scrubbing
// does not.
TEST(RowTextTest, LotNumberDetailRows) {
  const std::vector<Case<JibunDetailValues>> cases = {
      {"plain", {"JUA0001", "0001", "래미안", "123-4", "2"}, "JUA0001|0001|래미안|123-4|2||"},
      {"empty_values", {"JUA0001", "0002", "", "", ""}, "JUA0001|0002|x|x|0||"},
      {"ext1_decimal_cut", {"JUA0001", "0003", "a", "b", "2.5"}, "JUA0001|0003|a|b|2||"},
      {"ext1_negative_kept", {"JUA0001", "0004", "a", "b", "-3"}, "JUA0001|0004|a|b|-3||"},
      {"ext1_two_points", {"JUA0001", "0005", "a", "b", "1.2.3"}, "JUA0001|0005|a|b|0||"},
      {"ext1_text", {"JUA0001", "0006", "a", "b", "그룹"}, "JUA0001|0006|a|b|0||"},
      // BIGO: stripped, scrubbed, then trimmed; a name of only "*" ends up empty.
      {"bigo_star", {"JUA0001", "0007", "*", "1", "1"}, "JUA0001|0007||1|1||"},
      {"bigo_blanks_after_scrub",
       {"JUA0001", "0008", " 래미안 '1' ", "1", "1"},
       "JUA0001|0008|래미안 1|1|1||"},
      // RI: trimmed first, so blanks alone become "x"; a lone "*" becomes empty.
      {"ri_blanks", {"JUA0001", "0009", "a", "   ", "1"}, "JUA0001|0009|a|x|1||"},
      {"ri_star", {"JUA0001", "0010", "a", "*", "1"}, "JUA0001|0010|a||1||"},
      {"separators", {" JUA0001 ", " 0011 ", "a&b|c^d", "1&2", " 7 "}, "JUA0001|0011|abcd|12|7||"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JibunDetail(c.row), c.text);
  }
}

// The fifth value decides how the fourth is read. With a road name there, the fourth is the town;
// when it is blank, the fourth is itself the road name and the town goes out as "x". The last two
// values change places on the way: "1", "12" ends as "12|1".
TEST(RowTextTest, RoadDetailRowsSplitTownAndRoadName) {
  const std::vector<Case<RoadDetailValues>> cases = {
      {"township",
       {"ROA0001", "0001", "현대", "기장읍", "차성로", "1", "12"},
       "ROA0001|0001|현대|기장읍|차성로|12|1||"},
      {"no_township",
       {"ROA0001", "0002", "자이", " 해운대로 ", "", "", ""},
       "ROA0001|0002|자이|x|해운대로|0|0||"},
      {"road_of_blanks_is_no_road",
       {"ROA0001", "0003", "a", "해운대로", "  ", "2.5", "-3"},
       "ROA0001|0003|a|x|해운대로|-3|2||"},
      {"scrubbed", {"ROA0001", "0004", "'a'+b", "d#", "r$", "x", "y"}, "ROA0001|0004|ab|d|r|0|0||"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RoadDetail(c.row), c.text);
  }
}

TEST(RowTextTest, GroupRows) {
  EXPECT_EQ(Group({" 1 ", "아파트"}), "1|아파트||");
  EXPECT_EQ(Group({"2", "오피스&텔'"}), "2|오피스텔||");
  EXPECT_EQ(Group({"3", ""}), "3|x||");
  // GroupText joins the rows with nothing between them, since each row already closes with "||";
  // no groups give an empty text, not an "x".
  EXPECT_EQ(GroupText({}), "");
  EXPECT_EQ(GroupText({{"1", "a"}, {"2", "b"}}), "1|a||2|b||");
}

// Counts the closing "||" of rows, moving two characters on after each hit. This holds only for
// rows with no empty field: "JUA0001|0007||1|1||" would count as two.
std::size_t RowCount(const std::string& text) {
  std::size_t count = 0;
  for (std::size_t at = text.find("||"); at != std::string::npos; at = text.find("||", at + 2)) {
    ++count;
  }
  return count;
}

// The fields are all filled, as RowCount needs, and the codes run from 1 without padding, so a
// code tells a row's place in the list.
std::vector<JibunDetailValues> JibunDetails(std::size_t count) {
  std::vector<JibunDetailValues> rows;
  for (std::size_t i = 0; i < count; ++i) {
    rows.push_back({"JUA0001", std::to_string(i + 1), "단지", "1", "0"});
  }
  return rows;
}

// The number of requests is details / 200 + 1: exactly 200 rows give a full batch and an empty
// one, and 0 rows still give one empty batch.
TEST(RowTextTest, LotNumberDetailsGoInBatchesOf200AndALastRequest) {
  struct BatchCase {
    std::size_t details;
    std::vector<std::size_t> batches;
  };
  const std::vector<BatchCase> cases = {
      {0, {0}}, {1, {1}}, {199, {199}}, {200, {200, 0}}, {201, {200, 1}}, {450, {200, 200, 50}},
  };
  for (const BatchCase& c : cases) {
    SCOPED_TRACE(c.details);
    const JibunSaveTexts texts =
        BuildJibunSaveTexts({{"A0001", "a", "s", "g", "d", "r"}}, {}, JibunDetails(c.details));
    std::vector<std::size_t> rows;
    for (const std::string& batch : texts.detail_batches) rows.push_back(RowCount(batch));
    EXPECT_EQ(rows, c.batches);
    EXPECT_EQ(texts.zones, "A0001|a|s|g|d|r||");
    EXPECT_EQ(texts.groups, "");
  }
  // The rows keep their order across the batches.
  const JibunSaveTexts texts = BuildJibunSaveTexts({}, {}, JibunDetails(201));
  EXPECT_TRUE(texts.detail_batches[0].starts_with("JUA0001|1|"));
  EXPECT_EQ(texts.detail_batches[1], "JUA0001|201|단지|1|0||");
}

// The first five fields take at most 500 rows each and the sixth takes whatever is left: 4000 - 5
// * 500 = 1500. Unused fields are present but empty.
TEST(RowTextTest, RoadDetailsFillSixFieldsOf500Rows) {
  struct FieldCase {
    std::size_t details;
    std::vector<std::size_t> fields;
  };
  const std::vector<FieldCase> cases = {
      {0, {0, 0, 0, 0, 0, 0}},
      {500, {500, 0, 0, 0, 0, 0}},
      {1234, {500, 500, 234, 0, 0, 0}},
      {4000, {500, 500, 500, 500, 500, 1500}},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.details);
    std::vector<RoadDetailValues> details;
    for (std::size_t i = 0; i < c.details; ++i) {
      details.push_back({"ROA0001", std::to_string(i + 1), "a", "d", "r", "0", "1"});
    }
    const RoadSaveTexts texts = BuildRoadSaveTexts({}, {}, details);
    std::vector<std::size_t> rows;
    for (const std::string& field : texts.details) rows.push_back(RowCount(field));
    EXPECT_EQ(rows, c.fields);
    if (c.details > 501) {
      EXPECT_TRUE(texts.details[1].starts_with("ROA0001|501|"));
    }
  }
}

}  // namespace
}  // namespace kelvane
