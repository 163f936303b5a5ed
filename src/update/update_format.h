// The update control file "kelvane.inf": what the publisher signs and the
// program checks before it replaces a single file of itself.
//
// A text file of lines, each closed by one "\n" (no "\r", no blank lines):
//
//   KELVANE-UPDATE 1
//   version 1.0.2.0
//   file kelvane 8419320 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08
//   file kelvane.qm 1204 2c26b46b68ffc68ff99b453c1d30413413422d706483bfa0f98a5e886266e7ae
//   signature 5mZ0...(base64)...Ag==
//
// - The first line names the format and its revision.
// - "version": the program version the files make, numbers separated by dots
//   (one to four parts, each 0..999999999), compared part by part as numbers.
// - "file NAME SIZE SHA256", one line per file, at least one, at most
//   kMaxUpdateFiles: NAME is a plain file name in the program's folder (letters,
//   digits, ".", "_", "-" and "+", not starting with "."; never a path), SIZE
//   its length in bytes in decimal, SHA256 its SHA-256 in lower-case hex. A
//   name appears once.
// - "signature": the Ed25519 signature (libsodium crypto_sign_detached, 64
//   bytes, standard base64 with padding) of every byte of the file before the
//   signature line, by the publisher's key whose public half is UPDATE_KEY. It
//   is the last line; nothing follows its "\n".
//
// The whole file is at most kMaxControlFileBytes. Anything else is refused.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

inline constexpr char kUpdateFormatLine[] = "KELVANE-UPDATE 1";
inline constexpr char kControlFileName[] = "kelvane.inf";
inline constexpr std::size_t kMaxControlFileBytes = 64 * 1024;
inline constexpr std::size_t kMaxUpdateFiles = 256;
inline constexpr std::size_t kMaxUpdateFileNameBytes = 128;
// 4 GiB: more than any file of this program will ever be.
inline constexpr std::int64_t kMaxUpdateFileBytes = std::int64_t{4} << 30;

// A program version: 1 to 4 numbers.
using Version = std::vector<std::uint32_t>;

std::optional<Version> ParseVersion(std::string_view text);
// Numerically, part by part; a missing part counts as 0 (1.0 == 1.0.0).
int CompareVersions(const Version& a, const Version& b);
std::string VersionText(const Version& version);

struct UpdateFile {
  std::string name;
  std::int64_t size = 0;
  std::array<unsigned char, 32> sha256{};
};

struct ControlFile {
  Version version;
  std::vector<UpdateFile> files;
};

// Whether the name may stand in the control file: a plain name that stays in
// the program's folder.
bool IsPlainFileName(std::string_view name);

// The signed part of a control file (everything before the signature line).
std::string ControlFileBody(const ControlFile& control);

// Builds the whole file, signed with the 64-byte libsodium secret key.
// Nothing when the contents break the format's rules.
std::optional<std::string> SignControlFile(const ControlFile& control,
                                           const std::array<unsigned char, 64>& secret_key);

enum class ControlFileError { kNone, kMalformed, kBadSignature };

// Reads a control file and checks its signature against the 32-byte public
// key. The contents are returned only when both the form and the signature are
// sound; the form is checked first, and nothing from an unsigned file is
// trusted.
std::optional<ControlFile> ReadControlFile(std::string_view text,
                                           const std::array<unsigned char, 32>& public_key,
                                           ControlFileError* error = nullptr);

// Standard base64 (with padding) and lower-case hex helpers.
std::string ToBase64(const unsigned char* data, std::size_t size);
// False unless the text decodes to exactly `size` bytes.
bool FromBase64(std::string_view text, unsigned char* out, std::size_t size);
std::string ToHex(const unsigned char* data, std::size_t size);
bool FromHex(std::string_view text, unsigned char* out, std::size_t size);

// The publisher's public key as UPDATE_KEY holds it; nothing for an empty or
// malformed value.
std::optional<std::array<unsigned char, 32>> ParsePublicKey(std::string_view base64);

}  // namespace kelvane
