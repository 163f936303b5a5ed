/*
 * Checks conversion between UTF-8 and the Korean code page, with its byte counts and width limits,
 * then trimming, lowering and uuencoding. Two parameterised suites cover text that the code page
 * holds, which must survive both ways, and text that it lacks, which must turn into question
 * marks. A stored byte file serves as reference for all Hangul syllables. The uuencode tests
 * compare fixed lines before they try round trips, since a round trip alone would pass if both
 * directions shared an error.
 */
#include "common/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kelvane {
namespace {

// Korean texts with their CP949 bytes as the Korean Windows code page gives them.
struct Cp949Case {
  const char* utf8;
  std::string cp949;
};

class Cp949Bytes : public ::testing::TestWithParam<Cp949Case> {};

// All functions must agree on one text: "서울 101동" takes 4 + 1 + 3 + 2 = 10 bytes, and Cp949Length
// has to name the size that Utf8ToCp949 produces.
TEST_P(Cp949Bytes, ConvertBothWaysExactly) {
  const auto& c = GetParam();
  EXPECT_EQ(Utf8ToCp949(c.utf8), c.cp949);
  EXPECT_EQ(Cp949ToUtf8(c.cp949), c.utf8);
  EXPECT_EQ(Cp949ToUtf8Exact(c.cp949), std::optional<std::string>(c.utf8));
  EXPECT_EQ(Cp949Length(c.utf8), c.cp949.size());
  EXPECT_TRUE(FitsCp949(c.utf8));
  EXPECT_EQ(ThroughCp949(c.utf8), c.utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Cp949Bytes,
    ::testing::Values(Cp949Case{"", ""}, Cp949Case{"A0001", "A0001"},
                      Cp949Case{"가나다", "\xB0\xA1\xB3\xAA\xB4\xD9"},
                      // outside KS X 1001 but in the extended code page
                      Cp949Case{"똠힣", "\x8C\x63\xC6\x52"}, Cp949Case{"各丁", "\xCA\xC0\xEF\xCB"},
                      Cp949Case{"서울 101동", "\xBC\xAD\xBF\xEF 101\xB5\xBF"}));

struct MissingCase {
  const char* utf8;
  const char* through;  // what comes back after a trip through CP949
  std::size_t length;   // CP949 bytes, each missing character counting 1
};

class MissingFromCp949 : public ::testing::TestWithParam<MissingCase> {};

TEST_P(MissingFromCp949, BecomesQuestionMark) {
  const auto& c = GetParam();
  EXPECT_FALSE(FitsCp949(c.utf8));
  EXPECT_EQ(ThroughCp949(c.utf8), c.through);
  EXPECT_EQ(Cp949Length(c.utf8), c.length);
  EXPECT_EQ(Utf8ToCp949(c.utf8).size(), c.length);
  // Width does not help here: a text with a missing character is refused although it is far
  // shorter than 100 bytes.
  EXPECT_FALSE(FitsCp949Width(c.utf8, 100));
}

INSTANTIATE_TEST_SUITE_P(Texts, MissingFromCp949,
                         ::testing::Values(MissingCase{"😀", "?", 1}, MissingCase{"a😀b", "a?b", 3},
                                           MissingCase{"𠀀", "?", 1},
                                           MissingCase{"가𠀀나", "가?나", 5},
                                           // invalid UTF-8: a lone trail byte, a cut sequence
                                           MissingCase{"x\x80y", "x?y", 3},
                                           MissingCase{"\xEA\xB0", "?", 1}));

// The bytes of the Korean code page for the text below, made once with iconv
// and checked against Windows' code page 949: the reference on both systems.
std::string EverySyllableInCp949() {
  // Binary mode keeps the bytes as stored; text mode on Windows would translate some of them.
  std::ifstream in(std::filesystem::path(KELVANE_SOURCE_DIR) / "tests/common/data/every_syllable.cp949",
                   std::ios::binary);
  // An ASSERT would not compile in a function that returns a value, so the caller stops on an
  // empty result instead.
  EXPECT_TRUE(in.is_open());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Utf8ToCp949, EverySyllableAsTheConverterGivesIt) {
  std::string text;
  // Runs over the 11,172 Hangul syllables and writes each as three UTF-8 bytes: 0xAC00 becomes EA
  // B0 80.
  for (char32_t cp = 0xAC00; cp <= 0xD7A3; ++cp) {
    text.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    text.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    // Mixes ASCII, Hanja and symbols between the syllables. The stored file follows the same
    // pattern, so a change here needs new reference bytes.
    if (cp % 97 == 0) text += " 101-2 ";
    if (cp % 101 == 0) text += "各丁①ㄱ";
  }
  std::string expected = EverySyllableInCp949();
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(Utf8ToCp949(text), expected);
  EXPECT_EQ(Cp949Length(text), expected.size());
  EXPECT_EQ(Cp949ToUtf8(expected), text);
}

TEST(Cp949ToUtf8, InvalidBytesBecomeQuestionMarkAndExactRefuses) {
  // 0xFF is never a lead byte; 0xB0 at the end lacks its trail byte.
  EXPECT_EQ(Cp949ToUtf8("a\xFF"
                        "b"),
            "a?b");
  EXPECT_EQ(Cp949ToUtf8("\xB0\xA1\xB0"), "가?");
  // The exact form returns no text at all, so a caller can tell a replaced byte from a real
  // question mark.
  EXPECT_EQ(Cp949ToUtf8Exact("a\xFF"
                             "b"),
            std::nullopt);
  EXPECT_EQ(Cp949ToUtf8Exact("\xB0\xA1\xB0"), std::nullopt);
}

TEST(FitsCp949Width, CountsHangulAsTwoBytes) {
  const std::string ten = "가나다라마바사아자차";
  // Ten syllables are 30 bytes in UTF-8 but 20 in CP949, and the limit itself still fits.
  EXPECT_TRUE(FitsCp949Width(ten, 20));
  EXPECT_FALSE(FitsCp949Width(ten + "카", 20));
  EXPECT_FALSE(FitsCp949Width(ten, 19));
  EXPECT_TRUE(FitsCp949Width(std::string(20, 'x'), 20));
  EXPECT_FALSE(FitsCp949Width(std::string(21, 'x'), 20));
  EXPECT_TRUE(FitsCp949Width("", 0));
  // Hanja: three UTF-8 bytes, two CP949 bytes
  EXPECT_TRUE(FitsCp949Width("各丁", 4));
  EXPECT_FALSE(FitsCp949Width("各丁", 3));
}

TEST(IsValidUtf8, TellsWellFormedFromBroken) {
  EXPECT_TRUE(IsValidUtf8(""));
  EXPECT_TRUE(IsValidUtf8("abc 가나 😀 𠀀"));
  // Among these are overlong forms (C0 AF, E0 80 AF), a surrogate (ED A0 80), a value above 10FFFF
  // (F4 90 80 80) and sequences that are cut off.
  for (const char* bad : {"\x80", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                          "\xEA\xB0", "\xFF", "a\xC3"}) {
    EXPECT_FALSE(IsValidUtf8(bad)) << ::testing::PrintToString(std::string(bad));
  }
}

// Control characters count as blanks, so a text of nothing else becomes empty.
TEST(Trim, RemovesBlanksAndControlsAtBothEndsOnly) {
  EXPECT_EQ(Trim("  Shop01 \t\r\n"), "Shop01");
  EXPECT_EQ(Trim("a b"), "a b");
  EXPECT_EQ(Trim(" \x01\x1F "), "");
  EXPECT_EQ(Trim(""), "");
  EXPECT_EQ(Trim(" 가나 "), "가나");
}

TEST(ToLowerAscii, LowersOnlyAsciiLetters) {
  EXPECT_EQ(ToLowerAscii("Shop01-ABZ"), "shop01-abz");
  EXPECT_EQ(ToLowerAscii("가A"), "가a");
}

TEST(UuEncode, RemembersShop01AsUuLine) {
  // 6 bytes: "&", then "sho" -> "<VAO" and "p01" -> "<#`Q"
  EXPECT_EQ(UuEncode("shop01"), "&<VAO<#`Q");
  EXPECT_EQ(UuDecode("&<VAO<#`Q"), "shop01");
}

TEST(UuEncode, PadsPartialGroupWithGraveAccents) {
  // The first character is 32 plus the byte count, here "!" for 1. The bits of "a" give 24 and 16,
  // written "8" and "0"; the two unused places are zero and appear as grave accents.
  EXPECT_EQ(UuEncode("a"), "!80``");
  EXPECT_EQ(UuEncode("ab"), "\"86(`");
  EXPECT_EQ(UuEncode(""), "");
}

TEST(UuEncode, RoundTripsAnyBytes) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  // The sizes cover partial groups and both sides of 45, the usual limit of a uuencoded line.
  // Longer input must still come out as one line without blanks.
  for (std::size_t n : {1u, 2u, 3u, 44u, 45u, 46u, 90u, 200u, 256u}) {
    std::string bytes = all.substr(0, n);
    std::string line = UuEncode(bytes);
    EXPECT_EQ(line.find_first_of(" \r\n"), std::string::npos);
    EXPECT_EQ(UuDecode(line), bytes) << n;
  }
  EXPECT_EQ(UuDecode(UuEncode("가나다shop")), "가나다shop");
}

TEST(UuDecode, AcceptsBlankForZeroAndLineEnd) {
  EXPECT_EQ(UuDecode("&<VAO<# Q"), "shop01");
  EXPECT_EQ(UuDecode("&<VAO<#`Q\r\n"), "shop01");
}

// Empty text is the sign of failure, so it cannot be told from an encoded empty text. "&"
// announces 6 bytes, which need exactly 8 characters: fewer, more, or characters outside the
// alphabet, such as small letters, make the whole line unreadable.
TEST(UuDecode, UnreadableLineGivesEmptyText) {
  for (const char* bad :
       {"", "`", "&<VAO", "&<VAO<#`", "&<VAO<#`Qxyz", "hello", "&<vao<#`q", "!80``!80``"}) {
    EXPECT_EQ(UuDecode(bad), "") << bad;
  }
}

}  // namespace
}  // namespace kelvane
