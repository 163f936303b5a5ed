/*
 * Keeps a certificate authority on disk between starts and issues a new server certificate from it
 * on each call. EnsureTlsFiles first tries the stored CA and makes a new one when that is not
 * usable, then signs a fresh server key's certificate with it. A certificate is built in a fixed
 * order: fields, issuer, extensions, and the signature last, because it covers all the others.
 * Owning pointers free the OpenSSL keys and certificates when a step throws.
 */
#include "tls_ca.h"

#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <stdexcept>

namespace kelvane::office {

namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

constexpr long kDay = 24 * 60 * 60;

[[noreturn]] void Fail(const std::string& what) {
  // Takes the oldest error from OpenSSL's queue; when the queue is empty the message ends after
  // `what`.
  unsigned long code = ERR_get_error();
  char reason[256] = "";
  if (code != 0) ERR_error_string_n(code, reason, sizeof reason);
  throw std::runtime_error("certificate authority: " + what + (code != 0 ? ": " : "") + reason);
}

Key NewKey() {
  // FillsBothHalves counts on this curve: its r and s have at most 32 bytes.
  Key key(EVP_EC_gen("P-256"));
  if (!key) Fail("cannot make a key");
  return key;
}

void SetName(X509_NAME* name, const std::string& common_name) {
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("Kelvane test"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                             0);
}

void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The context gives OpenSSL the two certificates from which it computes "hash" (the subject's
  // key) and "keyid" (the issuer's identifier). The public key must therefore be set before this
  // call, and a CA needs its own identifier before it issues.
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  if (extension == nullptr || X509_add_ext(cert, extension, -1) != 1) {
    // X509_add_ext stores a copy, so the extension is freed on both paths; freeing null does
    // nothing.
    X509_EXTENSION_free(extension);
    Fail("cannot add extension " + value);
  }
  X509_EXTENSION_free(extension);
}

Cert NewCertificate(EVP_PKEY* key, const std::string& common_name, long days) {
  Cert cert(X509_new());
  if (!cert) Fail("out of memory");
  // X.509 counts versions from zero: 2 means version 3, the one that allows extensions.
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  if (RAND_bytes(serial, sizeof serial) != 1) Fail("no random serial");
  serial[0] &= 0x7F;  // a positive number
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
  BN_free(number);
  // Starting a day in the past lets a client whose clock runs somewhat behind accept the
  // certificate at once.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -kDay);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * kDay);
  // The certificate takes its own reference to the key, so the caller still owns `key`. Issuer,
  // extensions and signature are left to the caller.
  X509_set_pubkey(cert.get(), key);
  SetName(X509_get_subject_name(cert.get()), common_name);
  return cert;
}

// Wine's certificate chain check joins the signature's r and s without padding
// them to the curve's 32 bytes, so a signature whose r or s happens to start
// with a zero byte (about 1 in 128) is refused there, where Windows takes it.
// ECDSA signs with a fresh random number each time: sign again until both fill
// their 32 bytes.
bool FillsBothHalves(const X509* cert) {
  const ASN1_BIT_STRING* signature = nullptr;
  X509_get0_signature(&signature, nullptr, cert);
  const unsigned char* der = ASN1_STRING_get0_data(signature);
  // The signature is a DER sequence of r and s. Parsing moves `der` forward, which is only a local
  // pointer into memory the certificate owns.
  ECDSA_SIG* parsed = d2i_ECDSA_SIG(nullptr, &der, ASN1_STRING_length(signature));
  if (parsed == nullptr) return false;
  // BN_num_bytes leaves out leading zero bytes, so an r below 2^248 counts as 31 bytes or fewer
  // and fails.
  const bool full =
      BN_num_bytes(ECDSA_SIG_get0_r(parsed)) == 32 && BN_num_bytes(ECDSA_SIG_get0_s(parsed)) == 32;
  ECDSA_SIG_free(parsed);
  return full;
}

void Sign(X509* cert, EVP_PKEY* issuer_key, const std::string& what) {
  // With about 1 in 128 signatures rejected, a second or third attempt is nearly always enough.
  // The limit ends the loop for a key whose signatures can never fit. Each new signature replaces
  // the previous one.
  for (int attempt = 0; attempt < 64; ++attempt) {
    if (X509_sign(cert, issuer_key, EVP_sha256()) == 0) Fail("cannot sign " + what);
    if (FillsBothHalves(cert)) return;
  }
  Fail("no signature of full length for " + what);
}

// Writes atomically (a reader never sees half a file), readable only by the owner when
// the file holds a key.
void WriteFile(const std::filesystem::path& path, bool secret,
               const std::function<bool(FILE*)>& write) {
  // The partial file lies beside its target, so the rename stays within one file system and
  // replaces the old file in one step.
  std::filesystem::path partial = path;
  partial += ".partial";
  int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC, secret ? 0600 : 0644);
  if (fd < 0) throw std::runtime_error("cannot write " + partial.string());
  FILE* file = ::fdopen(fd, "w");
  if (file == nullptr) {
    ::close(fd);
    throw std::runtime_error("cannot write " + partial.string());
  }
  bool written = write(file);
  // fclose stands first so that it also runs after a failed write. Its result counts because
  // buffered data may reach the disk only here.
  written = (std::fclose(file) == 0) && written;
  if (!written) Fail("cannot write " + partial.string());
  std::filesystem::rename(partial, path);
}

Key ReadKey(const std::filesystem::path& path) {
  FILE* file = std::fopen(path.c_str(), "r");
  // A missing file and one that does not parse both give null, which LoadAuthority takes as having
  // no usable CA.
  if (file == nullptr) return nullptr;
  Key key(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr));
  std::fclose(file);
  return key;
}

Cert ReadCertificate(const std::filesystem::path& path) {
  FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return nullptr;
  Cert cert(PEM_read_X509(file, nullptr, nullptr, nullptr));
  std::fclose(file);
  return cert;
}

bool IsIpAddress(const std::string& host) {
  return !host.empty() && host.find_first_not_of("0123456789.") == std::string::npos;
}

// The CA of an earlier start, when both its files are there, it matches its key and it
// is valid for another month.
bool LoadAuthority(const TlsFiles& files, const std::filesystem::path& key_path, Key& key,
                   Cert& cert) {
  key = ReadKey(key_path);
  cert = ReadCertificate(files.ca_certificate);
  if (!key || !cert || X509_check_private_key(cert.get(), key.get()) != 1) return false;
  // Signing again later can't help a stored CA whose own signature is short, so it is replaced.
  if (!FillsBothHalves(cert.get())) return false;
  time_t month_ahead = time(nullptr) + 30 * kDay;
  // X509_cmp_time returns 0 for a date it cannot read, so such a CA is also turned down.
  return X509_cmp_time(X509_get0_notAfter(cert.get()), &month_ahead) > 0;
}

}  // namespace

TlsFiles EnsureTlsFiles(const std::filesystem::path& dir, const std::string& hostname) {
  std::filesystem::create_directories(dir);
  TlsFiles files{dir / "ca.pem", dir / "server.pem", dir / "server-key.pem"};
  const std::filesystem::path ca_key_path = dir / "ca-key.pem";

  Key ca_key;
  Cert ca_cert;
  if (!LoadAuthority(files, ca_key_path, ca_key, ca_cert)) {
    ca_key = NewKey();
    ca_cert = NewCertificate(ca_key.get(), "Kelvane Office Test CA", 3650);
    // Being its own issuer makes the CA a self-signed root.
    X509_set_issuer_name(ca_cert.get(), X509_get_subject_name(ca_cert.get()));
    AddExtension(ca_cert.get(), ca_cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(ca_cert.get(), ca_cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExtension(ca_cert.get(), ca_cert.get(), NID_subject_key_identifier, "hash");
    Sign(ca_cert.get(), ca_key.get(), "the CA");
    // The key is written before the certificate. If the start breaks off between the two, the key
    // has no matching certificate, and the next start makes a new pair.
    WriteFile(ca_key_path, true, [&](FILE* f) {
      return PEM_write_PrivateKey(f, ca_key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    });
    WriteFile(files.ca_certificate, false,
              [&](FILE* f) { return PEM_write_X509(f, ca_cert.get()) == 1; });
  }

  const std::string name = hostname.empty() ? "localhost" : hostname;
  std::string alt_names;
  if (hostname.empty()) {
    // Windows' TLS in libcurl (Schannel) compares only the certificate's DNS
    // names with the host, also when the host is an address: the address is
    // a DNS name too.
    alt_names = "IP:127.0.0.1,DNS:localhost,DNS:127.0.0.1";
  } else {
    alt_names = IsIpAddress(hostname) ? "IP:" + hostname + ",DNS:" + hostname : "DNS:" + hostname;
  }
  Key server_key = NewKey();
  Cert server_cert = NewCertificate(server_key.get(), name, 825);
  // The issuer must equal the CA's subject exactly, since clients build the chain by matching
  // these names.
  X509_set_issuer_name(server_cert.get(), X509_get_subject_name(ca_cert.get()));
  AddExtension(server_cert.get(), ca_cert.get(), NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(server_cert.get(), ca_cert.get(), NID_key_usage,
               "critical,digitalSignature,keyEncipherment");
  AddExtension(server_cert.get(), ca_cert.get(), NID_ext_key_usage, "serverAuth");
  AddExtension(server_cert.get(), ca_cert.get(), NID_subject_alt_name, alt_names);
  // Copies the CA's key identifier; "always" turns a CA without one into an error.
  AddExtension(server_cert.get(), ca_cert.get(), NID_authority_key_identifier, "keyid:always");
  Sign(server_cert.get(), ca_key.get(), "the server certificate");
  WriteFile(files.server_key, true, [&](FILE* f) {
    return PEM_write_PrivateKey(f, server_key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
  });
  WriteFile(files.server_certificate, false, [&](FILE* f) {
    return PEM_write_X509(f, server_cert.get()) == 1 && PEM_write_X509(f, ca_cert.get()) == 1;
  });
  return files;
}

}  // namespace kelvane::office
