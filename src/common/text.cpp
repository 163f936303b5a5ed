#include "common/text.h"

#include <cstdint>
#include <stdexcept>

#include "platform/code_page.h"

namespace kelvane {
namespace {

std::size_t ToCp949(std::string_view utf8, std::string& out,
                    std::size_t (*skip)(std::string_view)) {
  return ConvertCodePage(CodePageDirection::kUtf8ToCp949, utf8, out, skip);
}

std::size_t FromCp949(std::string_view cp949, std::string& out,
                      std::size_t (*skip)(std::string_view)) {
  return ConvertCodePage(CodePageDirection::kCp949ToUtf8, cp949, out, skip);
}

// Length of the well-formed UTF-8 sequence at the start of `s`, 0 when none.
// With `prefix` set: the length of the longest start of a well-formed
// sequence instead (at least 1), so that a cut character counts as one.
std::size_t Utf8SequenceLength(std::string_view s, bool prefix = false) {
  if (s.empty()) return 0;
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(0);
  if (c < 0x80) return 1;
  std::size_t n;
  std::uint32_t lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;  // overlong
    if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;  // overlong
    if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return prefix ? 1 : 0;
  }
  for (std::size_t i = 1; i < n; ++i) {
    bool ok = i < s.size() && b(i) >= (i == 1 ? lo : 0x80) && b(i) <= (i == 1 ? hi : 0xBF);
    if (!ok) return prefix ? i : 0;
  }
  return n;
}

// At a refused UTF-8 place drop one whole character, or one byte when the
// bytes are not UTF-8 at all.
std::size_t SkipUtf8(std::string_view rest) { return Utf8SequenceLength(rest, true); }

// At a refused CP949 place drop a lead byte with its trail byte when there is
// one, so that one bad double-byte character gives one "?".
std::size_t SkipCp949(std::string_view rest) {
  auto lead = static_cast<unsigned char>(rest[0]);
  if (lead >= 0x81 && lead <= 0xFE && rest.size() >= 2) {
    auto trail = static_cast<unsigned char>(rest[1]);
    bool trail_ok = (trail >= 0x41 && trail <= 0x5A) || (trail >= 0x61 && trail <= 0x7A) ||
                    (trail >= 0x81 && trail <= 0xFE);
    if (trail_ok) return 2;
  }
  return 1;
}

struct Measure {
  std::size_t length = 0;
  bool fits = true;
};

// Addresses are ASCII and Hangul syllables almost throughout; both are
// measured without the converter. Anything else goes through it.
Measure MeasureCp949(std::string_view utf8) {
  Measure m;
  std::size_t i = 0;
  while (i < utf8.size()) {
    auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      ++m.length;
      ++i;
      continue;
    }
    std::size_t n = Utf8SequenceLength(utf8.substr(i));
    if (n == 3) {
      std::uint32_t cp = ((c & 0x0Fu) << 12) |
                         ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6) |
                         (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
      if (cp >= 0xAC00 && cp <= 0xD7A3) {  // every Hangul syllable is in CP949
        m.length += 2;
        i += 3;
        continue;
      }
    }
    if (n == 0) {
      m.fits = false;
      ++m.length;
      i += Utf8SequenceLength(utf8.substr(i), true);
      continue;
    }
    std::string out;
    if (ToCp949(utf8.substr(i, n), out, SkipUtf8) != 0) m.fits = false;
    m.length += out.size();
    i += n;
  }
  return m;
}

constexpr std::uint32_t kFirstSyllable = 0xAC00;
constexpr std::uint32_t kLastSyllable = 0xD7A3;

// The CP949 bytes of every Hangul syllable, taken once from the converter:
// address texts are mostly syllables, and a table lookup is far cheaper than
// the converter for each.
const std::string& SyllableTable() {
  static const std::string table = [] {
    std::string all;
    for (std::uint32_t cp = kFirstSyllable; cp <= kLastSyllable; ++cp) {
      all.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      all.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      all.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    std::string out;
    if (ToCp949(all, out, SkipUtf8) != 0 ||
        out.size() != 2 * (kLastSyllable - kFirstSyllable + 1)) {
      throw std::runtime_error("the converter lacks Hangul syllables in CP949");
    }
    return out;
  }();
  return table;
}

// The syllable's code point when a Hangul syllable starts at `s`, else 0.
std::uint32_t SyllableAt(std::string_view s, std::size_t i) {
  if (i + 3 > s.size()) return 0;
  auto c = static_cast<unsigned char>(s[i]);
  if (c < 0xEA || c > 0xED) return 0;
  auto b1 = static_cast<unsigned char>(s[i + 1]);
  auto b2 = static_cast<unsigned char>(s[i + 2]);
  if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) return 0;
  std::uint32_t cp = ((c & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
  return cp >= kFirstSyllable && cp <= kLastSyllable ? cp : 0;
}

}  // namespace

std::string Utf8ToCp949(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  const std::string& syllables = SyllableTable();
  std::string piece;
  std::size_t i = 0;
  while (i < utf8.size()) {
    // ASCII and syllables directly; any other run through the converter.
    std::size_t run = i;
    while (run < utf8.size() && static_cast<unsigned char>(utf8[run]) < 0x80) ++run;
    out.append(utf8.substr(i, run - i));
    i = run;
    while (i < utf8.size()) {
      std::uint32_t cp = SyllableAt(utf8, i);
      if (cp == 0) break;
      out.append(syllables, 2 * (cp - kFirstSyllable), 2);
      i += 3;
    }
    std::size_t other = i;
    while (other < utf8.size() && static_cast<unsigned char>(utf8[other]) >= 0x80 &&
           SyllableAt(utf8, other) == 0) {
      ++other;
    }
    if (other > i) {
      ToCp949(utf8.substr(i, other - i), piece, SkipUtf8);
      out += piece;
      i = other;
    }
  }
  return out;
}

std::string Cp949ToUtf8(std::string_view cp949) {
  std::string out;
  FromCp949(cp949, out, SkipCp949);
  return out;
}

std::optional<std::string> Cp949ToUtf8Exact(std::string_view cp949) {
  std::string out;
  if (FromCp949(cp949, out, SkipCp949) != 0) return std::nullopt;
  return out;
}

bool FitsCp949(std::string_view utf8) { return MeasureCp949(utf8).fits; }

std::size_t Cp949Length(std::string_view utf8) { return MeasureCp949(utf8).length; }

bool FitsCp949Width(std::string_view utf8, std::size_t width) {
  if (utf8.size() <= width) {
    // Every CP949 character is at most as long as its UTF-8 form, so only
    // whether it exists at all is in question, and for ASCII not even that.
    bool ascii = true;
    for (char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return true;
  }
  Measure m = MeasureCp949(utf8);
  return m.fits && m.length <= width;
}

std::string ThroughCp949(std::string_view utf8) { return Cp949ToUtf8(Utf8ToCp949(utf8)); }

bool IsValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t n = Utf8SequenceLength(bytes.substr(i));
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string Trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string ToLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

namespace {

// Standard UU lines carry at most 45 bytes; longer input continues in further
// groups, each with its own length character, on the same line.
constexpr std::size_t kUuLineBytes = 45;

char UuChar(unsigned value) { return value == 0 ? '`' : static_cast<char>(value + 0x20); }

// Both the grave accent and the blank stand for 0, as UU decoders accept.
int UuValue(char c) {
  auto u = static_cast<unsigned char>(c);
  if (u < 0x20 || u > 0x60) return -1;
  return (u - 0x20) & 0x3F;
}

}  // namespace

std::string UuEncode(std::string_view bytes) {
  std::string out;
  if (bytes.empty()) return out;
  for (std::size_t start = 0; start < bytes.size(); start += kUuLineBytes) {
    std::string_view chunk = bytes.substr(start, kUuLineBytes);
    out.push_back(UuChar(static_cast<unsigned>(chunk.size())));
    for (std::size_t i = 0; i < chunk.size(); i += 3) {
      unsigned b0 = static_cast<unsigned char>(chunk[i]);
      unsigned b1 = i + 1 < chunk.size() ? static_cast<unsigned char>(chunk[i + 1]) : 0;
      unsigned b2 = i + 2 < chunk.size() ? static_cast<unsigned char>(chunk[i + 2]) : 0;
      out.push_back(UuChar(b0 >> 2));
      out.push_back(UuChar(((b0 & 0x03) << 4) | (b1 >> 4)));
      out.push_back(UuChar(((b1 & 0x0F) << 2) | (b2 >> 6)));
      out.push_back(UuChar(b2 & 0x3F));
    }
  }
  return out;
}

std::string UuDecode(std::string_view line) {
  // A line end that came along with the value is not part of it.
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  std::string out;
  std::size_t pos = 0;
  while (pos < line.size()) {
    int count = UuValue(line[pos++]);
    if (count < 0) return {};
    std::size_t groups = (static_cast<std::size_t>(count) + 2) / 3;
    if (line.size() - pos < groups * 4) return {};
    std::string chunk;
    for (std::size_t g = 0; g < groups; ++g) {
      int v[4];
      for (int k = 0; k < 4; ++k) {
        v[k] = UuValue(line[pos++]);
        if (v[k] < 0) return {};
      }
      chunk.push_back(static_cast<char>((v[0] << 2) | (v[1] >> 4)));
      chunk.push_back(static_cast<char>(((v[1] & 0x0F) << 4) | (v[2] >> 2)));
      chunk.push_back(static_cast<char>(((v[2] & 0x03) << 6) | v[3]));
    }
    chunk.resize(static_cast<std::size_t>(count));
    out += chunk;
    // Only a full line is followed by another group.
    if (static_cast<std::size_t>(count) != kUuLineBytes && pos < line.size()) return {};
  }
  return out;
}

}  // namespace kelvane
