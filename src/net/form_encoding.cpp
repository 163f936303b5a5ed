/*
 * Writes form text in two passes: EncodedSize counts the output bytes, then AppendFormEncoded
 * grows the string once and fills the new part through a raw pointer. Both must sort every byte
 * alike, since nothing checks the pointer against the end. FormBody adds up all its fields first,
 * so that its appends fit the capacity it reserved.
 */
#include "net/form_encoding.h"

#include <array>
#include <cstddef>

namespace kelvane {

namespace {

// A save request carries tens of megabytes of Hangul, every byte of which
// becomes three: the body is sized once and written without a check per byte.
constexpr std::array<bool, 256> MakeUnreservedTable() {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '*' || c == '-' || c == '.' || c == '_';
  }
  return table;
}
constexpr std::array<bool, 256> kUnreserved = MakeUnreservedTable();

// Tells whether a byte takes one place in the output; under Plus a blank does, although it is
// written as "+".
bool KeptAsIs(unsigned char c, BlankEncoding blank) {
  return kUnreserved[c] || (c == ' ' && blank == BlankEncoding::Plus);
}

std::size_t EncodedSize(std::string_view bytes, BlankEncoding blank) {
  std::size_t size = 0;
  for (char ch : bytes) size += KeptAsIs(static_cast<unsigned char>(ch), blank) ? 1 : 3;
  return size;
}

}  // namespace

void AppendFormEncoded(std::string& out, std::string_view bytes, BlankEncoding blank) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::size_t start = out.size();
  out.resize(start + EncodedSize(bytes, blank));
  char* next = out.data() + start;
  for (char ch : bytes) {
    // Where char is signed, a Hangul byte such as 0xEA would be negative without this cast and
    // index the table out of bounds.
    const auto c = static_cast<unsigned char>(ch);
    if (kUnreserved[c]) {
      *next++ = ch;
    } else if (c == ' ' && blank == BlankEncoding::Plus) {
      *next++ = '+';
    } else {
      next[0] = '%';
      next[1] = kHex[c >> 4];
      next[2] = kHex[c & 0x0F];
      next += 3;
    }
  }
}

std::string FormEncode(std::string_view bytes, BlankEncoding blank) {
  std::string out;
  AppendFormEncoded(out, bytes, blank);
  return out;
}

std::string FormBody(const FormFields& fields, BlankEncoding blank) {
  std::size_t size = 0;
  for (const FormField& field : fields) {
    // The 2 covers "=" and "&"; the first field has no "&", so "a=1&b=2" reserves 8 bytes and
    // fills 7.
    size += EncodedSize(field.name, blank) + EncodedSize(field.value, blank) + 2;
  }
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
