// Small text helpers shared by the server's parts. Texts are UTF-8 byte strings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvane::office {

std::string Trim(std::string_view text);
std::string ToLowerAscii(std::string_view text);
bool StartsWith(std::string_view text, std::string_view prefix);
bool EndsWith(std::string_view text, std::string_view suffix);
// Splits on every occurrence of `separator`; an empty text gives one empty piece.
std::vector<std::string> Split(std::string_view text, char separator);
// Splits on runs of blanks, dropping empty pieces.
std::vector<std::string> Words(std::string_view text);
bool IsValidUtf8(std::string_view text);
// Parses an optionally signed decimal integer that fills the whole text.
bool ParseInteger(std::string_view text, long long& value);

}  // namespace kelvane::office
