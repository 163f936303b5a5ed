/*
 * Pins which source of a setting wins, and how ini files are read and rewritten. LoadSettings
 * starts from built-in defaults, lays the installation's file over them and the command line over
 * both; server settings in the root folder's kelvane.ini are only noted. The tests write exact
 * bytes into temporary folders, load them and compare the fields. The IniFile tests then check
 * single keys, down to the bytes left on disk, where text is CP949 while callers see UTF-8.
 */
#include "common/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "common/text.h"
#include "support/temp_dir.h"

namespace kelvane {
namespace {

// Binary mode keeps \n and \r\n as given on every platform. An existing file is replaced whole,
// which tests rely on when they write the same path twice, and the stream closes on return, so the
// bytes are there for the next reader.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Binary for the same reason: line endings are part of what is compared. A file that cannot be
// opened gives an empty string.
std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(SettingsTest, ParseUrl) {
  struct Case {
    const char* text;
    bool ok;
    const char* scheme;
    const char* host;
    // Zero means that the text named no port. That stays unambiguous because "host:0" is refused,
    // as is 65536, one above the highest port.
    int port;
    const char* path;
    int effective_port;
  };
  const Case cases[] = {
      {"https://127.0.0.1:18443", true, "https", "127.0.0.1", 18443, "", 18443},
      {"http://office.example.com", true, "http", "office.example.com", 0, "", 80},
      {"HTTPS://Office.example.com/base/", true, "https", "Office.example.com", 0, "/base/", 443},
      {"  db.example.com:8080  ", true, "", "db.example.com", 8080, "", 8080},
      {"db.example.com", true, "", "db.example.com", 0, "", 80},
      {"[::1]:18080", true, "", "::1", 18080, "", 18080},
      {"http://[::1]/x", true, "http", "::1", 0, "/x", 80},
      {"", false, "", "", 0, "", 0},
      {"ftp://host", false, "", "", 0, "", 0},
      {"http://", false, "", "", 0, "", 0},
      {"host:", false, "", "", 0, "", 0},
      {"host:0", false, "", "", 0, "", 0},
      {"host:65536", false, "", "", 0, "", 0},
      {"host:80x", false, "", "", 0, "", 0},
      {"http://user@host", false, "", "", 0, "", 0},
      {"a host", false, "", "", 0, "", 0},
      {"[::1", false, "", "", 0, "", 0},
  };
  for (const Case& c : cases) {
    std::optional<Url> url = ParseUrl(c.text);
    ASSERT_EQ(url.has_value(), c.ok) << c.text;
    // Refused text has no fields to compare; the other columns of those cases are only fillers.
    if (!url) continue;
    EXPECT_EQ(url->scheme, c.scheme) << c.text;
    EXPECT_EQ(url->host, c.host) << c.text;
    EXPECT_EQ(url->port, c.port) << c.text;
    EXPECT_EQ(url->path, c.path) << c.text;
    EXPECT_EQ(url->EffectivePort(), c.effective_port) << c.text;
  }
}

TEST(SettingsTest, DefaultsAreTheLocalServers) {
  test::TempDir root;
  Settings settings = LoadSettings({"--root", root.path().string()});
  EXPECT_EQ(settings.root, root.path());
  EXPECT_EQ(settings.head_https, "https://127.0.0.1:18443");
  EXPECT_EQ(settings.head_http, "http://127.0.0.1:18080");
  EXPECT_EQ(settings.admin_app, "https://127.0.0.1:18445");
  EXPECT_EQ(settings.db_server, "127.0.0.1:18080");
  EXPECT_EQ(settings.update_url, "http://127.0.0.1:18080");
  EXPECT_EQ(settings.key2_offset, 0);
  EXPECT_EQ(settings.ca_file, "");
  // The expected keys are a macro fixed when the program is built, so the test holds for whatever
  // keys the build was given.
  EXPECT_EQ(settings.update_key, KELVANE_UPDATE_KEYS);
  // These paths are derived from the root, so choosing another root moves the ini file, the store
  // and the log together.
  EXPECT_EQ(settings.IniPath(), root.path() / "kelvane.ini");
  EXPECT_EQ(settings.StoreDir(), root.path() / "ROAD");
  EXPECT_EQ(settings.LogPath(), root.path() / "ROAD" / "Info.log");
}

// Where the root comes from without the option is the system's rule
// (store/folders_test.cpp); the option wins over it, and may hold Hangul.
TEST(SettingsTest, RootComesFromTheOptionElseTheSystemsDefault) {
  EXPECT_EQ(LoadSettings({}).root, DefaultRoot());
  // An option may carry its value after an equals sign or as the next argument; this line and the
  // next try one form each.
  EXPECT_EQ(LoadSettings({"--root=/other"}).root, std::filesystem::path("/other"));
  // The argument is narrow UTF-8 text. It has to be turned into a path as UTF-8, because a system
  // whose narrow code page is another would garble the Hangul.
  EXPECT_EQ(LoadSettings({"--root", "/가게/자료"}).root, std::filesystem::path(u8"/가게/자료"));
}

TEST(SettingsTest, InstallationValuesThenCommandLineOverrides) {
  test::TempDir root;
  test::TempDir program;
  const std::filesystem::path installation = program.path() / "servers.ini";
  // The file mixes what hand editing produces: a lower-case section and key, spaces around an
  // equals sign, a comment, an unknown key, and a HEAD_HTTP under [OTHER] that must not replace
  // the one under [server].
  WriteBytes(installation,
             "[ON]\r\nC_I=abc\r\n[server]\r\nHEAD_HTTPS = https://office.example.com\r\n"
             "head_http=http://office.example.com:8080\r\nADMIN_APP=https://admin.example.com\r\n"
             "DB_SERVER=db.example.com:81\r\nUPDATE_URL=http://update.example.com\r\n"
             "KEY2_OFFSET=1234\r\nCA_FILE=" +
                 Utf8ToCp949("/home/운영자/ca.pem") +
                 "\r\nUPDATE_KEY=AAAA\r\n; a comment\r\nUNKNOWN=1\r\n[OTHER]\r\nHEAD_HTTP=x\r\n");

  Settings installed = LoadSettings({"--root", root.path().string()}, installation);
  EXPECT_EQ(installed.installation_settings, installation);
  EXPECT_EQ(installed.head_https, "https://office.example.com");
  EXPECT_EQ(installed.head_http, "http://office.example.com:8080");
  EXPECT_EQ(installed.admin_app, "https://admin.example.com");
  EXPECT_EQ(installed.db_server, "db.example.com:81");
  EXPECT_EQ(installed.update_url, "http://update.example.com");
  EXPECT_EQ(installed.key2_offset, 1234);
  // Written to the file in CP949 and expected back as UTF-8.
  EXPECT_EQ(installed.ca_file, "/home/운영자/ca.pem");
  // The publisher's keys are built in; not even the installation names them.
  EXPECT_EQ(installed.update_key, KELVANE_UPDATE_KEYS);
  EXPECT_TRUE(installed.ignored_root_keys.empty());

  // Every value the file sets is given again here, so a field that kept the file's value would
  // show. The unknown -platform and its argument must not disturb the options after them.
  Settings overridden = LoadSettings(
      {"-platform", "offscreen", "--root=" + root.path().string(), "--head-office-https",
       "https://a.example.com", "--head-office-http=http://b.example.com", "--admin-app",
       "https://c.example.com", "--db-server=d:82", "--update-url", "http://e.example.com",
       "--key2-offset=-7", "--ca-file", "/tmp/x.pem", "--update-key=BBBB"},
      installation);
  EXPECT_EQ(overridden.head_https, "https://a.example.com");
  EXPECT_EQ(overridden.head_http, "http://b.example.com");
  EXPECT_EQ(overridden.admin_app, "https://c.example.com");
  EXPECT_EQ(overridden.db_server, "d:82");
  EXPECT_EQ(overridden.update_url, "http://e.example.com");
  EXPECT_EQ(overridden.key2_offset, -7);
  EXPECT_EQ(overridden.ca_file, "/tmp/x.pem");
  // The command line does replace the built-in keys, although the file's AAAA could not.
  EXPECT_EQ(overridden.update_key, "BBBB");
}

// Every account of the PC may write the root folder's kelvane.ini: servers,
// authorities and keys named there would send the password, or take an
// update, wherever that account chose. They are noted and not used.
TEST(SettingsTest, TheRootFoldersIniNamesNoServerKeyOrAuthority) {
  test::TempDir root;
  test::TempDir program;
  WriteBytes(root.path() / "kelvane.ini",
             "[ON]\r\nC_I=abc\r\n[SERVER]\r\nHEAD_HTTPS=https://planted.example.com\r\n"
             "HEAD_HTTP=http://planted.example.com\r\nadmin_app=https://planted.example.com\r\n"
             "DB_SERVER=planted.example.com\r\nUPDATE_URL=http://planted.example.com\r\n"
             "KEY2_OFFSET=5\r\nCA_FILE=/tmp/planted.pem\r\nUPDATE_KEY=AAAA\r\nOTHER=1\r\n");
  // A default-constructed Settings supplies the expected values, so the test keeps holding when a
  // default changes.
  const Settings defaults;
  // Runs once with an installation file that was never created and once with no path at all;
  // neither may make the root folder's values count.
  for (const std::filesystem::path& installation :
       {program.path() / "servers.ini", std::filesystem::path()}) {
    const Settings settings = LoadSettings({"--root", root.path().string()}, installation);
    EXPECT_EQ(settings.head_https, defaults.head_https);
    EXPECT_EQ(settings.head_http, defaults.head_http);
    EXPECT_EQ(settings.admin_app, defaults.admin_app);
    EXPECT_EQ(settings.db_server, defaults.db_server);
    EXPECT_EQ(settings.update_url, defaults.update_url);
    EXPECT_EQ(settings.key2_offset, 0);
    EXPECT_EQ(settings.ca_file, "");
    EXPECT_EQ(settings.update_key, KELVANE_UPDATE_KEYS);
    // The names are reported in upper case even though the file has admin_app in lower case. OTHER
    // is not a known setting and C_I belongs to [ON], so neither is listed.
    EXPECT_EQ(settings.ignored_root_keys,
              (std::vector<std::string>{"HEAD_HTTPS", "HEAD_HTTP", "ADMIN_APP", "DB_SERVER",
                                        "UPDATE_URL", "KEY2_OFFSET", "CA_FILE", "UPDATE_KEY"}));
    const std::string told = IgnoredRootKeysText(settings);
    EXPECT_NE(told.find("HEAD_HTTPS, HEAD_HTTP, ADMIN_APP"), std::string::npos) << told;
    EXPECT_NE(told.find("쓰지 않았습니다"), std::string::npos) << told;
  }
  // A root folder whose ini keeps only the account is not mentioned.
  WriteBytes(root.path() / "kelvane.ini", "[ON]\r\nC_I=abc\r\n");
  // The file was just replaced whole, so nothing of the earlier one can leak into this load.
  const Settings clean = LoadSettings({"--root", root.path().string()}, {});
  EXPECT_TRUE(clean.ignored_root_keys.empty());
  // Empty text stands for nothing to tell, so a caller can decide by that alone whether to show a
  // notice.
  EXPECT_EQ(IgnoredRootKeysText(clean), "");
}

TEST(SettingsTest, UnreadableValuesKeepWhatWasBefore) {
  test::TempDir root;
  const std::filesystem::path installation = root.path() / "servers.ini";
  WriteBytes(installation, "[SERVER]\nKEY2_OFFSET=soon\nHEAD_HTTP=\n");
  // Both sources fail for the offset, "soon" in the file and "x1" on the command line, so the
  // default 0 stands. The trailing --db-server has no value after it and must change nothing.
  Settings settings = LoadSettings(
      {"--root", root.path().string(), "--key2-offset", "x1", "--db-server"}, installation);
  EXPECT_EQ(settings.key2_offset, 0);
  EXPECT_EQ(settings.head_http, "http://127.0.0.1:18080");
  EXPECT_EQ(settings.db_server, "127.0.0.1:18080");
  // 99999999999 needs more than 32 bits, so the offset has to be held and parsed in a wider type.
  EXPECT_EQ(LoadSettings({"--root", root.path().string(), "--key2-offset=99999999999"}).key2_offset,
            99999999999);
}

TEST(SettingsTest, DamagedOrForeignIniNeverThrows) {
  test::TempDir root;
  // The first entry is built with an explicit length because it starts with a zero byte; as a
  // plain C string it would be empty.
  const std::string contents[] = {
      std::string("\x00\xFF\xFE[SERVER\x00]\n\x81\x82=\xFF\n", 14),
      "\xEF\xBB\xBF[SERVER]\nHEAD_HTTP=http://utf8.example.com\nCA_FILE=/home/운영자/ca.pem\n",
      "[SERVER]\nKEY2_OFFSET",
      "\n\n\n",
      "[",
  };
  const std::filesystem::path installation = root.path() / "servers.ini";
  for (const std::string& bytes : contents) {
    WriteBytes(root.path() / "kelvane.ini", bytes);
    WriteBytes(installation, bytes);
    // Declared outside the macro, whose statement runs in a block of its own, so that ca_file can
    // be checked afterwards.
    Settings settings;
    EXPECT_NO_THROW(settings = LoadSettings({"--root", root.path().string()}, installation));
    IniFile ini(root.path() / "kelvane.ini");
    EXPECT_NO_THROW(ini.Read("ON", "C_I", ""));
    // A damaged file must still accept a key and give it back, or the account could no longer be
    // saved in it.
    EXPECT_TRUE(ini.Write("ON", "C_A", "1"));
    EXPECT_EQ(ini.Read("ON", "C_A", "0"), "1");
    // Whatever bytes stood in the file, the text handed on must be valid UTF-8.
    EXPECT_TRUE(IsValidUtf8(settings.ca_file));
  }
  // A byte-order mark does not hide the first section.
  WriteBytes(installation, "\xEF\xBB\xBF[SERVER]\nHEAD_HTTP=http://bom.example.com\n");
  EXPECT_EQ(LoadSettings({"--root", root.path().string()}, installation).head_http,
            "http://bom.example.com");
  WriteBytes(root.path() / "kelvane.ini",
             "\xEF\xBB\xBF[SERVER]\nHEAD_HTTP=http://bom.example.com\n");
  // The section must be found behind the mark, or a second [SERVER] would be appended. The mark
  // stays in front, and the new line ends in \n like the rest of this file.
  ASSERT_TRUE(IniFile(root.path() / "kelvane.ini").Write("SERVER", "K", "v"));
  EXPECT_EQ(ReadBytes(root.path() / "kelvane.ini"),
            "\xEF\xBB\xBF[SERVER]\nHEAD_HTTP=http://bom.example.com\nK=v\n");
}

TEST(IniFileTest, CreatesReadsAndRewritesKeys) {
  test::TempDir root;
  IniFile ini(root.path() / "kelvane.ini");
  EXPECT_FALSE(ini.Exists());
  EXPECT_EQ(ini.Read("ON", "C_A", "0"), "0");
  ASSERT_TRUE(ini.Write("ON", "C_I", ""));
  ASSERT_TRUE(ini.Write("ON", "C_A", "0"));
  EXPECT_TRUE(ini.Exists());
  // The first write created the file and its section header; a new file gets \r\n line endings.
  EXPECT_EQ(ReadBytes(ini.path()), "[ON]\r\nC_I=\r\nC_A=0\r\n");
  // A key with an empty value is present, so its empty text wins over the fallback.
  EXPECT_EQ(ini.Read("ON", "C_I", "missing"), "");
  // Section and key match without regard to case, so this replaces the existing line. Quotes, #
  // and backquotes in the value are stored as they are and must come back unchanged.
  ASSERT_TRUE(ini.Write("on", "c_i", "#V86A9\"@``"));
  EXPECT_EQ(ini.Read("ON", "C_I", ""), "#V86A9\"@``");
  ASSERT_TRUE(ini.Write("ON", "NAME", "한빛상사"));
  EXPECT_EQ(ini.Read("ON", "name", ""), "한빛상사");
  EXPECT_NE(ReadBytes(ini.path()).find(Utf8ToCp949("NAME=한빛상사")), std::string::npos);
}

TEST(IniFileTest, WriteKeepsEveryOtherLineByteForByte) {
  test::TempDir root;
  IniFile ini(root.path() / "kelvane.ini");
  // Holds what a careless rewrite would damage: a comment, blank lines, spaces around an equals
  // sign, CP949 bytes and bare \n endings.
  const std::string before =
      "; " + Utf8ToCp949("설정 파일") +
      "\n[SERVER]\nHEAD_HTTP=http://x\n\n[ON]\nC_I=old\nC_X = " + Utf8ToCp949("값") +
      "\n\n[LAST]\nK=v\n";
  WriteBytes(ini.path(), before);
  ASSERT_TRUE(ini.Write("ON", "C_I", "new"));
  ASSERT_TRUE(ini.Write("ON", "C_A", "1"));
  ASSERT_TRUE(ini.Write("NEW", "K", "v"));
  // C_I is replaced where it stood. C_A goes after the last key of [ON], before the blank line
  // that sets off [LAST], and the unknown section [NEW] is added at the end of the file. Added
  // lines use the file's own \n.
  EXPECT_EQ(ReadBytes(ini.path()), "; " + Utf8ToCp949("설정 파일") +
                                       "\n[SERVER]\nHEAD_HTTP=http://x\n\n[ON]\nC_I=new\nC_X = " +
                                       Utf8ToCp949("값") + "\nC_A=1\n\n[LAST]\nK=v\n[NEW]\nK=v\n");
  EXPECT_EQ(ini.Read("ON", "C_X", ""), "값");
  // C_I exists, but under [ON]: a lookup must stop at the end of its section and give the
  // fallback.
  EXPECT_EQ(ini.Read("SERVER", "C_I", "none"), "none");
}

// Write does not create missing folders. It reports false rather than throwing, and reading
// afterwards gives the fallback as for a missing file.
TEST(IniFileTest, MissingFolderFailsQuietly) {
  test::TempDir root;
  IniFile ini(root.path() / "no" / "such" / "kelvane.ini");
  EXPECT_FALSE(ini.Write("ON", "C_I", "x"));
  EXPECT_EQ(ini.Read("ON", "C_I", "default"), "default");
  EXPECT_FALSE(ini.Exists());
}

}  // namespace
}  // namespace kelvane
