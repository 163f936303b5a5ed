// The text of a reply as the program keeps it: UTF-8 passed through the
// Korean code page, so characters that it lacks (and invalid bytes) read as
// "?", and numbers written as the shortest text that reads back as them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kelvane {

// UTF-8 to the program's text: each character that CP949 lacks, and each
// invalid byte, becomes "?"; everything else stays as it is.
std::string DecodeReplyText(std::string_view body);

// DecodeReplyText where the text lies: the text never grows, so it is written
// over from its front.
void DecodeReplyTextInPlace(std::string& text);

// True when the text holds only ASCII and Hangul syllables, which the code
// page keeps as they are (most replies).
bool KeptByCodePage(std::string_view text);

// The texts of numbers read from a reply: 1 gives "1", 2.5 gives "2.5". Each
// distinct value is written once and kept as long as this object, so reading
// a member again costs no memory.
class NumberTexts {
 public:
  std::string_view Of(std::int64_t number);
  std::string_view Of(std::uint64_t number);
  std::string_view Of(double number);

 private:
  std::unordered_map<std::int64_t, std::string> int_texts_;
  std::unordered_map<std::uint64_t, std::string> uint_texts_;
  std::unordered_map<std::uint64_t, std::string> double_texts_;  // by bit pattern
};

}  // namespace kelvane
