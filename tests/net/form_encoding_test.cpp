/*
 * Checks the percent-encoding of form values with both spellings of a blank, then how FormBody
 * joins encoded pairs into one request body.
 */
#include "net/form_encoding.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

struct EncodingCase {
  std::string input;
  std::string plus;       // blanks as "+"
  std::string percent20;  // blanks as "%20"
};

TEST(FormEncodingTest, KeepsOnlyLettersDigitsAndFourMarks) {
  // Encoding works byte by byte: "서울" is six UTF-8 bytes and gives six escapes. The control-byte
  // input states its length of 4, since it begins with a zero byte that would otherwise end the
  // string.
  const EncodingCase cases[] = {
      {"", "", ""},
      {"abcXYZ019", "abcXYZ019", "abcXYZ019"},
      {"*-._", "*-._", "*-._"},
      {"a b", "a+b", "a%20b"},
      {"a&b", "a%26b", "a%26b"},
      {"x=y", "x%3Dy", "x%3Dy"},
      {"1+1", "1%2B1", "1%2B1"},
      {"100%", "100%25", "100%25"},
      {"A0001|", "A0001%7C", "A0001%7C"},
      {"서울", "%EC%84%9C%EC%9A%B8", "%EC%84%9C%EC%9A%B8"},
      {std::string("\x00\x1f\x7f\xff", 4), "%00%1F%7F%FF", "%00%1F%7F%FF"},
      {"~!'()", "%7E%21%27%28%29", "%7E%21%27%28%29"},
  };
  for (const EncodingCase& c : cases) {
    EXPECT_EQ(FormEncode(c.input, BlankEncoding::Plus), c.plus) << c.input;
    EXPECT_EQ(FormEncode(c.input, BlankEncoding::Percent20), c.percent20) << c.input;
  }
}

TEST(FormEncodingTest, BodyJoinsPairsInOrderAndEncodesNamesToo) {
  EXPECT_EQ(FormBody({}), "");
  EXPECT_EQ(FormBody({{"key1", "login"}}), "key1=login");
  // Pairs keep the given order, unsorted, and blanks become "+" unless told otherwise.
  EXPECT_EQ(FormBody({{"b", "2"}, {"a", "1 1"}, {"a b", "&"}}), "b=2&a=1+1&a+b=%26");
  // An empty name or value keeps its "=", so the pair is not dropped.
  EXPECT_EQ(FormBody({{"empty", ""}, {"", "v"}}), "empty=&=v");
  EXPECT_EQ(FormBody({{"a", "1 1"}}, BlankEncoding::Percent20), "a=1%201");
}

}  // namespace
}  // namespace kelvane
