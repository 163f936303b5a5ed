// CA_FILE on Windows adds its authorities to the system's, as on Linux: a
// shop that names its head office's authority still reaches a server whose
// certificate comes from an authority the system trusts.
//
// Under Wine the system's root store is built from the Linux host's
// authorities and takes no additions, so no server of a "system" authority
// can be set up here: what is handed to Schannel is checked instead, and the
// sign-in against the file's authority and against one of neither.
#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "common/settings.h"
#include "net/envelope.h"
#include "net/reply.h"
#include "platform/trusted_roots_windows.h"
#include "support/fake_ui.h"
#include "support/office_process.h"
#include "support/temp_dir.h"

namespace kelvane::test {
namespace {

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The certificates of a PEM text, each as its DER bytes.
std::set<std::string> Certificates(const std::string& pem) {
  std::set<std::string> found;
  const std::string begin = "-----BEGIN CERTIFICATE-----";
  const std::string end = "-----END CERTIFICATE-----";
  for (std::size_t at = pem.find(begin); at != std::string::npos; at = pem.find(begin, at + 1)) {
    const std::size_t stop = pem.find(end, at);
    if (stop == std::string::npos) break;
    const std::string block = pem.substr(at, stop + end.size() - at);
    DWORD size = 0;
    ::CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                           CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr);
    std::string der(size, '\0');
    if (::CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                               CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()),
                               &size, nullptr, nullptr)) {
      found.insert(der.substr(0, size));
    }
  }
  return found;
}

std::set<std::string> SystemRoots() {
  std::set<std::string> found;
  HCERTSTORE store = ::CertOpenSystemStoreW(0, L"ROOT");
  PCCERT_CONTEXT cert = nullptr;
  while ((cert = ::CertEnumCertificatesInStore(store, cert)) != nullptr) {
    found.insert(
        std::string(reinterpret_cast<const char*>(cert->pbCertEncoded), cert->cbCertEncoded));
  }
  ::CertCloseStore(store, 0);
  return found;
}

TEST(CaFileTest, TheFilesAuthoritiesAreTrustedBesideTheSystems) {
  OfficeProcess office;
  const std::set<std::string> trusted =
      Certificates(TrustedAuthoritiesPem(office.ca_path().string()));
  const std::set<std::string> system = SystemRoots();
  ASSERT_FALSE(system.empty());
  for (const std::string& root : system) EXPECT_EQ(trusted.count(root), 1u);
  const std::set<std::string> file = Certificates(ReadBytes(office.ca_path()));
  ASSERT_EQ(file.size(), 1u);
  EXPECT_EQ(trusted.count(*file.begin()), 1u);
  EXPECT_EQ(trusted.size(), system.size() + 1);

  TempDir dir;
  EXPECT_EQ(TrustedAuthoritiesPem((dir.path() / "missing.pem").string()), "");
}

struct SignInOutcome {
  bool signed_in = false;
  std::string told;  // what the operator was shown; empty when nothing
};

// The sign-in's request to `office` over TLS, naming `ca_file`.
SignInOutcome SignIn(const OfficeProcess& office, const std::filesystem::path& ca_file) {
  FakeUi ui;
  Settings settings;
  settings.head_https = office.https_url();
  settings.ca_file = ca_file.string();
  TWebPost post(&ui);
  PrepareRequest(post, settings, "companyload",
                 {{"param1", OfficeProcess::kDemoId}, {"param2", OfficeProcess::kDemoPassword}});
  SignInOutcome outcome;
  outcome.signed_in = post.Post() && Reply::Parse(post.ReplyText).Succeeded();
  if (!ui.messages.empty()) outcome.told = ui.LastMessage().text;
  return outcome;
}

TEST(CaFileTest, TheFilesAuthorityIsTrustedAndOneOfNeitherIsRefused) {
  OfficeProcess head_office;
  OfficeProcess other;  // an authority of its own, neither the file's nor the system's
  const SignInOutcome trusted = SignIn(head_office, head_office.ca_path());
  EXPECT_TRUE(trusted.signed_in);
  EXPECT_EQ(trusted.told, "");

  // Refused for its certificate, not for the file.
  const SignInOutcome unknown = SignIn(other, head_office.ca_path());
  EXPECT_FALSE(unknown.signed_in);
  EXPECT_NE(unknown.told.find("서버의 보안 인증서를 확인할 수 없어"), std::string::npos)
      << unknown.told;

  // A file that cannot be read trusts nothing more, and the operator is told
  // that it is the file.
  const SignInOutcome unreadable = SignIn(head_office, head_office.folder() / "missing.pem");
  EXPECT_FALSE(unreadable.signed_in);
  EXPECT_NE(unreadable.told.find("CA_FILE"), std::string::npos) << unreadable.told;
}

}  // namespace
}  // namespace kelvane::test
