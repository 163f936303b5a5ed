// The body of a form post (application/x-www-form-urlencoded). Names and
// values are percent-encoded so that "&", "=", "+" and "%" arrive as typed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

struct FormField {
  std::string name;
  std::string value;  // UTF-8; its bytes travel as they are, encoded
};
using FormFields = std::vector<FormField>;

enum class BlankEncoding { Plus, Percent20 };

// Letters, digits and "*-._" stay as they are, a blank becomes "+" (or "%20"),
// every other byte "%XX" with upper-case hexadecimal digits.
std::string FormEncode(std::string_view bytes, BlankEncoding blank = BlankEncoding::Plus);
void AppendFormEncoded(std::string& out, std::string_view bytes, BlankEncoding blank);

// name=value pairs in order, joined with "&"; no fields give the empty text.
std::string FormBody(const FormFields& fields, BlankEncoding blank = BlankEncoding::Plus);

}  // namespace kelvane
