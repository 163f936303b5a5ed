/*
 * Puts together the text of the information box and shows it. The click handler copies the
 * window's sign-in values and toolkit name into an AboutFacts; the text is then built from those
 * facts and the library versions, so it can be made without a window.
 */
#include "app/about.h"

#include <curl/curl.h>
#include <simdjson.h>
#include <sodium.h>
#include <sqlite3.h>

#include "app/mainf.h"
#include "common/global_module.h"
#include "platform/default_root.h"
#include "platform/file_system.h"

// simdjson names its version as bare tokens (3.0.1).
#define KELVANE_TEXT_OF(x) #x
// The extra step lets SIMDJSON_VERSION expand before it is quoted; KELVANE_TEXT_OF alone would
// give the macro's name as text.
#define KELVANE_TEXT(x) KELVANE_TEXT_OF(x)

namespace kelvane {

std::vector<std::pair<std::string, std::string>> LibraryVersions() {
  return {
      {"SQLite", sqlite3_libversion()},
      {"libsodium", sodium_version_string()},
      {"libcurl", curl_version_info(CURLVERSION_NOW)->version},
      {"simdjson", KELVANE_TEXT(SIMDJSON_VERSION)},
  };
}

std::string AboutText(const AboutFacts& facts) {
  std::string text = std::string("기초DB 생성 ") + KELVANE_VERSION + "\n";
  if (!facts.company.empty() || !facts.user_id.empty()) {
    text += "로그인: " + facts.company + " (" + facts.user_id + ")\n";
  } else {
    text += "로그인: 하지 않음\n";
  }
  text += "\n사용한 라이브러리:\n";
  if (!facts.toolkit.empty()) text += "  " + facts.toolkit + "\n";
  for (const auto& [name, version] : LibraryVersions()) text += "  " + name + " " + version + "\n";
  text += "\n라이선스: " + PathToUtf8(facts.licences);
  return text;
}

void Tmainf::btn_infoClick() {
  AboutFacts facts;
  facts.company = Company;
  facts.user_id = UserId;
  facts.toolkit = Toolkit;
  facts.licences = InstalledLicencesFolder();
  ShowMessageBox(ui, kAboutCaption, MsgKind::Information, AboutText(facts));
}

}  // namespace kelvane
