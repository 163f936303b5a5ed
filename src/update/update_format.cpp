/*
 * Writes, signs, parses and verifies the update control file, and holds the version, base64 and
 * hex helpers it is made of. Signing checks the contents, renders the body and appends a signature
 * over exactly those bytes. Reading goes the other way: it cuts off the last line, parses the body
 * before it, then verifies the signature over the body as received. Both directions share
 * ValidContents, so what the signer accepts and what the reader accepts follow the same limits.
 * The parsers are strict, leaving one spelling for each value.
 */
#include "update/update_format.h"

#include <sodium.h>

#include <algorithm>
#include <charconv>

namespace kelvane {

namespace {

bool EnsureSodium() {
  // sodium_init returns 0 the first time, 1 when the library is already set up and -1 on failure.
  // The static keeps the first answer for the life of the process, so a failure is not retried.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

bool ParseDecimal(std::string_view text, std::uint64_t max, std::uint64_t& value) {
  // Nineteen digits reach at most 9999999999999999999, which still fits in 64 bits, so the number
  // cannot overflow before it is compared with max.
  if (text.empty() || text.size() > 19) return false;
  // No sign, no leading zeros beyond a lone "0": one way to write each value.
  if (text.size() > 1 && text[0] == '0') return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value <= max;
}

// Empty parts are kept: "1..2" gives "1", "" and "2", and the callers refuse the empty one. The
// parts are views into the text, which must outlive them.
std::vector<std::string_view> SplitBy(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

bool ValidContents(const ControlFile& control) {
  if (control.version.empty() || control.version.size() > 4) return false;
  if (control.files.empty() || control.files.size() > kMaxUpdateFiles) return false;
  for (std::size_t i = 0; i < control.files.size(); ++i) {
    const UpdateFile& file = control.files[i];
    if (!IsPlainFileName(file.name)) return false;
    if (file.size < 0 || file.size > kMaxUpdateFileBytes) return false;
    // Compares each name with those before it; with 256 files at most, that is no more than 32640
    // comparisons.
    for (std::size_t j = 0; j < i; ++j) {
      if (control.files[j].name == file.name) return false;
    }
  }
  return true;
}

std::optional<ControlFile> ParseBody(std::string_view body) {
  // The body ends with the "\n" of its last line.
  if (body.empty() || body.back() != '\n') return std::nullopt;
  // The last "\n" is dropped first, or the split would end with an empty line that fails as a file
  // line.
  std::vector<std::string_view> lines = SplitBy(body.substr(0, body.size() - 1), '\n');
  if (lines.size() < 3 || lines[0] != kUpdateFormatLine) return std::nullopt;
  ControlFile control;
  constexpr std::string_view kVersion = "version ";
  if (lines[1].substr(0, kVersion.size()) != kVersion) return std::nullopt;
  std::optional<Version> version = ParseVersion(lines[1].substr(kVersion.size()));
  if (!version) return std::nullopt;
  control.version = *version;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    std::vector<std::string_view> fields = SplitBy(lines[i], ' ');
    // Exactly four fields: a doubled or trailing space makes an empty fifth one, and the line is
    // refused.
    if (fields.size() != 4 || fields[0] != "file") return std::nullopt;
    UpdateFile file;
    file.name = std::string(fields[1]);
    std::uint64_t size = 0;
    if (!ParseDecimal(fields[2], static_cast<std::uint64_t>(kMaxUpdateFileBytes), size)) {
      return std::nullopt;
    }
    file.size = static_cast<std::int64_t>(size);
    if (fields[3].size() != 64) return std::nullopt;
    // FromHex also takes upper-case digits, which the format does not, so they are refused here.
    for (char c : fields[3]) {
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    }
    if (!FromHex(fields[3], file.sha256.data(), file.sha256.size())) return std::nullopt;
    control.files.push_back(std::move(file));
  }
  if (!ValidContents(control)) return std::nullopt;
  return control;
}

}  // namespace

std::optional<Version> ParseVersion(std::string_view text) {
  Version version;
  for (std::string_view part : SplitBy(text, '.')) {
    std::uint64_t value = 0;
    if (part.size() > 9 || !ParseDecimal(part, 999'999'999, value)) return std::nullopt;
    version.push_back(static_cast<std::uint32_t>(value));
  }
  if (version.empty() || version.size() > 4) return std::nullopt;
  return version;
}

// Returns -1, 0 or 1 from the first part that differs: 1.0.10 against 1.0.9 gives 1, where
// comparing the texts would say the opposite.
int CompareVersions(const Version& a, const Version& b) {
  const std::size_t parts = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < parts; ++i) {
    const std::uint32_t x = i < a.size() ? a[i] : 0;
    const std::uint32_t y = i < b.size() ? b[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

std::string VersionText(const Version& version) {
  std::string text;
  for (std::size_t i = 0; i < version.size(); ++i) {
    if (i > 0) text += '.';
    text += std::to_string(version[i]);
  }
  return text;
}

// Without "/", "\" and ":" a name cannot lead to another folder, and the ban on a leading dot also
// rules out "." and "..". Spaces and line ends are refused too, since they would break the file
// line into other fields.
bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name.size() > kMaxUpdateFileNameBytes || name.front() == '.') return false;
  for (char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-' || c == '+';
    if (!allowed) return false;
  }
  return true;
}

// Any change in this text must be matched in ParseBody, which reads it line by line and field by
// field.
std::string ControlFileBody(const ControlFile& control) {
  std::string body = std::string(kUpdateFormatLine) + "\n";
  body += "version " + VersionText(control.version) + "\n";
  for (const UpdateFile& file : control.files) {
    body += "file " + file.name + " " + std::to_string(file.size) + " " +
            ToHex(file.sha256.data(), file.sha256.size()) + "\n";
  }
  return body;
}

std::optional<std::string> SignControlFile(const ControlFile& control,
                                           const std::array<unsigned char, 64>& secret_key) {
  if (!EnsureSodium() || !ValidContents(control)) return std::nullopt;
  std::string body = ControlFileBody(control);
  // Leaves room for the signature line: 10 bytes for "signature ", 88 for the base64 of 64 bytes
  // and 1 for "\n", 99 in all.
  if (body.size() + 100 > kMaxControlFileBytes) return std::nullopt;
  unsigned char signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(body.data()),
                       body.size(), secret_key.data());
  return body + "signature " + ToBase64(signature, sizeof signature) + "\n";
}

std::optional<ControlFile> ReadControlFile(std::string_view text,
                                           const std::array<unsigned char, 32>& public_key,
                                           ControlFileError* error) {
  auto fail = [error](ControlFileError why) {
    if (error != nullptr) *error = why;
    return std::nullopt;
  };
  if (error != nullptr) *error = ControlFileError::kNone;
  if (!EnsureSodium()) return fail(ControlFileError::kMalformed);
  if (text.size() > kMaxControlFileBytes || text.empty() || text.back() != '\n') {
    return fail(ControlFileError::kMalformed);
  }
  // The signature line is the last one.
  const std::size_t line_start = text.rfind('\n', text.size() - 2);
  if (line_start == std::string_view::npos) return fail(ControlFileError::kMalformed);
  // The body keeps the "\n" that closes its last line, because the signature covers that byte as
  // well.
  const std::string_view body = text.substr(0, line_start + 1);
  std::string_view line = text.substr(line_start + 1);
  line.remove_suffix(1);
  constexpr std::string_view kSignature = "signature ";
  if (line.substr(0, kSignature.size()) != kSignature) return fail(ControlFileError::kMalformed);
  unsigned char signature[crypto_sign_BYTES];
  if (!FromBase64(line.substr(kSignature.size()), signature, sizeof signature)) {
    return fail(ControlFileError::kMalformed);
  }
  // The parsed contents stay in this function until the signature has been verified. As the form
  // comes first, kBadSignature means a well-formed file that this key did not sign.
  std::optional<ControlFile> control = ParseBody(body);
  if (!control) return fail(ControlFileError::kMalformed);
  if (crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(body.data()),
                                  body.size(), public_key.data()) != 0) {
    return fail(ControlFileError::kBadSignature);
  }
  return control;
}

std::string ToBase64(const unsigned char* data, std::size_t size) {
  EnsureSodium();
  // The library's length counts a terminating zero: 32 bytes need 45 characters here, and 44
  // remain after the cut.
  std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating zero
  return text;
}

bool FromBase64(std::string_view text, unsigned char* out, std::size_t size) {
  if (!EnsureSodium()) return false;
  // One canonical text per value: exactly the encoder's length, no blanks.
  if (text.size() != sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL) - 1) {
    return false;
  }
  std::size_t decoded = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out, size, text.data(), text.size(), nullptr, &decoded, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return false;
  }
  // Given an end pointer, the decoder stops at a foreign character without reporting an error, so
  // the end must be checked. The size matters as well: 44 characters ending in "==" hold only 31
  // bytes, not 32.
  return decoded == size && end == text.data() + text.size();
}

std::string ToHex(const unsigned char* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    // The high half of the byte comes first: 0x9f gives "9f".
    text += kDigits[data[i] >> 4];
    text += kDigits[data[i] & 0xF];
  }
  return text;
}

// Takes digits of either case. On a bad digit it returns false with the bytes before it already
// written to out, so callers must drop the buffer.
bool FromHex(std::string_view text, unsigned char* out, std::size_t size) {
  if (text.size() != size * 2) return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < size; ++i) {
    const int high = nibble(text[2 * i]);
    const int low = nibble(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    out[i] = static_cast<unsigned char>(high << 4 | low);
  }
  return true;
}

// Blanks around the key are cut off because FromBase64 demands the exact length, 44 characters for
// 32 bytes. A blank inside the key still makes it malformed.
std::optional<std::array<unsigned char, 32>> ParsePublicKey(std::string_view base64) {
  std::array<unsigned char, 32> key{};
  while (!base64.empty() && (base64.front() == ' ' || base64.front() == '\t'))
    base64.remove_prefix(1);
  while (!base64.empty() && (base64.back() == ' ' || base64.back() == '\t'))
    base64.remove_suffix(1);
  if (base64.empty() || !FromBase64(base64, key.data(), key.size())) return std::nullopt;
  return key;
}

}  // namespace kelvane
