// The server's own test certificate authority and its server certificate, so that the
// desktop program can check the TLS peer fully (chain, dates, host name) by trusting
// <cert-dir>/ca.pem.
#pragma once

#include <filesystem>
#include <string>

namespace kelvane::office {

struct TlsFiles {
  std::filesystem::path ca_certificate;      // ca.pem, for clients to trust
  std::filesystem::path server_certificate;  // server.pem: the server certificate, then the CA
  std::filesystem::path server_key;          // server-key.pem
};

// Creates the CA on the first start (kept in `dir` with its key, readable only by the
// owner) and issues a fresh server certificate at every start: for 127.0.0.1 and
// localhost, or for `hostname` alone when it is not empty. Throws std::runtime_error.
TlsFiles EnsureTlsFiles(const std::filesystem::path& dir, const std::string& hostname);

}  // namespace kelvane::office
