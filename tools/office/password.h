// Password hashes (libsodium's crypto_pwhash_str, Argon2id): only hashes are stored.
#pragma once

#include <string>
#include <string_view>

namespace kelvane::office {

// Throws std::runtime_error when libsodium cannot be used or runs out of memory.
std::string HashPassword(std::string_view password);
bool VerifyPassword(const std::string& hash, std::string_view password);

}  // namespace kelvane::office
