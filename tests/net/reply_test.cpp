/*
 * Pins how a server's JSON reply is parsed, judged for success and read. Each test hands a body to
 * Reply::Parse, which refuses malformed replies at once, and then asks the Reply for its verdict,
 * single members or lists of rows, whose faults surface only when they are read. Strings are
 * expected to come out as if they had passed through the CP949 code page. The last tests compare
 * parsing in place with parsing a copy, and read a generated reply of about 30 MB.
 */
#include "net/reply.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/text.h"

namespace kelvane {
namespace {

// The three checks differ only in how they read "results"; "records" must be above zero for all of
// them. " 1 " passes Trimmed and WholeNumber but not AsReceived, while "01" and 2 pass WholeNumber
// alone. Text after the digits does no harm: "3 rows" still counts as a positive number of
// records.
TEST(ReplyTest, SuccessTestVariants) {
  struct Case {
    const char* body;
    // Expected verdicts, one for each ResultsCheck, in the order in which the loop below asks for
    // them.
    bool trimmed, as_received, whole_number;
  };
  const Case cases[] = {
      {R"({"results":1,"records":1})", true, true, true},
      {R"({"results":"1","records":"1"})", true, true, true},
      {R"({"results":" 1 ","records":1})", true, false, true},
      {R"({"results":"01","records":1})", false, false, true},
      {R"({"results":"1","records":"0"})", false, false, false},
      {R"({"results":1,"records":0})", false, false, false},
      {R"({"results":"0","records":5})", false, false, false},
      {R"({"results":2,"records":5})", false, false, true},
      {R"({"results":"1","records":"3 rows"})", true, true, true},
      {R"({"results":"1","records":-4})", false, false, false},
      {R"({"results":true,"records":1})", false, false, false},
      {R"({"results":null,"records":1})", false, false, false},
      {R"({"results":"1","records":null})", false, false, false},
  };
  for (const Case& c : cases) {
    Reply reply = Reply::Parse(c.body);
    EXPECT_EQ(reply.Succeeded(ResultsCheck::Trimmed), c.trimmed) << c.body;
    EXPECT_EQ(reply.Succeeded(ResultsCheck::AsReceived), c.as_received) << c.body;
    EXPECT_EQ(reply.Succeeded(ResultsCheck::WholeNumber), c.whole_number) << c.body;
  }
}

// The throw has to come from Parse itself, so a caller that holds a Reply knows that it is one
// whole JSON object with both "results" and "records". Valid JSON of another shape (an array, a
// string, 42) fails just like truncated text, trailing content or a leading zero.
TEST(ReplyTest, UnreadableRepliesFailWithReplyError) {
  const std::string cases[] = {
      "",
      "   ",
      "not json",
      "<html><body><h1>Not Found</h1></body></html>",
      R"([{"results":1,"records":1}])",
      R"("results")",
      "42",
      R"({"records":1,"rows":[]})",
      R"({"results":1})",
      R"({"results":1,"records":1,"rows":[{"code":"A0001"})",
      R"({"results":1,"records":1,"rows":[{"code":"A00)",
      R"({"results":1,"records":1} trailing)",
      R"({"results":1,"records":1}{"results":1,"records":1})",
      R"({"results":1,"records":01})",
      R"({"results":1,"records":1,})",
      "{\"results\":1,\"records\":1,\"msg\":\"a\x01b\"}",
  };
  for (const std::string& body : cases) {
    EXPECT_THROW(Reply::Parse(body), ReplyError) << body;
  }
}

// Parse asks only that "results" and "records" are present, not what kind they are, so this body
// parses. The kind is checked by the getter that reads the member.
TEST(ReplyTest, MembersOfTheWrongKindFailWhenRead) {
  Reply reply = Reply::Parse(
      R"({"results":{"a":1},"records":[1],"rows":"none","rows_detail":[1,"x",{"code":{"x":1}}]})");
  EXPECT_THROW(reply.Succeeded(), ReplyError);
  EXPECT_THROW(reply.Text("results"), ReplyError);
  EXPECT_THROW(reply.Int("records"), ReplyError);
  EXPECT_THROW(reply.Rows("rows"), ReplyError);
  // A list that is absent fails like one of the wrong kind; it does not read as an empty list.
  EXPECT_THROW(reply.Rows("rows_group"), ReplyError);
  // The list opens although two of its elements are no objects, and size() counts them too.
  // Indexing is what checks an element: 0 and 1 throw there, 2 is an object and fails only at its
  // "code", and 3 lies past the end and throws as well.
  ReplyRows details = reply.Rows("rows_detail");
  ASSERT_EQ(details.size(), 3u);
  EXPECT_THROW(details[0], ReplyError);
  EXPECT_THROW(details[1], ReplyError);
  EXPECT_THROW(details[2].Text("code"), ReplyError);
  EXPECT_THROW(details[3], ReplyError);
}

// 99999999999 does not fit a 32-bit integer (at most 2147483647). Succeeded throws here instead of
// answering false, while Text still gives the digits, so the value can be shown.
TEST(ReplyTest, NumbersOutsideTheIntegerRangeFail) {
  Reply reply = Reply::Parse(R"({"results":"1","records":"99999999999"})");
  EXPECT_THROW(reply.Succeeded(), ReplyError);
  EXPECT_EQ(reply.Text("records"), "99999999999");
}

TEST(ReplyTest, MemberTexts) {
  Reply reply = Reply::Parse(R"({"results":"1","records":2,"msg":"  로그인 실패  ",
      "serverdate":"2026-12-15","int":-17,"big":12345678901234,"half":2.5,"whole":1.0,
      "exp":1e3,"yes":true,"no":false,"nothing":null,"escaped":"a\"b\\c\u0041\n",
      "rows":[]})");
  // Numbers come out in their shortest plain form: 1.0 as "1", 1e3 as "1000". Strings keep their
  // outer spaces and have their escapes resolved, and null reads as empty text.
  const std::pair<const char*, const char*> cases[] = {
      {"results", "1"},
      {"records", "2"},
      {"msg", "  로그인 실패  "},
      {"serverdate", "2026-12-15"},
      {"int", "-17"},
      {"big", "12345678901234"},
      {"half", "2.5"},
      {"whole", "1"},
      {"exp", "1000"},
      {"yes", "true"},
      {"no", "false"},
      {"nothing", ""},
      {"escaped", "a\"b\\cA\n"},
  };
  for (const auto& [name, text] : cases) {
    // Has tells whether the member is there, not whether it has a value: "nothing" is null and
    // still counts.
    EXPECT_TRUE(reply.Has(name)) << name;
    EXPECT_EQ(reply.Text(name), text) << name;
  }
  EXPECT_FALSE(reply.Has("missing"));
  EXPECT_THROW(reply.Text("missing"), ReplyError);
  EXPECT_EQ(reply.Int("records"), 2);
  EXPECT_EQ(reply.Rows("rows").size(), 0u);
}

// "records" claims 5 while the array holds 2. The array's own length has to bound a loop, since
// indexing past it throws.
TEST(ReplyTest, ListsAreWalkedByTheirOwnLength) {
  Reply reply = Reply::Parse(R"({"results":"1","records":"5","rows":[
      {"code":"A0001","addr":"서울 강남구 역삼동","gno":7},
      {"code":"A0002","addr":"","gno":null}]})");
  ReplyRows rows = reply.Rows("rows");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Text("code"), "A0001");
  EXPECT_EQ(rows[0].Text("addr"), "서울 강남구 역삼동");
  EXPECT_EQ(rows[0].Text("gno"), "7");
  EXPECT_EQ(rows[1].View("code"), "A0002");
  EXPECT_EQ(rows[1].Text("addr"), "");
  EXPECT_EQ(rows[1].Text("gno"), "");
  EXPECT_TRUE(rows[0].Has("addr"));
  EXPECT_FALSE(rows[0].Has("dong"));
}

TEST(ReplyTest, RowLackingAMemberFailsAtThatRow) {
  Reply reply = Reply::Parse(R"({"results":1,"records":3,"rows":[
      {"apt":"한빛아파트","bunji":"12-3"},{"apt":"두레빌라"},{"apt":"x","bunji":"1"}]})");
  ReplyRows rows = reply.Rows("rows");
  // Counts the rows read to their end. The second row gives its "apt" but throws at "bunji",
  // before the increment, so the count stays at 1.
  std::size_t read = 0;
  try {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      rows[i].Text("apt");
      rows[i].Text("bunji");
      ++read;
    }
    ADD_FAILURE() << "the second row lacks bunji";
  } catch (const ReplyError& error) {
    // The message numbers rows from zero, so "row 1" is the second one.
    EXPECT_NE(std::string(error.what()).find("row 1"), std::string::npos) << error.what();
  }
  EXPECT_EQ(read, 1u);
}

TEST(ReplyTest, TextPassesThroughTheKoreanCodePage) {
  struct Case {
    std::string raw;       // the member's bytes in the reply
    std::string expected;  // its text after reading; empty: as the whole-text conversion gives
  };
  // One literal is split after \xFF because a hex escape takes every hex digit that follows, and
  // the b would become part of it.
  const Case cases[] = {
      {"서울특별시 강남구", "서울특별시 강남구"},
      {"漢字 ① ㈜ ·", "漢字 ① ㈜ ·"},     // all in CP949
      {"가\xF0\x9F\x98\x80나", "가?나"},  // an emoji CP949 lacks
      {"a\xFF"
       "b",
       "a?b"},               // an invalid byte
      {"ẞ 가 ẞ", "? 가 ?"},  // a letter CP949 lacks, on both sides of Hangul
      {"가\xEA\xB0", ""},    // a cut sequence before the quote
      {"\xC0\xAF", ""},      // an overlong slash
      {"\xED\xA0\x80", ""},  // a surrogate
  };
  for (const Case& c : cases) {
    // The bytes go between the quotes unescaped, so a case must not contain a quote or a backslash
    // of its own.
    Reply reply = Reply::Parse(R"({"results":1,"records":1,"msg":")" + c.raw + "\"}");
    // Converting piece by piece must give what converting the whole text gives.
    EXPECT_EQ(reply.Text("msg"), ThroughCp949(c.raw)) << c.raw;
    if (!c.expected.empty()) {
      EXPECT_EQ(reply.Text("msg"), c.expected) << c.raw;
    }
    EXPECT_TRUE(IsValidUtf8(reply.Text("msg"))) << c.raw;
  }
  // The same replacement applies to bare text, without any JSON around it.
  EXPECT_EQ(DecodeReplyText("가\xF0\x9F\x98\x80나"), "가?나");
  EXPECT_EQ(DecodeReplyText("plain ascii"), "plain ascii");
  // Invalid bytes outside a string leave no JSON.
  EXPECT_THROW(Reply::Parse("{\"results\":1,\xFF\"records\":1}"), ReplyError);
}

TEST(ReplyTest, DecodedTextIsTheWholeReply) {
  const std::string body = R"({"results":"0","records":"0","serverdate":"2026-01-01"})";
  Reply reply = Reply::Parse(body);
  EXPECT_EQ(reply.DecodedText(), body);
  Reply moved = std::move(reply);
  // Members must stay readable after a move, so whatever the parsed document points into has to
  // travel with it.
  EXPECT_EQ(moved.Text("serverdate"), "2026-01-01");
}

// A body parsed where it lies (as the fetch does with what it received)
// reads exactly as the same body parsed from a copy, whether or not the
// receiver left room for the parser's padding.
TEST(ReplyTest, ABodyParsedWhereItLiesReadsAsACopyDoes) {
  const std::vector<std::string> messages = {
      "plain ascii",
      "한빛아파트 101동",
      "가\xF0\x9F\x98\x80나",              // a character the code page lacks, between Hangul
      "\xF0\x9F\x98\x80\xF0\x9F\x98\x80",  // only such characters
      "①Ⅱ㈜ café",                         // characters it has, of two and three bytes
      "a\xFF"
      "b\xC3",                       // invalid bytes, one cut off at the end
      "\\u00e9 and \\uD83D\\uDE00",  // escapes
  };
  for (const std::string& message : messages) {
    SCOPED_TRACE(message);
    const std::string body = R"({"results":1,"records":1,"msg":")" + message + "\"}";
    // The optional lets the copy be made inside the try and still be there for the comparisons.
    std::optional<Reply> copied;
    try {
      copied.emplace(Reply::Parse(body));
    } catch (const ReplyError&) {
      // A body that the copying parse refuses must be refused in place too; there is nothing left
      // to compare then.
      EXPECT_THROW(Reply::ParseOwned(body), ReplyError);
      continue;
    }
    for (const bool room : {false, true}) {
      std::string received;
      // Reserved before the assignment, so that the body is copied into a buffer that already has
      // the room.
      if (room) received.reserve(body.size() + Reply::kParsePadding);
      received = body;
      // Taken after the assignment, which may change the buffer, and before the move, which gives
      // the string away.
      const char* where = received.data();
      const Reply owned = Reply::ParseOwned(std::move(received));
      EXPECT_EQ(owned.DecodedText(), copied->DecodedText()) << room;
      EXPECT_EQ(owned.Text("msg"), copied->Text("msg")) << room;
      // With room for the padding, the body is not copied.
      if (room) {
        EXPECT_EQ(owned.DecodedText().data(), where);
      }
    }
  }
}

// Adds whole rows until the target is reached, so the result is slightly longer than asked. "code"
// repeats after 10000 rows, but "dcode" is the row's index: row 10003 has code JUA3 and dcode
// 10003.
std::string BigReply(std::size_t target_bytes) {
  std::string body = R"({"results":"1","records":"1","rows_detail":[)";
  std::size_t rows = 0;
  while (body.size() < target_bytes) {
    if (rows > 0) body += ',';
    body += R"({"code":"JUA)" + std::to_string(rows % 10000) + R"(","dcode":")" +
            std::to_string(rows) + R"(","daddr":"서울특별시 강남구 역삼동 한빛아파트 )" +
            std::to_string(rows) + R"(동","dbunji":"123-45","gno":)" + std::to_string(rows % 9) +
            "}";
    ++rows;
  }
  body += "]}";
  return body;
}

TEST(ReplyTest, ThirtyMegabyteReplyIsReadWhole) {
  std::string body = BigReply(30u << 20);
  Reply reply = Reply::Parse(body);
  ReplyRows rows = reply.Rows("rows_detail");
  ASSERT_GT(rows.size(), 200000u);
  // Rows are numbered from zero, so the last index must equal the last "dcode"; a list that lost
  // or repeated rows would not match.
  std::size_t last = rows.size() - 1;
  EXPECT_EQ(rows[last].Text("dcode"), std::to_string(last));
  EXPECT_EQ(rows[last].Text("daddr"),
            "서울특별시 강남구 역삼동 한빛아파트 " + std::to_string(last) + "동");
  EXPECT_EQ(rows[last].Text("gno"), std::to_string(last % 9));

  // Cut short anywhere, it is no reply at all.
  for (std::size_t cut : {body.size() - 1, body.size() / 2, std::size_t{100}}) {
    // The first cut loses nothing but the closing brace. The view keeps the big body from being
    // copied for each cut.
    EXPECT_THROW(Reply::Parse(std::string_view(body).substr(0, cut)), ReplyError) << cut;
  }
}

}  // namespace
}  // namespace kelvane
