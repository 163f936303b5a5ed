/*
 * Builds reply text in two ways that meet in Dump: the small members are serialised from a JSON
 * tree, and the finished row arrays are spliced in as text before its closing brace.
 */
#include "reply.h"

namespace kelvane::office {

void AppendJsonString(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (byte < 0x20) {
      out += "\\u00";
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    } else {
      out.push_back(c);  // UTF-8 as it is: every stored text was checked on the way in
    }
  }
  out.push_back('"');
}

void RowArrayWriter::Row(
    std::initializer_list<std::pair<std::string_view, std::string_view>> members) {
  if (rows_ > 0) text_.push_back(',');
  text_.push_back('{');
  bool first = true;
  for (const auto& [name, value] : members) {
    if (!first) text_.push_back(',');
    first = false;
    AppendJsonString(text_, name);
    text_.push_back(':');
    AppendJsonString(text_, value);
  }
  text_.push_back('}');
  ++rows_;
}

std::string RowArrayWriter::Finish() && {
  // With no rows the result is "[]". The text is moved out, so the writer is spent afterwards.
  text_.push_back(']');
  return std::move(text_);
}

std::string Reply::Dump() const {
  std::string text = head.dump(-1, ' ', false, Json::error_handler_t::replace);
  // A head that is not an object, such as null, comes back without the arrays.
  if (arrays.empty() || text.size() < 2 || text.back() != '}') return text;
  text.pop_back();
  size_t size = text.size() + 1;
  // The 4 covers a comma, two quotes and a colon.
  for (const auto& [name, serialised] : arrays) size += name.size() + serialised.size() + 4;
  text.reserve(size);
  for (const auto& [name, serialised] : arrays) {
    if (text.size() > 1) text.push_back(',');
    AppendJsonString(text, name);
    text.push_back(':');
    text += serialised;
  }
  text.push_back('}');
  return text;
}

}  // namespace kelvane::office
