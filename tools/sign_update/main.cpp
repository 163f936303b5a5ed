// kelvane-sign-update: the publisher's tool for the program's self-update.
//
//   kelvane-sign-update keygen --key SECRET
//       makes a new Ed25519 key pair, writes the secret half to SECRET (never
//       overwriting a file) and prints the public half in base64: a key of
//       the program's build option KELVANE_UPDATE_KEYS (or its --update-key).
//   kelvane-sign-update sign --key SECRET --version V --out DIR FILE...
//       copies the files into DIR and writes DIR/kelvane.inf, the signed list
//       of the version V. `kelvane-office --update-dir DIR` then serves it.
//   kelvane-sign-update public --key SECRET
//       prints the public key of an existing secret key file.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "update/update_format.h"
#include "update/update_publish.h"

namespace {

constexpr char kUsage[] =
    "Usage:\n"
    "  kelvane-sign-update keygen --key SECRET\n"
    "  kelvane-sign-update public --key SECRET\n"
    "  kelvane-sign-update sign --key SECRET --version V --out DIR FILE...\n";

struct Arguments {
  std::string key;
  std::string version;
  std::string out;
  std::vector<std::filesystem::path> files;
};

bool Parse(const std::vector<std::string>& args, Arguments& parsed, std::string& error) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) {
        error = arg + " needs a value";
        return false;
      }
      into = args[++i];
      return true;
    };
    if (arg == "--key") {
      if (!value(parsed.key)) return false;
    } else if (arg == "--version") {
      if (!value(parsed.version)) return false;
    } else if (arg == "--out") {
      if (!value(parsed.out)) return false;
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "--") {
      error = "unknown option " + arg;
      return false;
    } else if (arg != "--") {
      parsed.files.emplace_back(arg);
    }
  }
  if (parsed.key.empty()) {
    error = "--key is missing";
    return false;
  }
  return true;
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "kelvane-sign-update: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kelvane;
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::fputs(kUsage, args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  Arguments parsed;
  std::string error;
  const std::string& command = args[0];
  if (command != "keygen" && command != "public" && command != "sign") {
    std::fprintf(stderr, "kelvane-sign-update: unknown command %s\n%s", command.c_str(), kUsage);
    return 2;
  }
  if (!Parse(args, parsed, error)) {
    std::fprintf(stderr, "kelvane-sign-update: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  if (command == "keygen") {
    if (!parsed.files.empty()) return Fail("keygen takes no files");
    const KeyPair pair = GenerateKeyPair();
    if (!WriteSecretKeyFile(parsed.key, pair.secret, &error)) return Fail(error);
    std::printf("%s\n", ToBase64(pair.public_key.data(), pair.public_key.size()).c_str());
    return 0;
  }
  const std::optional<SecretKey> secret = ReadSecretKeyFile(parsed.key, &error);
  if (!secret) return Fail(error);
  if (command == "public") {
    const PublicKey key = PublicKeyOf(*secret);
    std::printf("%s\n", ToBase64(key.data(), key.size()).c_str());
    return 0;
  }
  if (parsed.version.empty()) return Fail("--version is missing");
  if (parsed.out.empty()) return Fail("--out is missing");
  if (parsed.files.empty()) return Fail("no files to sign");
  if (!PublishUpdate(*secret, parsed.version, parsed.out, parsed.files, &error)) return Fail(error);
  std::printf("%s/%s: version %s, %zu file(s)\n", parsed.out.c_str(), kControlFileName,
              parsed.version.c_str(), parsed.files.size());
  return 0;
}
