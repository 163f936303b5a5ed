// The form body of a request: name=value pairs joined by "&".
//
// The desktop program percent-encodes its values (application/x-www-form-urlencoded,
// "+" for a blank), but older clients send the UTF-8 bytes raw, so both are accepted:
// "%XX" with two hex digits is a byte, "+" is a blank, any other byte is itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvane::office {

class Form {
 public:
  // Returns the first value of `name`, or nothing when the field was not sent.
  std::optional<std::string> Get(std::string_view name) const;
  // The first value of `name`, or "" when the field was not sent.
  std::string Value(std::string_view name) const;
  bool Has(std::string_view name) const { return Get(name).has_value(); }
  void Add(std::string name, std::string value);
  const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

std::string PercentDecode(std::string_view text);

// Decodes a body. Fails (nothing) when a name or a value is not valid UTF-8 after
// decoding, which the server refuses rather than guessing a code page.
std::optional<Form> DecodeForm(std::string_view body);

}  // namespace kelvane::office
