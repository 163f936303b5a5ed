#include <windows.h>

#include <string>

#include "platform/code_page.h"

namespace kelvane {
namespace {

constexpr UINT kKorean = 949;

// Converted a piece at a time: one character the code pages cannot carry
// across sends only its piece down the path of a few system calls per
// character, and no size handed to the system exceeds what an int holds.
constexpr std::size_t kPiece = 64 * 1024;

// Windows' code page 949 carries more than iconv's CP949: its user-defined
// rows (C9, FE) as private-use characters, 0x80 as U+0080 and 0xFF as a
// private-use character. They mean nothing outside the PC that defined them;
// refused as iconv refuses them, so that both systems give the same text.
bool BeyondCommonCp949(wchar_t c) {
  return (c >= 0x80 && c <= 0x9F) || (c >= 0xE000 && c <= 0xF8FF);
}

// Converts all of `in` or nothing: false at the first byte or character the
// code pages cannot carry across exactly. `in` is at most a piece long.
bool ConvertStrictly(CodePageDirection direction, std::string_view in, std::wstring& wide,
                     std::string& out) {
  out.clear();
  if (in.empty()) return true;
  const UINT from = direction == CodePageDirection::kUtf8ToCp949 ? CP_UTF8 : kKorean;
  const UINT to = direction == CodePageDirection::kUtf8ToCp949 ? kKorean : CP_UTF8;
  const int in_size = static_cast<int>(in.size());
  const int wide_size =
      ::MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, in.data(), in_size, nullptr, 0);
  if (wide_size <= 0) return false;
  wide.resize(static_cast<std::size_t>(wide_size));
  ::MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, in.data(), in_size, wide.data(), wide_size);
  for (wchar_t c : wide) {
    if (BeyondCommonCp949(c)) return false;
  }
  // A character the Korean code page lacks would become its default
  // character; the flag tells, and best fits (look-alikes) are refused.
  BOOL used_default = FALSE;
  const DWORD flags = to == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL* used_default_flag = to == CP_UTF8 ? nullptr : &used_default;
  const int out_size = ::WideCharToMultiByte(to, flags, wide.data(), wide_size, nullptr, 0, nullptr,
                                             used_default_flag);
  if (out_size <= 0 || used_default) return false;
  out.resize(static_cast<std::size_t>(out_size));
  ::WideCharToMultiByte(to, flags, wide.data(), wide_size, out.data(), out_size, nullptr,
                        used_default_flag);
  return !used_default;
}

// The end of the next piece, on a character's boundary. A byte below 0x41 is
// a character of its own in both UTF-8 and CP949 (no trail byte is that low),
// so a piece ends after the last such byte; text without one is walked
// character by character.
std::size_t PieceEnd(std::string_view in, SkipRefused skip) {
  if (in.size() <= kPiece) return in.size();
  for (std::size_t end = kPiece; end > 0; --end) {
    if (static_cast<unsigned char>(in[end - 1]) < 0x41) return end;
  }
  std::size_t end = 0;
  while (end < kPiece) {
    std::size_t length = skip(in.substr(end));
    end += length == 0 ? 1 : length;
  }
  return end < in.size() ? end : in.size();
}

// Character by character, so that each refused place becomes one "?" as it
// does with iconv. `skip` gives the length of one character of the source as
// well as of a refused place.
std::size_t ConvertEachCharacter(CodePageDirection direction, std::string_view in, std::string& out,
                                 SkipRefused skip, std::wstring& wide) {
  std::size_t replaced = 0;
  std::string piece;
  while (!in.empty()) {
    std::size_t length = skip(in);
    if (length == 0 || length > in.size()) length = 1;
    if (ConvertStrictly(direction, in.substr(0, length), wide, piece)) {
      out += piece;
    } else {
      out.push_back('?');
      ++replaced;
    }
    in.remove_prefix(length);
  }
  return replaced;
}

}  // namespace

std::size_t ConvertCodePage(CodePageDirection direction, std::string_view in, std::string& out,
                            SkipRefused skip) {
  out.clear();
  out.reserve(in.size() + in.size() / 2);
  std::size_t replaced = 0;
  std::wstring wide;
  std::string piece;
  while (!in.empty()) {
    const std::string_view part = in.substr(0, PieceEnd(in, skip));
    if (ConvertStrictly(direction, part, wide, piece)) {
      out += piece;
    } else {
      replaced += ConvertEachCharacter(direction, part, out, skip, wide);
    }
    in.remove_prefix(part.size());
  }
  return replaced;
}

}  // namespace kelvane
