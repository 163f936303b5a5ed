// Characters that a reply writes as JSON escapes ("\uXXXX") pass the Korean
// code page as the body's own bytes do. They used to arrive untouched, so a
// character that CP949 lacks reached the store, which refuses it: a fetched
// row written that way was skipped instead of stored with "?".
#include <gtest/gtest.h>

#include <string>

#include "common/text.h"
#include "exchange/fetch_reply.h"
#include "net/reply.h"

namespace kelvane {
namespace {

TEST(ReplyEscapeTest, EscapedCharactersPassTheCodePage) {
  struct Case {
    const char* member;  // the member's JSON text, between the quotes
    std::string text;    // what reading it gives
  };
  const Case cases[] = {
      {R"(\uc815\uc0c1)", "정상"},       // Hangul syllables, which CP949 has
      {R"(A\u0030\u0031)", "A01"},       // ASCII
      {R"(\u6f22\u5b57)", "漢字"},       // Hanja that CP949 has
      {R"(A\u7749B)", "A?B"},            // a Hanja that CP949 lacks
      {R"(\u1e9e \uac00)", "? 가"},      // a Latin letter that it lacks
      {R"(\ud83d\ude00\uac00)", "?가"},  // a surrogate pair: an emoji
      {R"(\"quoted\" \\ \/)", "\"quoted\" \\ /"},
  };
  for (const Case& c : cases) {
    const std::string body = std::string(R"({"results":"1","records":"1","msg":")") + c.member +
                             R"(","rows":[{"code":")" + c.member + R"("}]})";
    const Reply reply = Reply::Parse(body);
    EXPECT_EQ(reply.Text("msg"), c.text) << c.member;
    EXPECT_EQ(reply.Rows("rows")[0].Text("code"), c.text) << c.member;
    EXPECT_TRUE(FitsCp949(reply.Text("msg"))) << c.member;
    // Read again: the same text.
    EXPECT_EQ(reply.View("msg"), c.text) << c.member;
  }
}

TEST(ReplyEscapeTest, FetchedRowWithAnEscapedCharacterIsReadWithItsQuestionMark) {
  const std::string body =
      R"({"results":"1","records":"1","records_detail":"0","records_group":"0",)"
      R"("rows":[{"code":"A0001","addr":"\u7749\uac00","sido":"s","gugun":"g",)"
      R"("dong":"d","ri":""}]})";
  const FetchedBaseDb db = ReadFetchReply(body, AddressSystem::Jibun);
  ASSERT_EQ(db.zones.size(), 1u);
  EXPECT_EQ(db.zones[0][1], "?가");
  EXPECT_TRUE(db.skipped.empty());
}

}  // namespace
}  // namespace kelvane
