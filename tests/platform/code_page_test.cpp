// The bytes both systems give for what CP949 does not plainly hold: iconv on
// Linux and code page 949 on Windows must agree, so that a script written on
// one PC reads back the same everywhere. Run on Linux and under Wine.
#include <gtest/gtest.h>

#include <string>

#include "common/text.h"

namespace kelvane::test {
namespace {

struct FromCp949Case {
  const char* what;
  std::string cp949;
  std::string utf8;
};

TEST(CodePageTest, Cp949BytesGiveTheSameTextOnBothSystems) {
  const FromCp949Case cases[] = {
      {"user-defined row C9", "\xC9\xA1", "?"},
      {"user-defined row FE", "\xFE\xA1", "?"},
      {"user-defined between syllables", "\xB0\xA1\xC9\xA1\xB3\xAA", "가?나"},
      {"lead byte and a blank", "\xB0\xA1\xB0 1", "가? 1"},
      {"lead byte at the end", "1\xB0", "1?"},
      {"lone 0x80",
       "a\x80"
       "b",
       "a?b"},
      {"lone 0xFF",
       "a\xFF"
       "b",
       "a?b"},
      {"extended syllable", "\x8C\x63", "똠"},
      {"symbols", "\xA1\xA1\xA2\xE6\xA3\xDC", "\u3000€￦"},
  };
  for (const FromCp949Case& c : cases) EXPECT_EQ(Cp949ToUtf8(c.cp949), c.utf8) << c.what;
}

struct ToCp949Case {
  const char* what;
  std::string utf8;
  std::string cp949;
};

TEST(CodePageTest, TextGivesTheSameCp949BytesOnBothSystems) {
  const ToCp949Case cases[] = {
      {"outside CP949", "가😀나", "\xB0\xA1?\xB3\xAA"},
      {"no-break space",
       "1\u00A0"
       "2",
       "1?2"},
      {"circled letter CP949 lacks", "\u327E", "?"},
      {"private use, the user-defined rows on Windows", "\uE000", "?"},
      {"C1 control", "\u0080", "?"},
      {"hanja and symbols", "各丁€￦·", "\xCA\xC0\xEF\xCB\xA2\xE6\xA3\xDC\xA1\xA4"},
      {"cut sequence", "a\xE4\xB8", "a?"},
  };
  for (const ToCp949Case& c : cases) EXPECT_EQ(Utf8ToCp949(c.utf8), c.cp949) << c.what;
}

std::string Repeat(const std::string& text, std::size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// Texts longer than the pieces they are converted in, with a refused place
// among them: each refused place is one "?", the rest converted exactly, with
// blanks between characters and without any.
TEST(CodePageTest, ALongTextKeepsEverythingButItsRefusedPlaces) {
  for (const std::string& unit : {std::string("\xB0\xA1\xB3\xAA "), std::string("\xB0\xA1")}) {
    const std::string utf8_unit = Cp949ToUtf8(unit);
    const std::size_t half = 70000 / unit.size();
    const std::string cp949 =
        Repeat(unit, half) + "\x80" + Repeat(unit, half) + "\xC9\xA1" + Repeat(unit, half) + "\xB0";
    const std::string utf8 = Repeat(utf8_unit, half) + "?" + Repeat(utf8_unit, half) + "?" +
                             Repeat(utf8_unit, half) + "?";
    EXPECT_EQ(Cp949ToUtf8(cp949), utf8) << unit.size();
    EXPECT_FALSE(Cp949ToUtf8Exact(cp949).has_value());
  }
  // Hanja go through the converter (syllables do not): a long run of them.
  const std::size_t half = 40000;
  const std::string utf8 = Repeat("各", half) + "😀" + Repeat("丁", half);
  const std::string cp949 = Repeat("\xCA\xC0", half) + "?" + Repeat("\xEF\xCB", half);
  EXPECT_EQ(Utf8ToCp949(utf8), cp949);
  EXPECT_EQ(Cp949ToUtf8(cp949), Repeat("各", half) + "?" + Repeat("丁", half));
}

}  // namespace
}  // namespace kelvane::test
