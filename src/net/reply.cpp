#include "net/reply.h"

#include <simdjson.h>

#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/global_module.h"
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

[[noreturn]] void Fail(const std::string& what) { throw ReplyError(what); }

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

namespace {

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

}  // namespace

static_assert(Reply::kParsePadding >= simdjson::SIMDJSON_PADDING);

struct Reply::Impl {
  // The decoded text, followed by the parser's padding (blanks).
  std::string input;
  std::size_t text_size = 0;
  simdjson::dom::parser parser;
  simdjson::dom::object top;
  // The elements of each list read so far, so that rows are reached by index.
  mutable std::vector<std::pair<std::string, std::vector<simdjson::dom::element>>> lists;
  // Numbers written out as text, kept as long as the reply; one text per
  // distinct value, so reading a member again costs no memory.
  mutable std::unordered_map<std::int64_t, std::string> int_texts;
  mutable std::unordered_map<std::uint64_t, std::string> uint_texts;
  mutable std::unordered_map<std::uint64_t, std::string> double_texts;  // by bit pattern
  // A character written as an escape ("\uXXXX") is not among the body's bytes,
  // so the code page pass did not see it: such strings pass it when read, each
  // once, keyed by where the parser keeps them.
  bool has_escapes = false;
  mutable std::unordered_map<const char*, std::string> escaped_texts;

  void Load(std::string_view body) {
    // Most replies are ASCII and Hangul only, which the code page keeps as they
    // are: then the body is copied once, straight into the parser's buffer.
    if (NextRun(Bytes(body), Bytes(body) + body.size()) == Bytes(body) + body.size()) {
      input.reserve(body.size() + kParsePadding);
      input.assign(body);
    } else {
      input = DecodeReplyText(body);
    }
    ParseInput();
  }

  void LoadOwned(std::string body) {
    input = std::move(body);
    DecodeReplyTextInPlace(input);
    ParseInput();
  }

  void ParseInput() {
    text_size = input.size();
    // Within the capacity that the receiver reserved, this moves nothing.
    input.resize(text_size + kParsePadding, ' ');
    const std::string_view text(input.data(), text_size);
    has_escapes = text.find("\\u") != std::string_view::npos;
    simdjson::dom::element root;
    if (auto error =
            parser.parse(reinterpret_cast<const std::uint8_t*>(input.data()), text_size, false)
                .get(root)) {
      Fail(std::string("reply is not JSON: ") + simdjson::error_message(error));
    }
    if (root.get_object().get(top) != simdjson::SUCCESS) Fail("reply is not a JSON object");
    if (top["results"].error() != simdjson::SUCCESS) Fail("reply lacks results");
    if (top["records"].error() != simdjson::SUCCESS) Fail("reply lacks records");
  }

  std::string_view TextOf(simdjson::dom::element value, std::string_view name) const {
    switch (value.type()) {
      case simdjson::dom::element_type::STRING:
        return ThroughCodePage(value.get_string().value_unsafe());
      case simdjson::dom::element_type::INT64: {
        std::int64_t number = value.get_int64().value_unsafe();
        if (number >= 0 && number < kSmallNumbers) return SmallNumberText(number);
        return NumberText(int_texts, number, number);
      }
      case simdjson::dom::element_type::UINT64: {
        std::uint64_t number = value.get_uint64().value_unsafe();
        return NumberText(uint_texts, number, number);
      }
      case simdjson::dom::element_type::DOUBLE: {
        double number = value.get_double().value_unsafe();
        return NumberText(double_texts, std::bit_cast<std::uint64_t>(number), number);
      }
      case simdjson::dom::element_type::BOOL:
        return value.get_bool().value_unsafe() ? "true" : "false";
      case simdjson::dom::element_type::NULL_VALUE:
        return {};
      case simdjson::dom::element_type::ARRAY:
      case simdjson::dom::element_type::OBJECT:
        break;
    }
    Fail("member " + std::string(name) + " is not a text");
  }

  std::string_view ThroughCodePage(std::string_view text) const {
    if (!has_escapes ||
        NextRun(Bytes(text), Bytes(text) + text.size()) == Bytes(text) + text.size()) {
      return text;  // only ASCII and Hangul syllables, which the code page has
    }
    auto [place, added] = escaped_texts.try_emplace(text.data());
    if (added) place->second = ThroughCp949(text);
    return place->second;
  }

  // Codes and counts are mostly small numbers: their texts are made once.
  static constexpr std::int64_t kSmallNumbers = 1024;
  static std::string_view SmallNumberText(std::int64_t number) {
    static const std::vector<std::string> texts = [] {
      std::vector<std::string> made;
      for (std::int64_t i = 0; i < kSmallNumbers; ++i) made.push_back(std::to_string(i));
      return made;
    }();
    return texts[static_cast<std::size_t>(number)];
  }

  // The shortest text that reads back as the number: 1 gives "1", 2.5 "2.5".
  template <typename Key, typename T>
  static std::string_view NumberText(std::unordered_map<Key, std::string>& texts, Key key,
                                     T number) {
    auto [place, added] = texts.try_emplace(key);
    if (added) {
      char text[64];
      auto [end, error] = std::to_chars(text, text + sizeof text, number);
      place->second = error == std::errc() ? std::string(text, end) : std::string("0");
    }
    return place->second;
  }

  const std::vector<simdjson::dom::element>& List(std::string_view name) const {
    for (const auto& [list_name, elements] : lists) {
      if (list_name == name) return elements;
    }
    simdjson::dom::element member;
    if (top.at_key(name).get(member) != simdjson::SUCCESS) {
      Fail("reply lacks " + std::string(name));
    }
    simdjson::dom::array array;
    if (member.get_array().get(array) != simdjson::SUCCESS) {
      Fail("member " + std::string(name) + " is not a list");
    }
    std::vector<simdjson::dom::element> elements;
    elements.reserve(array.size());
    for (simdjson::dom::element element : array) elements.push_back(element);
    return lists.emplace_back(std::string(name), std::move(elements)).second;
  }
};

Reply::Reply(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Reply::Reply(Reply&&) noexcept = default;
Reply& Reply::operator=(Reply&&) noexcept = default;
Reply::~Reply() = default;

Reply Reply::Parse(std::string_view body) {
  auto impl = std::make_unique<Impl>();
  impl->Load(body);
  return Reply(std::move(impl));
}

Reply Reply::ParseOwned(std::string body) {
  auto impl = std::make_unique<Impl>();
  impl->LoadOwned(std::move(body));
  return Reply(std::move(impl));
}

std::string_view Reply::DecodedText() const {
  return std::string_view(impl_->input.data(), impl_->text_size);
}

bool Reply::Has(std::string_view name) const {
  return impl_->top.at_key(name).error() == simdjson::SUCCESS;
}

std::string_view Reply::View(std::string_view name) const {
  simdjson::dom::element member;
  if (impl_->top.at_key(name).get(member) != simdjson::SUCCESS) {
    Fail("reply lacks " + std::string(name));
  }
  return impl_->TextOf(member, name);
}

std::string Reply::Text(std::string_view name) const { return std::string(View(name)); }

std::int64_t Reply::Int(std::string_view name) const {
  try {
    return TextToInt(View(name));
  } catch (const ConversionError&) {
    Fail("member " + std::string(name) + " is out of range");
  }
}

ReplyRows Reply::Rows(std::string_view name) const {
  const auto& elements = impl_->List(name);
  return ReplyRows(this, elements.data(), elements.size());
}

bool Reply::Succeeded(ResultsCheck check) const {
  bool results_ok = false;
  switch (check) {
    case ResultsCheck::Trimmed:
      results_ok = Trim(View("results")) == "1";
      break;
    case ResultsCheck::AsReceived:
      results_ok = View("results") == "1";
      break;
    case ResultsCheck::WholeNumber:
      results_ok = Int("results") > 0;
      break;
  }
  return results_ok && Int("records") > 0;
}

ReplyRow ReplyRows::operator[](std::size_t index) const {
  if (index >= size_) Fail("row " + std::to_string(index) + " is past the list");
  if (!elements_[index].is_object()) Fail("row " + std::to_string(index) + " is not an object");
  return ReplyRow(reply_, &elements_[index], index);
}

bool ReplyRow::Has(std::string_view name) const {
  return element_->at_key(name).error() == simdjson::SUCCESS;
}

std::string_view ReplyRow::View(std::string_view name) const {
  simdjson::dom::element member;
  if (element_->at_key(name).get(member) != simdjson::SUCCESS) {
    Fail("row " + std::to_string(index_) + " lacks " + std::string(name));
  }
  return reply_->impl_->TextOf(member, name);
}

std::string ReplyRow::Text(std::string_view name) const { return std::string(View(name)); }

}  // namespace kelvane
