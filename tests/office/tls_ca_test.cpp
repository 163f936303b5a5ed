// The test office's certificates, as the Windows build's certificate checks
// take them. Wine joins an ECDSA signature's r and s without padding them to
// the curve's size, so a certificate whose r or s is shorter than 32 bytes
// fails its chain check there, at random about once in 128 starts.
#include "tls_ca.h"

#include <gtest/gtest.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "support/temp_dir.h"

namespace kelvane::test {
namespace {

namespace fs = std::filesystem;

struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Cert = std::unique_ptr<X509, X509Free>;
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

// The first certificate of a PEM file.
Cert ReadFirst(const fs::path& path) {
  FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return nullptr;
  Cert cert(PEM_read_X509(file, nullptr, nullptr, nullptr));
  std::fclose(file);
  return cert;
}

// The lengths of r and s, in bytes, of a certificate's ECDSA signature.
std::pair<int, int> SignatureHalves(const X509* cert) {
  const ASN1_BIT_STRING* signature = nullptr;
  X509_get0_signature(&signature, nullptr, cert);
  const unsigned char* der = ASN1_STRING_get0_data(signature);
  ECDSA_SIG* parsed = d2i_ECDSA_SIG(nullptr, &der, ASN1_STRING_length(signature));
  if (parsed == nullptr) return {0, 0};
  std::pair<int, int> halves{BN_num_bytes(ECDSA_SIG_get0_r(parsed)),
                             BN_num_bytes(ECDSA_SIG_get0_s(parsed))};
  ECDSA_SIG_free(parsed);
  return halves;
}

std::string Contents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(TestOfficeCertificates, EverySignatureFillsItsTwoHalves) {
  // A short half turns up about once in 128 signatures. Each start is a first
  // one, in a folder of its own, so that it signs an authority as well as a
  // server certificate: 1,500 starts sign 3,000 times, and a signer that
  // kept its first signature would pass them all about once in 10^10 runs.
  for (int start = 0; start < 1500; ++start) {
    TempDir dir;
    office::TlsFiles files =
        office::EnsureTlsFiles(dir.path(), start % 2 == 0 ? "" : "office.example");
    Cert server = ReadFirst(files.server_certificate);
    Cert authority = ReadFirst(files.ca_certificate);
    ASSERT_TRUE(server && authority);
    ASSERT_EQ(SignatureHalves(server.get()), std::make_pair(32, 32)) << "start " << start;
    ASSERT_EQ(SignatureHalves(authority.get()), std::make_pair(32, 32)) << "start " << start;
  }
}

// An authority kept from an earlier start whose own signature has a short
// half is made again, since Windows under Wine would refuse every server
// certificate under it.
TEST(TestOfficeCertificates, AKeptAuthorityWithAShortHalfIsMadeAgain) {
  TempDir dir;
  const office::TlsFiles first = office::EnsureTlsFiles(dir.path(), "");
  const fs::path key_path = dir.path() / "ca-key.pem";
  FILE* key_file = std::fopen(key_path.c_str(), "r");
  ASSERT_NE(key_file, nullptr);
  const Key key(PEM_read_PrivateKey(key_file, nullptr, nullptr, nullptr));
  std::fclose(key_file);
  ASSERT_NE(key, nullptr);
  Cert authority = ReadFirst(first.ca_certificate);
  // Signing is randomized: sign the same authority again until a half is short.
  for (int attempt = 0; attempt < 100000; ++attempt) {
    ASSERT_GT(X509_sign(authority.get(), key.get(), EVP_sha256()), 0);
    if (SignatureHalves(authority.get()) != std::make_pair(32, 32)) break;
  }
  ASSERT_NE(SignatureHalves(authority.get()), std::make_pair(32, 32));
  FILE* out = std::fopen(first.ca_certificate.c_str(), "w");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(PEM_write_X509(out, authority.get()), 1);
  std::fclose(out);
  const std::string short_one = Contents(first.ca_certificate);

  const office::TlsFiles again = office::EnsureTlsFiles(dir.path(), "");
  EXPECT_NE(Contents(again.ca_certificate), short_one);
  EXPECT_EQ(SignatureHalves(ReadFirst(again.ca_certificate).get()), std::make_pair(32, 32));
}

}  // namespace
}  // namespace kelvane::test
