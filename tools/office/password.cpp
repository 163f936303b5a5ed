/*
 * Hashes and checks passwords with libsodium, making sure before either step that the library is
 * initialised.
 */
#include "password.h"

#include <sodium.h>

#include <stdexcept>

namespace kelvane::office {

namespace {
void EnsureSodium() {
  // A repeated call returns 1, not an error, so only negative results count as failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
}
}  // namespace

std::string HashPassword(std::string_view password) {
  EnsureSodium();
  char hash[crypto_pwhash_STRBYTES];
  // The text written holds salt and cost settings too, so verifying needs nothing else.
  if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    throw std::runtime_error("password hashing ran out of memory");
  }
  return hash;
}

bool VerifyPassword(const std::string& hash, std::string_view password) {
  EnsureSodium();
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace kelvane::office
