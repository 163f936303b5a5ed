#include "net/reply_text.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <vector>

#include "common/text.h"

namespace kelvane {

namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// A Hangul syllable (U+AC00..U+D7A3) starts at p: CP949 has every one of them,
// so the common Korean text needs no conversion at all.
bool IsHangulSyllable(const unsigned char* p, const unsigned char* end) {
  if (end - p < 3 || p[0] < 0xEA || p[0] > 0xED) return false;
  if (!IsContinuation(p[1]) || !IsContinuation(p[2])) return false;
  unsigned code = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
  return code >= 0xAC00 && code <= 0xD7A3;
}

// The first byte from p on that may need the code page: one that is neither
// ASCII nor part of a Hangul syllable.
const unsigned char* NextRun(const unsigned char* p, const unsigned char* end) {
  while (p < end) {
    // Plain ASCII goes eight bytes at a time.
    if (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        p += 8;
        continue;
      }
    }
    if (*p < 0x80) {
      ++p;
    } else if (IsHangulSyllable(p, end)) {
      p += 3;
    } else {
      return p;
    }
  }
  return end;
}

// The end of the run of other characters (or invalid bytes) that starts at p:
// the next ASCII byte or Hangul syllable, which no sequence can swallow.
const unsigned char* RunEnd(const unsigned char* p, const unsigned char* end) {
  ++p;
  while (p < end && *p >= 0x80 && !IsHangulSyllable(p, end)) ++p;
  return p;
}

std::string_view View(const unsigned char* from, const unsigned char* to) {
  return std::string_view(reinterpret_cast<const char*>(from), static_cast<std::size_t>(to - from));
}

const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

std::string DecodeReplyText(std::string_view body) {
  const unsigned char* p = Bytes(body);
  const unsigned char* end = p + body.size();
  std::string out;
  out.reserve(body.size());
  while (true) {
    const unsigned char* run = NextRun(p, end);
    out += View(p, run);
    if (run == end) break;
    p = RunEnd(run, end);
    out += ThroughCp949(View(run, p));
  }
  return out;
}

// DecodeReplyText where the text lies: a character the code page keeps keeps
// its bytes, one it lacks becomes a single "?", so the text never grows and
// is written over from its front. Should a run ever come out longer, the
// rest is decoded into a new text instead.
void DecodeReplyTextInPlace(std::string& text) {
  unsigned char* base = reinterpret_cast<unsigned char*>(text.data());
  const unsigned char* end = base + text.size();
  const unsigned char* p = NextRun(base, end);
  std::size_t written = static_cast<std::size_t>(p - base);
  while (p != end) {
    const unsigned char* run_end = RunEnd(p, end);
    const std::string decoded = ThroughCp949(View(p, run_end));
    if (decoded.size() > static_cast<std::size_t>(run_end - base) - written) {
      std::string out(reinterpret_cast<const char*>(base), written);
      out += decoded;
      out += DecodeReplyText(View(run_end, end));
      text = std::move(out);
      return;
    }
    std::memcpy(base + written, decoded.data(), decoded.size());
    written += decoded.size();
    p = run_end;
    const unsigned char* next = NextRun(p, end);
    std::memmove(base + written, p, static_cast<std::size_t>(next - p));
    written += static_cast<std::size_t>(next - p);
    p = next;
  }
  text.resize(written);
}

bool KeptByCodePage(std::string_view text) {
  return NextRun(Bytes(text), Bytes(text) + text.size()) == Bytes(text) + text.size();
}

namespace {

// The shortest text that reads back as the number: 1 gives "1", 2.5 "2.5".
template <typename Key, typename T>
std::string_view NumberText(std::unordered_map<Key, std::string>& texts, Key key, T number) {
  auto [place, added] = texts.try_emplace(key);
  if (added) {
    char text[64];
    auto [end, error] = std::to_chars(text, text + sizeof text, number);
    place->second = error == std::errc() ? std::string(text, end) : std::string("0");
  }
  return place->second;
}

// Codes and counts are mostly small numbers: their texts are made once.
constexpr std::int64_t kSmallNumbers = 1024;

}  // namespace

std::string_view NumberTexts::Of(std::int64_t number) {
  if (number >= 0 && number < kSmallNumbers) {
    static const std::vector<std::string> texts = [] {
      std::vector<std::string> made;
      for (std::int64_t i = 0; i < kSmallNumbers; ++i) made.push_back(std::to_string(i));
      return made;
    }();
    return texts[static_cast<std::size_t>(number)];
  }
  return NumberText(int_texts_, number, number);
}

std::string_view NumberTexts::Of(std::uint64_t number) {
  return NumberText(uint_texts_, number, number);
}

std::string_view NumberTexts::Of(double number) {
  return NumberText(double_texts_, std::bit_cast<std::uint64_t>(number), number);
}

}  // namespace kelvane
