/*
 * Makes and stores the signing key pair and builds the folder of files that an update is served
 * from. A secret key goes to disk as one line of base64 and comes back through the matching
 * reader. Publishing copies each file, hashes it into a list, signs the list and renames it into
 * place as the last step. Failures of files and input come back as a false or empty result with a
 * reason, while a libsodium that cannot start throws.
 */
#include "update/update_publish.h"

#include <sodium.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/file_system.h"
#include "update/update_apply.h"
#include "update/update_format.h"

namespace kelvane {

namespace fs = std::filesystem;

namespace {

// Returns false so that a bool function can report and leave in one statement; a null `error`
// drops the reason.
bool Fail(std::string* error, std::string why) {
  if (error != nullptr) *error = std::move(why);
  return false;
}

// Repeated calls are harmless: sodium_init returns 1 when the library is already set up, and only
// a negative result is a failure.
void EnsureSodium() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
}

}  // namespace

KeyPair GenerateKeyPair() {
  EnsureSodium();
  KeyPair pair;
  crypto_sign_keypair(pair.public_key.data(), pair.secret.data());
  return pair;
}

PublicKey PublicKeyOf(const SecretKey& secret) {
  EnsureSodium();
  PublicKey key{};
  crypto_sign_ed25519_sk_to_pk(key.data(), secret.data());
  return key;
}

bool WriteSecretKeyFile(const fs::path& file, const SecretKey& secret, std::string* error) {
  std::error_code ec;
  // symlink_status does not follow links, so a link whose target is missing also counts as
  // existing.
  if (fs::exists(fs::symlink_status(file, ec))) return Fail(error, file.string() + " exists");
  if (!WriteOwnerOnlyFile(file, ToBase64(secret.data(), secret.size()) + "\n")) {
    return Fail(error, "cannot write " + file.string());
  }
  return true;
}

std::optional<SecretKey> ReadSecretKeyFile(const fs::path& file, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    Fail(error, "cannot read " + file.string());
    return std::nullopt;
  }
  std::string text;
  // Only the first line is read; a carriage return or blanks at its end are stripped before
  // decoding.
  std::getline(in, text);
  while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
  SecretKey secret{};
  if (!FromBase64(text, secret.data(), secret.size())) {
    Fail(error, file.string() + " is not a secret key file");
    return std::nullopt;
  }
  // The last 32 bytes of a libsodium secret key are its public key; a key file
  // whose halves do not belong together is damaged.
  const PublicKey derived = PublicKeyOf(secret);
  if (!std::equal(derived.begin(), derived.end(), secret.begin() + 32)) {
    Fail(error, file.string() + " is damaged");
    return std::nullopt;
  }
  return secret;
}

bool PublishUpdate(const SecretKey& secret, const std::string& version, const fs::path& out_dir,
                   const std::vector<fs::path>& files, std::string* error) {
  ControlFile control;
  std::optional<Version> parsed = ParseVersion(version);
  if (!parsed) return Fail(error, "not a version: " + version);
  control.version = *parsed;
  // The version and the file count are checked before the folder is made, so a refusal here leaves
  // the disk untouched.
  if (files.empty()) return Fail(error, "no files to publish");
  if (files.size() > kMaxUpdateFiles) return Fail(error, "too many files");
  std::error_code ec;
  fs::create_directories(out_dir, ec);
  if (!fs::is_directory(out_dir, ec)) return Fail(error, "cannot make " + out_dir.string());
  for (const fs::path& source : files) {
    UpdateFile entry;
    entry.name = source.filename().string();
    if (!IsPlainFileName(entry.name) || entry.name == kControlFileName) {
      return Fail(error, "not a name an update may carry: " + entry.name);
    }
    // Names lose their folders, so a/x.dll and b/x.dll would both become x.dll and the second copy
    // would overwrite the first.
    for (const UpdateFile& other : control.files) {
      if (other.name == entry.name) return Fail(error, "named twice: " + entry.name);
    }
    if (!fs::is_regular_file(source, ec)) return Fail(error, "not a file: " + source.string());
    const fs::path copy = out_dir / entry.name;
    // A source that already lies in `out_dir` is its own copy, and copying a file onto itself
    // would fail.
    if (!fs::equivalent(source, copy, ec)) {
      fs::copy_file(source, copy, fs::copy_options::overwrite_existing, ec);
      if (ec) return Fail(error, "cannot copy " + source.string() + ": " + ec.message());
    }
    // The list describes the copy that will be served.
    if (!HashFile(copy, entry.sha256, entry.size))
      return Fail(error, "cannot read " + copy.string());
    if (entry.size > kMaxUpdateFileBytes) return Fail(error, "too large: " + entry.name);
    control.files.push_back(std::move(entry));
  }
  std::optional<std::string> text = SignControlFile(control, secret);
  if (!text) return Fail(error, "the list cannot be signed");
  const fs::path temporary = out_dir / (std::string(kControlFileName) + ".new");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << *text;
    // Closed before the check, because buffered data may fail to reach the disk only at this
    // point.
    out.close();
    if (!out) return Fail(error, "cannot write " + temporary.string());
  }
  fs::rename(temporary, out_dir / kControlFileName, ec);
  if (ec) return Fail(error, "cannot write the control file: " + ec.message());
  return true;
}

}  // namespace kelvane
