/*
 * Joins the certificates of the ROOT store, as PEM text, with the named file's text. The file is
 * read first: when it gives nothing, the store is not opened at all.
 */
#include <windows.h>
#include <wincrypt.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/file_system.h"
#include "platform/trusted_roots_windows.h"

namespace kelvane {

namespace {

std::string SystemRootsPem() {
  std::string all;
  HCERTSTORE store = ::CertOpenSystemStoreW(0, L"ROOT");
  if (store == nullptr) return all;
  PCCERT_CONTEXT cert = nullptr;
  // Each call frees the context passed to it, so a skipped certificate needs no release of its
  // own.
  while ((cert = ::CertEnumCertificatesInStore(store, cert)) != nullptr) {
    DWORD size = 0;
    if (!::CryptBinaryToStringA(cert->pbCertEncoded, cert->cbCertEncoded, CRYPT_STRING_BASE64HEADER,
                                nullptr, &size)) {
      continue;
    }
    std::string text(size, '\0');
    if (!::CryptBinaryToStringA(cert->pbCertEncoded, cert->cbCertEncoded, CRYPT_STRING_BASE64HEADER,
                                text.data(), &size)) {
      continue;
    }
    // The first call counts the closing zero in size, the second does not; uncut, a zero byte
    // would follow each certificate.
    text.resize(size);
    all += text;
  }
  ::CertCloseStore(store, 0);
  return all;
}

}  // namespace

std::string TrustedAuthoritiesPem(const std::string& ca_file) {
  std::ifstream in(PathFromUtf8(ca_file), std::ios::binary);
  const std::string file =
      in ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())
         : std::string();
  if (file.empty()) return {};
  return SystemRootsPem() + "\n" + file;
}

}  // namespace kelvane
