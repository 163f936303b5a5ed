// Where the program finds its servers and its folders. The servers and the
// trusted authorities come from the installation (servers.ini, written by the
// installer; see SystemInstallationSettings), each key overridable on the
// command line; the publisher's update keys are built into the program. The
// root folder's kelvane.ini is shared by every account of the PC and keeps
// only the remembered account: a [SERVER] section found there is not used.
// The defaults are the local head-office server's, so the program works out
// of the box beside a running kelvane-office.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

// A server address as the settings write it: "https://host:port/path",
// "http://host", or a bare "host[:port]" (then the scheme is empty).
struct Url {
  std::string scheme;  // "http", "https" or empty, always lower case
  std::string host;    // without the brackets of an IPv6 literal
  int port = 0;        // 0 when the text names none
  std::string path;    // "" or starting with "/"

  // The port the text names, else the scheme's own (443 for https, else 80).
  int EffectivePort() const;
};

// Parses a settings URL. Nothing for an empty text, an unknown scheme, an
// empty host or a port outside 1..65535.
std::optional<Url> ParseUrl(std::string_view text);

struct Settings {
  std::filesystem::path root;
  std::string head_https = "https://127.0.0.1:18443";
  std::string head_http = "http://127.0.0.1:18080";
  std::string admin_app = "https://127.0.0.1:18445";
  std::string db_server = "127.0.0.1:18080";
  std::string update_url = "http://127.0.0.1:18080";
  std::int64_t key2_offset = 0;
  std::string ca_file;  // extra trusted authorities (PEM); empty: the system's only
  // The publisher's Ed25519 public keys, base64, separated by commas: the
  // ones built in (KELVANE_UPDATE_KEYS), or the one the command line names.
  // Empty: no update is ever applied.
  std::string update_key = KELVANE_UPDATE_KEYS;

  // True when neither the installation's settings file nor the command line
  // named a sign-in server (HEAD_HTTPS, ADMIN_APP): the program then talks to
  // the local test server's addresses above, which a shop PC does not run.
  bool sign_in_servers_built_in = false;
  // The installation's settings file that was read (it may not exist).
  std::filesystem::path installation_settings;
  // [SERVER] keys found in the root folder's kelvane.ini, which were not used.
  std::vector<std::string> ignored_root_keys;

  std::filesystem::path IniPath() const { return root / "kelvane.ini"; }
  std::filesystem::path StoreDir() const { return root / "ROAD"; }
  std::filesystem::path LogPath() const { return StoreDir() / "Info.log"; }
};

// C:\Toran on Windows; elsewhere $TORAN_HOME, by default ~/Toran.
std::filesystem::path DefaultRoot();

// The settings of one run: the defaults, then the [SERVER] keys of the
// installation's settings file, then the command-line options. `args` are the
// program's arguments without the program name; options the settings do not
// know are left alone (the window toolkit has its own). A value that cannot
// be read (a KEY2_OFFSET that is not a number) keeps the value before it.
// Never throws for a missing or damaged ini file.
Settings LoadSettings(const std::vector<std::string>& args,
                      const std::filesystem::path& installation_settings);
// The same with the system's installation settings file.
Settings LoadSettings(const std::vector<std::string>& args);

// The line Info.log gets when the root folder's kelvane.ini names servers or
// keys, which are not taken from there; empty when it names none.
std::string IgnoredRootKeysText(const Settings& settings);

// The command-line flags that LoadSettings reads, each with a value given as
// "--flag value" or "--flag=value".
std::vector<std::string_view> SettingsFlags();

// One ini file of the program, kept in CP949 on disk. Section and key names
// match without regard to ASCII case, as on Windows. Every call reads the
// file afresh; a write keeps every other line as it was, byte for byte.
class IniFile {
 public:
  explicit IniFile(std::filesystem::path path) : path_(std::move(path)) {}

  const std::filesystem::path& path() const { return path_; }
  bool Exists() const;

  // The value (UTF-8) of the key, or the default when the file, the section or
  // the key is missing or the file cannot be read.
  std::string Read(std::string_view section, std::string_view key,
                   std::string_view default_value) const;

  // Sets the key (created with its section when missing). Returns false when
  // the file cannot be written; the folder is not created.
  bool Write(std::string_view section, std::string_view key, std::string_view value) const;

 private:
  std::filesystem::path path_;
};

}  // namespace kelvane
