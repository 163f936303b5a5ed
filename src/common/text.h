// Text inside the program is UTF-8. These helpers convert it to and from the
// Korean Windows code page (CP949) where bytes leave for a file kept in that
// code page, and measure texts the way the store's field widths count them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane {

// UTF-8 to CP949; characters that CP949 lacks become "?", invalid UTF-8 bytes too.
std::string Utf8ToCp949(std::string_view utf8);
// CP949 to UTF-8; bytes that are not valid CP949 become "?".
std::string Cp949ToUtf8(std::string_view cp949);
// CP949 to UTF-8, or nothing when any byte is not valid CP949 (for files that
// must be read back exactly or not at all).
std::optional<std::string> Cp949ToUtf8Exact(std::string_view cp949);
// True when every character of the UTF-8 text exists in CP949.
bool FitsCp949(std::string_view utf8);
// The number of CP949 bytes the text takes (a Hangul syllable is 2);
// a character that CP949 lacks counts as the one byte of its "?".
std::size_t Cp949Length(std::string_view utf8);
// True when the text is valid UTF-8, exists in CP949 and takes at most
// `width` CP949 bytes: the test of the store's field widths.
bool FitsCp949Width(std::string_view utf8, std::size_t width);
// Replaces what CP949 lacks (and invalid UTF-8) with "?" and returns UTF-8.
std::string ThroughCp949(std::string_view utf8);
// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);

// Trims blanks and control characters (bytes up to 0x20) from both ends.
std::string Trim(std::string_view text);
std::string ToLowerAscii(std::string_view text);

// UU encoding of one line: a length character, then every three bytes as four
// characters of the alphabet "`" (for 0) and "!" to "_" (1 to 63); a last
// partial group is padded. Decoding accepts what encoding makes and returns
// the empty text for anything it cannot read.
std::string UuEncode(std::string_view bytes);
std::string UuDecode(std::string_view line);

}  // namespace kelvane
