// The publisher's side of an update: the signing key and the folder that the
// update server serves (the program's files and their signed kelvane.inf).
// Used by kelvane-sign-update.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvane {

using SecretKey = std::array<unsigned char, 64>;
using PublicKey = std::array<unsigned char, 32>;

struct KeyPair {
  SecretKey secret{};
  PublicKey public_key{};
};

KeyPair GenerateKeyPair();
PublicKey PublicKeyOf(const SecretKey& secret);

// The secret key file: one line, the 64-byte libsodium secret key in base64,
// readable by its owner only. An existing file is never overwritten.
bool WriteSecretKeyFile(const std::filesystem::path& file, const SecretKey& secret,
                        std::string* error = nullptr);
std::optional<SecretKey> ReadSecretKeyFile(const std::filesystem::path& file,
                                           std::string* error = nullptr);

// Copies the files into `out_dir` under their own names and writes
// out_dir/kelvane.inf for `version`, signed with `secret`. The control file is
// written last and by a rename, so a server never hands out a list that names
// files not yet there.
bool PublishUpdate(const SecretKey& secret, const std::string& version,
                   const std::filesystem::path& out_dir,
                   const std::vector<std::filesystem::path>& files, std::string* error = nullptr);

}  // namespace kelvane
