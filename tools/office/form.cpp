/*
 * Decodes a form body into an ordered list of fields and looks them up by name. DecodeForm splits
 * at "&" and at the first "=" before it calls PercentDecode, so "%26" and "%3D" inside a value
 * stay part of that value. Repeated names are kept, and a lookup finds the one sent first.
 */
#include "form.h"

#include "text.h"

namespace kelvane::office {

namespace {
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::optional<std::string> Form::Get(std::string_view name) const {
  for (const auto& [field, value] : fields_) {
    if (field == name) return value;
  }
  return std::nullopt;
}

std::string Form::Value(std::string_view name) const { return Get(name).value_or(""); }

void Form::Add(std::string name, std::string value) {
  fields_.emplace_back(std::move(name), std::move(value));
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
               HexValue(text[i + 2]) >= 0) {
      // "%2B" gives 2 * 16 + 11 = 43, a literal plus. The two digits are then skipped, so they are
      // not copied as text.
      out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      // A "%" without two hex digits can only be a raw percent sign.
      out.push_back(c);
    }
  }
  return out;
}

std::optional<Form> DecodeForm(std::string_view body) {
  Form form;
  // An empty body is a valid form without fields, unlike the nothing returned for bad UTF-8.
  if (body.empty()) return form;
  for (const std::string& pair : Split(body, '&')) {
    if (pair.empty()) continue;
    size_t equals = pair.find('=');
    std::string name = PercentDecode(std::string_view(pair).substr(0, equals));
    // A name without "=" is stored with an empty value, so Has still reports it as sent.
    std::string value =
        equals == std::string::npos ? "" : PercentDecode(std::string_view(pair).substr(equals + 1));
    // The check has to follow the decoding, as one character may arrive as several "%XX" bytes.
    if (!IsValidUtf8(name) || !IsValidUtf8(value)) return std::nullopt;
    form.Add(std::move(name), std::move(value));
  }
  return form;
}

}  // namespace kelvane::office
