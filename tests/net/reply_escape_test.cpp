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

// The fetch reads the zones, the details and the groups in three walks of the
// reply. Each walk unescapes into the same buffer from its start, so a zone's
// text written with escapes used to be overwritten by the first escaped name
// or text of a later walk before the zones reached the store.
TEST(ReplyEscapeTest, EscapedZoneTextsOutliveTheWalksOfDetailsAndGroups) {
  struct Case {
    const char* name;
    AddressSystem system;
    const char* detail;  // a detail row, with escapes in a name or a text
    const char* group;   // a group row
  };
  const Case cases[] = {
      {"escaped detail member name", AddressSystem::Road,
       R"({"code":"A0001","dcode":"1","daddr":"x","ddong":"","dnewdong":"r",)"
       R"("d\u006eewbunji":"152","gno":"1"})",
       R"({"gno":"1","gname":"g"})"},
      {"escaped detail text", AddressSystem::Jibun,
       R"({"code":"A0001","dcode":"1","daddr":"\uc5ed\uc0bc\\XYZW","dbunji":"1","gno":"1"})",
       R"({"gno":"1","gname":"g"})"},
      {"escaped group text only", AddressSystem::Jibun,
       R"({"code":"A0001","dcode":"1","daddr":"x","dbunji":"1","gno":"1"})",
       R"({"gno":"1","gname":"\u0041\u0042\u0043\u0044\u0045\u0046\u0047"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string body =
        std::string(R"({"results":1,"records":1,"records_detail":1,"records_group":1,)") +
        R"("rows":[{"code":"A0001","addr":"\uc11c\uc6b8 K\\KKKK","sido":"s\"q","gugun":"g",)" +
        R"("dong":"d","ri":""}],"rows_detail":[)" + c.detail + R"(],"rows_group":[)" + c.group +
        "]}";
    const FetchedBaseDb db = ReadFetchReply(body, c.system);
    ASSERT_EQ(db.zones.size(), 1u);
    EXPECT_EQ(db.zones[0][1], "서울 K\\KKKK");
    EXPECT_EQ(db.zones[0][2], "s\"q");
    ASSERT_EQ(db.details.size(), 1u);
    EXPECT_EQ(db.details[0][0], "A0001");
    ASSERT_EQ(db.groups.size(), 1u);
    EXPECT_TRUE(db.skipped.empty());
  }
  // The details' and groups' own escaped texts, read after the zones.
  const std::string body =
      R"({"results":1,"records":1,"records_detail":1,"records_group":1,)"
      R"("rows":[{"code":"\u0041\u0031","addr":"a","sido":"s","gugun":"g","dong":"d","ri":""}],)"
      R"("rows_detail":[{"code":"\u0041\u0031","dcode":"1","daddr":"\uc5ed\\","dbunji":"1",)"
      R"("gno":"1"}],"rows_group":[{"gno":"1","gname":"\uadf8\ub8f9\/1"}]})";
  const FetchedBaseDb db = ReadFetchReply(body, AddressSystem::Jibun);
  ASSERT_EQ(db.zones.size(), 1u);
  ASSERT_EQ(db.details.size(), 1u);
  ASSERT_EQ(db.groups.size(), 1u);
  EXPECT_EQ(db.zones[0][0], "A1");
  EXPECT_EQ(db.details[0][0], "A1");
  EXPECT_EQ(db.details[0][2], "역\\");
  EXPECT_EQ(db.groups[0][1], "그룹/1");
}

}  // namespace
}  // namespace kelvane
