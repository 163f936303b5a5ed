/*
 * Decodes a reply body, parses it with simdjson and hands out its members as text. Parse and
 * ParseOwned fill an Impl, which owns the decoded text, the parsed document and the texts made
 * later, so the views stay valid as long as it lives. Rows and their elements are light handles
 * that point back to the Reply, and a row's member is turned into text by the same TextOf as a
 * top-level one. Reading fills caches even in const methods, so one Reply must not be read from
 * two threads at once without a lock.
 */
#include "net/reply.h"

#include <simdjson.h>

#include <unordered_map>
#include <utility>
#include <vector>

#include "common/global_module.h"
#include "common/text.h"

namespace kelvane {

namespace {

[[noreturn]] void Fail(const std::string& what) { throw ReplyError(what); }

}  // namespace

// simdjson may read this many bytes past the end of the text, and ParseInput has it parse the
// buffer in place.
static_assert(Reply::kParsePadding >= simdjson::SIMDJSON_PADDING);

struct Reply::Impl {
  // The decoded text, followed by the parser's padding (blanks).
  std::string input;
  std::size_t text_size = 0;
  simdjson::dom::parser parser;
  // A handle into the parser's document: it holds only while the parser lives and parses nothing
  // else.
  simdjson::dom::object top;
  // The elements of each list read so far, so that rows are reached by index.
  mutable std::vector<std::pair<std::string, std::vector<simdjson::dom::element>>> lists;
  // Numbers written out as text, kept as long as the reply.
  mutable NumberTexts numbers;
  // A character written as an escape ("\uXXXX") is not among the body's bytes,
  // so the code page pass did not see it: such strings pass it when read, each
  // once, keyed by where the parser keeps them.
  bool has_escapes = false;
  mutable std::unordered_map<const char*, std::string> escaped_texts;

  void Load(std::string_view body) {
    // Most replies are ASCII and Hangul only, which the code page keeps as they
    // are: then the body is copied once, straight into the parser's buffer.
    if (KeptByCodePage(body)) {
      // Room for the padding is taken before the copy, so that the resize in ParseInput does not
      // move the text again.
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
    // An escaped backslash followed by the letter u matches as well; that only costs the extra
    // check in ThroughCodePage.
    has_escapes = text.find("\\u") != std::string_view::npos;
    simdjson::dom::element root;
    // The false tells simdjson not to copy the input, which is why the padding must already be in
    // place behind text_size.
    if (auto error =
            parser.parse(reinterpret_cast<const std::uint8_t*>(input.data()), text_size, false)
                .get(root)) {
      Fail(std::string("reply is not JSON: ") + simdjson::error_message(error));
    }
    if (root.get_object().get(top) != simdjson::SUCCESS) Fail("reply is not a JSON object");
    // Only presence is checked here; a member of the wrong kind is refused when it is read.
    if (top["results"].error() != simdjson::SUCCESS) Fail("reply lacks results");
    if (top["records"].error() != simdjson::SUCCESS) Fail("reply lacks records");
  }

  // The value_unsafe calls skip the error check, which holds because each case has already matched
  // the element's type. A null gives the same empty text as "".
  std::string_view TextOf(simdjson::dom::element value, std::string_view name) const {
    switch (value.type()) {
      case simdjson::dom::element_type::STRING:
        return ThroughCodePage(value.get_string().value_unsafe());
      case simdjson::dom::element_type::INT64:
        return numbers.Of(value.get_int64().value_unsafe());
      case simdjson::dom::element_type::UINT64:
        return numbers.Of(value.get_uint64().value_unsafe());
      case simdjson::dom::element_type::DOUBLE:
        return numbers.Of(value.get_double().value_unsafe());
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
    if (!has_escapes || KeptByCodePage(text)) {
      return text;  // only ASCII and Hangul syllables, which the code page has
    }
    // A second read of the same string finds its entry and converts nothing. The map does not move
    // its entries when it grows, so views handed out earlier stay valid.
    auto [place, added] = escaped_texts.try_emplace(text.data());
    if (added) place->second = ThroughCp949(text);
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
    // simdjson caps the size it reports at 0xFFFFFF, so this is only a hint; push_back grows past
    // it for a longer list.
    elements.reserve(array.size());
    for (simdjson::dom::element element : array) elements.push_back(element);
    // Adding a list may move the earlier vectors, but their element buffers stay where they are,
    // so the pointers held by ReplyRows remain good. The returned reference itself holds only
    // until another list is added.
    return lists.emplace_back(std::string(name), std::move(elements)).second;
  }
};

Reply::Reply(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The moves and the destructor are defined here because unique_ptr needs the complete Impl to
// destroy it. Rows hold the address of the Reply, not of its Impl, so take them anew after a move.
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
  // A member whose value is null counts as present.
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
    // Turned into a ReplyError, so that callers meet one kind of error for a reply they cannot
    // use.
    Fail("member " + std::string(name) + " is out of range");
  }
}

ReplyRows Reply::Rows(std::string_view name) const {
  const auto& elements = impl_->List(name);
  return ReplyRows(this, elements.data(), elements.size());
}

// With records at 1, a results text of "1" followed by a blank passes Trimmed but not AsReceived,
// and "2" passes WholeNumber alone. The records member is read only once results has passed, so a
// refused reply with an unreadable records gives false and does not throw.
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
  // Checked for the row asked for, not when the list is read, so one odd element does not keep the
  // others from being used.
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
