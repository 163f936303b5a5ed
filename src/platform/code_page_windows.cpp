#include <windows.h>

#include <string>

#include "platform/code_page.h"

namespace kelvane {
namespace {

constexpr UINT kKorean = 949;

// Converts all of `in` or nothing: false at the first byte or character the
// code pages cannot carry across exactly.
bool ConvertStrictly(CodePageDirection direction, std::string_view in, std::string& out) {
  out.clear();
  if (in.empty()) return true;
  const UINT from = direction == CodePageDirection::kUtf8ToCp949 ? CP_UTF8 : kKorean;
  const UINT to = direction == CodePageDirection::kUtf8ToCp949 ? kKorean : CP_UTF8;
  const int in_size = static_cast<int>(in.size());
  const int wide_size =
      ::MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, in.data(), in_size, nullptr, 0);
  if (wide_size <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  ::MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, in.data(), in_size, wide.data(), wide_size);
  // A character the Korean code page lacks would become its default
  // character; the flag tells, and best fits (look-alikes) are refused.
  BOOL used_default = FALSE;
  const DWORD flags = to == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL* used_default_flag = to == CP_UTF8 ? nullptr : &used_default;
  const int out_size = ::WideCharToMultiByte(to, flags, wide.data(), wide_size, nullptr, 0,
                                             nullptr, used_default_flag);
  if (out_size <= 0 || used_default) return false;
  out.resize(static_cast<std::size_t>(out_size));
  ::WideCharToMultiByte(to, flags, wide.data(), wide_size, out.data(), out_size, nullptr,
                        used_default_flag);
  return !used_default;
}

}  // namespace

std::size_t ConvertCodePage(CodePageDirection direction, std::string_view in, std::string& out,
                            SkipRefused skip) {
  if (ConvertStrictly(direction, in, out)) return 0;
  // Something in it is refused: character by character, so that each refused
  // place becomes one "?" as it does with iconv. `skip` gives the length of
  // one character of the source as well as of a refused place.
  out.clear();
  std::size_t replaced = 0;
  std::string piece;
  while (!in.empty()) {
    std::size_t length = skip(in);
    if (length == 0 || length > in.size()) length = 1;
    if (ConvertStrictly(direction, in.substr(0, length), piece)) {
      out += piece;
    } else {
      out.push_back('?');
      ++replaced;
    }
    in.remove_prefix(length);
  }
  return replaced;
}

}  // namespace kelvane
