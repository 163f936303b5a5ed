#include "net/reply_stream.h"

#include <simdjson.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "common/text.h"
#include "net/reply_text.h"

namespace kelvane {

namespace {

namespace od = simdjson::ondemand;

[[noreturn]] void Fail(const std::string& what) { throw ReplyError(what); }

[[noreturn]] void NotJson(simdjson::error_code error) {
  Fail(std::string("reply is not JSON: ") + simdjson::error_message(error));
}

template <typename T>
T Get(simdjson::simdjson_result<T>&& result) {
  T value;
  if (auto error = std::move(result).get(value)) NotJson(error);
  return value;
}

// As deep as a full parse nests before it gives up.
constexpr std::size_t kMaxDepth = simdjson::DEFAULT_MAX_DEPTH;

bool IsJsonBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Texts kept as long as the stream, in large blocks, so that a reply whose
// every string is written with escapes costs no allocation per string.
class TextArena {
 public:
  std::string_view Keep(std::string_view text) {
    if (text.empty()) return {};
    if (text.size() > free_) {
      const std::size_t size = std::max(kBlockSize, text.size());
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
      next_ = blocks_.back().get();
      free_ = size;
    }
    char* at = next_;
    std::memcpy(at, text.data(), text.size());
    next_ += text.size();
    free_ -= text.size();
    return {at, text.size()};
  }

 private:
  static constexpr std::size_t kBlockSize = 64 * 1024;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  std::size_t free_ = 0;
};

}  // namespace

struct ReplyStream::Impl {
  // The decoded text, followed by the parser's padding (blanks).
  std::string input;
  std::size_t text_size = 0;
  od::parser parser;
  od::document doc;
  NumberTexts numbers;
  // Texts that are not among the body's bytes: strings written with escapes.
  // simdjson unescapes into the parser's own buffer, which every walk from
  // the top (a rewind) writes over from its start, so a text handed out of
  // one walk is copied here to outlive the next.
  TextArena kept_texts;
  // The last text read only to be checked; valid until the next one.
  std::string scratch;

  explicit Impl(std::string body) : input(std::move(body)) {
    DecodeReplyTextInPlace(input);
    text_size = input.size();
    // Within the capacity that the receiver reserved, this moves nothing.
    input.resize(text_size + Reply::kParsePadding, ' ');
    if (auto error =
            parser.iterate(simdjson::padded_string_view(input.data(), text_size, input.size()))
                .get(doc)) {
      NotJson(error);
    }
  }

  od::object Top() {
    doc.rewind();
    od::object top;
    if (doc.get_object().get(top) != simdjson::SUCCESS) Fail("reply is not a JSON object");
    return top;
  }

  // A member's name; one written with escapes is unescaped (and so checked).
  static std::string_view Key(od::field& field) {
    const char* start = field.key().raw();
    const char* p = start;
    while (*p != '"' && *p != '\\') ++p;  // the closing quote is there: the body is indexed
    if (*p == '"') return std::string_view(start, static_cast<std::size_t>(p - start));
    return Get(field.unescaped_key());
  }

  // What a text read from the body is for: handed out (kept as long as the
  // stream), or only checked and looked at before the next read.
  enum class Use { kHandOut, kLook };

  // A string value as Reply reads it: the body's own bytes when it holds no
  // escape, else unescaped, and then through the code page, which the body's
  // decoding could not apply to characters written as escapes.
  std::string_view StringText(od::value& value, Use use) {
    std::string_view token = value.raw_json_token();
    while (!token.empty() && IsJsonBlank(token.back())) token.remove_suffix(1);
    if (token.size() < 2) NotJson(simdjson::STRING_ERROR);
    const std::string_view inner = token.substr(1, token.size() - 2);
    // Either way the string is consumed: a value left unread would be
    // skipped later, and skipping is lenient about what follows it.
    if (inner.find('\\') == std::string_view::npos) {
      (void)Get(value.get_raw_json_string());
      return inner;
    }
    const std::string_view unescaped = Get(value.get_string());
    if (use == Use::kLook) {
      if (KeptByCodePage(unescaped)) return unescaped;
      scratch = ThroughCp949(unescaped);
      return scratch;
    }
    if (KeptByCodePage(unescaped)) return kept_texts.Keep(unescaped);
    return kept_texts.Keep(ThroughCp949(unescaped));
  }

  // Reads (and so checks) a scalar; false for an object or a list, which are
  // left as they are.
  bool ScalarText(od::value& value, std::string_view* text, Use use) {
    switch (Get(value.type())) {
      case od::json_type::string:
        *text = StringText(value, use);
        return true;
      case od::json_type::number: {
        od::number number = Get(value.get_number());
        switch (number.get_number_type()) {
          case simdjson::ondemand::number_type::signed_integer:
            *text = numbers.Of(number.get_int64());
            break;
          case simdjson::ondemand::number_type::unsigned_integer:
            *text = numbers.Of(number.get_uint64());
            break;
          case simdjson::ondemand::number_type::floating_point_number:
            *text = numbers.Of(number.get_double());
            break;
        }
        return true;
      }
      case od::json_type::boolean:
        *text = Get(value.get_bool()) ? "true" : "false";
        return true;
      case od::json_type::null:
        if (!Get(value.is_null())) NotJson(simdjson::N_ATOM_ERROR);
        *text = {};
        return true;
      case od::json_type::object:
      case od::json_type::array:
        return false;
    }
    return false;
  }

  // Reads every value under `value`, as a full parse does, so that a body
  // with a fault anywhere is refused before any of it is used.
  void CheckValue(od::value value, std::size_t depth) {
    std::string_view ignored;
    if (ScalarText(value, &ignored, Use::kLook)) return;
    if (depth >= kMaxDepth) NotJson(simdjson::DEPTH_ERROR);
    if (Get(value.type()) == od::json_type::object) {
      for (auto member : Get(value.get_object())) {
        od::field field = Get(std::move(member));
        (void)Key(field);
        CheckValue(field.value(), depth + 1);
      }
    } else {
      for (auto element : Get(value.get_array())) CheckValue(Get(std::move(element)), depth + 1);
    }
  }
};

std::string_view ReplyStream::Row::View(std::string_view name) const {
  if (!is_object_) Fail("row " + std::to_string(index_) + " is not an object");
  const auto at = std::find(names_.begin(), names_.end(), name);
  const Field* field =
      at == names_.end() ? nullptr : &fields_[static_cast<std::size_t>(at - names_.begin())];
  if (field == nullptr || field->state == State::kMissing) {
    Fail("row " + std::to_string(index_) + " lacks " + std::string(name));
  }
  if (field->state == State::kNotText) Fail("member " + std::string(name) + " is not a text");
  return field->text;
}

ReplyStream::ReplyStream(std::string body) : impl_(std::make_unique<Impl>(std::move(body))) {}
ReplyStream::~ReplyStream() = default;

std::vector<ReplyStream::Member> ReplyStream::Check(std::span<const std::string_view> names) {
  std::vector<Member> found(names.size());
  bool has_results = false;
  bool has_records = false;
  od::object top = impl_->Top();
  for (auto member : top) {
    od::field field = Get(std::move(member));
    const std::string_view key = Impl::Key(field);
    has_results = has_results || key == "results";
    has_records = has_records || key == "records";
    od::value value = field.value();
    const auto at = std::find(names.begin(), names.end(), key);
    Member* named =
        at == names.end() ? nullptr : &found[static_cast<std::size_t>(at - names.begin())];
    if (named != nullptr && !named->present) {
      named->present = true;
      std::string_view text;
      named->is_text = impl_->ScalarText(value, &text, Impl::Use::kLook);
      if (named->is_text) {
        named->text = std::string(text);
        continue;
      }
      named->is_list = Get(value.type()) == od::json_type::array;
    }
    impl_->CheckValue(value, 1);
  }
  // Past the object's closing brace the body must end.
  const char* after = nullptr;
  if (impl_->doc.current_location().get(after) == simdjson::SUCCESS) {
    NotJson(simdjson::TRAILING_CONTENT);
  }
  // Reply::Parse refuses a reply without them, whatever is asked.
  if (!has_results) Fail("reply lacks results");
  if (!has_records) Fail("reply lacks records");
  return found;
}

void ReplyStream::WalkList(std::string_view list, std::span<const std::string_view> names,
                           const std::function<void(const Row&)>& take) {
  Row row;
  row.names_ = names;
  for (auto member : impl_->Top()) {
    od::field field = Get(std::move(member));
    if (Impl::Key(field) != list) continue;
    std::size_t index = 0;
    for (auto element : Get(field.value().get_array())) {
      od::value value = Get(std::move(element));
      row.index_ = index++;
      row.fields_.assign(names.size(), Row::Field{});
      row.is_object_ = Get(value.type()) == od::json_type::object;
      if (row.is_object_) {
        for (auto row_member : Get(value.get_object())) {
          od::field row_field = Get(std::move(row_member));
          const auto at = std::find(names.begin(), names.end(), Impl::Key(row_field));
          if (at == names.end()) continue;
          Row::Field& slot = row.fields_[static_cast<std::size_t>(at - names.begin())];
          if (slot.state != Row::State::kMissing) continue;  // the first of a name counts
          od::value member_value = row_field.value();
          slot.state = impl_->ScalarText(member_value, &slot.text, Impl::Use::kHandOut)
                           ? Row::State::kText
                           : Row::State::kNotText;
        }
      }
      take(row);
    }
    return;  // the first list of the name, as Reply reads it
  }
  Fail("reply lacks " + std::string(list));
}

}  // namespace kelvane
