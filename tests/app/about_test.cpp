// The 정보 box: what the operator (and the support desk on the phone) reads
// about the program, and that every library it names has its licence among
// the files the installer and the package carry.
#include "app/about.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <string>

#include "app/mainf.h"
#include "platform/default_root.h"
#include "platform/file_system.h"
#include "support/fake_ui.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace kelvane::test {
namespace {

TEST(AboutTest, TheBoxNamesTheVersionTheShopAndTheLibrariesItRunsWith) {
  TempDir root;
  Settings settings;
  settings.root = root.path();
  settings.update_key.clear();
  TDMF dm(settings.StoreDir());
  FakeUi ui;
  Tmainf main(dm, ui, settings);
  main.Toolkit = "Qt 6.4.2";

  struct Case {
    const char* name;
    std::string company;
    std::string user_id;
    std::string signed_in;
  };
  const Case cases[] = {
      {"before the sign-in", "", "", "로그인: 하지 않음\n"},
      {"signed in", "켈베인 데모점", "demo", "로그인: 켈베인 데모점 (demo)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    main.Company = c.company;
    main.UserId = c.user_id;
    ui.messages.clear();
    main.btn_infoClick();
    ASSERT_EQ(ui.messages.size(), 1u);
    const ShownMessage& told = ui.messages[0];
    EXPECT_EQ(told.caption, "기초DB 생성 정보");
    EXPECT_EQ(told.kind, MsgKind::Information);
    EXPECT_EQ(told.text.rfind(std::string("기초DB 생성 ") + KELVANE_VERSION + "\n" + c.signed_in, 0),
              0u)
        << told.text;
    EXPECT_NE(told.text.find("  Qt 6.4.2\n"), std::string::npos) << told.text;
    // The version the linked library reports, not one written down.
    EXPECT_NE(told.text.find(std::string("  SQLite ") + sqlite3_libversion() + "\n"),
              std::string::npos)
        << told.text;
    EXPECT_NE(told.text.find("라이선스: " + PathToUtf8(InstalledLicencesFolder())),
              std::string::npos)
        << told.text;
  }
}

// Each library of the box, and the window toolkit, has its licence file, and
// the folder's README lists exactly the files that are there.
TEST(AboutTest, EveryLibraryHasItsLicenceAmongThePackagedFiles) {
  const std::filesystem::path licences = std::filesystem::path(KELVANE_SOURCE_DIR) / "packaging" /
                                         "licenses";
  const std::map<std::string, std::string> file_of = {
      {"SQLite", "SQLite.txt"}, {"libsodium", "libsodium.txt"},
      {"libcurl", "curl.txt"},  {"simdjson", "simdjson.txt"},
  };
  for (const auto& [name, version] : LibraryVersions()) {
    SCOPED_TRACE(name);
    ASSERT_EQ(file_of.count(name), 1u) << "a library without a licence file: " << name;
    EXPECT_TRUE(std::filesystem::is_regular_file(licences / file_of.at(name)));
    EXPECT_FALSE(version.empty());
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(licences / "Qt.txt"));

  const std::string readme = FileText(licences / "README.txt");
  for (const auto& entry : std::filesystem::directory_iterator(licences)) {
    const std::string name = entry.path().filename().string();
    if (name == "README.txt") continue;
    EXPECT_NE(readme.find(name), std::string::npos) << name << " is not in the README";
  }
}

}  // namespace
}  // namespace kelvane::test
