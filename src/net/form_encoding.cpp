#include "net/form_encoding.h"

namespace kelvane {

namespace {

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
         c == '-' || c == '.' || c == '_';
}

}  // namespace

void AppendFormEncoded(std::string& out, std::string_view bytes, BlankEncoding blank) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c)) {
      out += ch;
    } else if (c == ' ' && blank == BlankEncoding::Plus) {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
}

std::string FormEncode(std::string_view bytes, BlankEncoding blank) {
  std::string out;
  out.reserve(bytes.size());
  AppendFormEncoded(out, bytes, blank);
  return out;
}

std::string FormBody(const FormFields& fields, BlankEncoding blank) {
  std::size_t size = 0;
  for (const FormField& field : fields) size += field.name.size() + field.value.size() + 2;
  std::string body;
  body.reserve(size);
  for (const FormField& field : fields) {
    if (!body.empty() || &field != &fields.front()) body += '&';
    AppendFormEncoded(body, field.name, blank);
    body += '=';
    AppendFormEncoded(body, field.value, blank);
  }
  return body;
}

}  // namespace kelvane
