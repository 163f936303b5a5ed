/*
 * Builds the program's settings in layers: the starting values of Settings, then the
 * installation's ini file, then the command line, each later layer overriding the earlier one. The
 * [SERVER] keys in the root folder's ini file are only collected, for the notice that
 * IgnoredRootKeysText words. Both the loading code and IniFile split files with ReadLines and
 * interpret lines with SectionOf and KeyOf, so they agree on what a section, key or comment is.
 * File values are converted from CP949 to UTF-8 on reading and back on writing, while command-line
 * values are used unconverted.
 */
#include "common/settings.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "common/text.h"
#include "platform/atomic_file.h"
#include "platform/default_root.h"
#include "platform/file_system.h"

namespace kelvane {

namespace {

// Folds only the ASCII letters, so the result does not depend on the locale; other bytes must
// match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// The result is a view into the caller's text and must not outlive it.
std::string_view TrimView(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return text.substr(begin, end - begin);
}

std::optional<int> ParsePort(std::string_view text) {
  // Five characters are enough for 65535, and the limit keeps the number far from overflowing an
  // int.
  if (text.empty() || text.size() > 5) return std::nullopt;
  int port = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Port 0 is refused, which leaves 0 free in Url to mean that no port was given.
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

std::optional<std::int64_t> ParseOffset(std::string_view text) {
  text = TrimView(text);
  // std::from_chars accepts a leading minus but no plus, so the plus is taken off first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number: "12ab" stops at "a" and is refused, as is a value outside 64
  // bits.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// The raw lines of an ini file, each without its line end.
struct IniLines {
  std::vector<std::string> lines;
  bool crlf = true;  // the line end that new lines get
  std::string bom;   // a byte-order mark before the first line, kept on writing
};

// Nothing means the file could not be read; an empty file gives an empty list of lines. Write
// depends on that difference.
std::optional<IniLines> ReadLines(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  IniLines ini;
  // The mark is set aside, or a "[SERVER]" on the first line would not start with "[" and would be
  // missed.
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) {
    ini.bom = bytes.substr(0, 3);
    bytes.erase(0, 3);
  }
  // A single CRLF anywhere decides for the whole file, because Write gives all lines the same end.
  // An empty file keeps the CRLF default.
  if (!bytes.empty()) ini.crlf = bytes.find("\r\n") != std::string::npos;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ini.lines.push_back(std::move(line));
    // A line end at the end of the file adds no empty line: "a\nb\n" gives two lines.
    start = end + 1;
  }
  return ini;
}

// The section name of a "[name]" line.
std::optional<std::string_view> SectionOf(std::string_view line) {
  line = TrimView(line);
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  std::size_t close = line.find(']');
  // Text after the bracket is ignored, so "[ SERVER ] x" names SERVER. Without a closing bracket
  // the line is no section and is tried as a key instead.
  if (close == std::string_view::npos) return std::nullopt;
  return TrimView(line.substr(1, close - 1));
}

// The key and the value of a "key=value" line; comments are no keys.
std::optional<std::pair<std::string_view, std::string_view>> KeyOf(std::string_view line) {
  std::string_view trimmed = TrimView(line);
  if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') return std::nullopt;
  // Splits at the first "=", so a value may contain more of them: "A=b=c" gives "A" and "b=c".
  std::size_t equals = trimmed.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  std::string_view value = TrimView(trimmed.substr(equals + 1));
  // Takes off one pair of matching quotes; blanks inside them stay in the value.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::make_pair(TrimView(trimmed.substr(0, equals)), value);
}

void ApplyUrl(std::string& target, std::string_view value) {
  value = TrimView(value);
  // A blank value keeps what an earlier layer set, so an empty entry does not erase a server
  // address.
  if (!value.empty()) target = std::string(value);
}

// Sets one setting by its ini key; false for a key that is not a setting.
bool ApplyKey(Settings& settings, std::string_view key, std::string_view value) {
  if (EqualsNoCase(key, "HEAD_HTTPS")) {
    ApplyUrl(settings.head_https, value);
  } else if (EqualsNoCase(key, "HEAD_HTTP")) {
    ApplyUrl(settings.head_http, value);
  } else if (EqualsNoCase(key, "ADMIN_APP")) {
    ApplyUrl(settings.admin_app, value);
  } else if (EqualsNoCase(key, "DB_SERVER")) {
    ApplyUrl(settings.db_server, value);
  } else if (EqualsNoCase(key, "UPDATE_URL")) {
    ApplyUrl(settings.update_url, value);
  } else if (EqualsNoCase(key, "KEY2_OFFSET")) {
    // An offset that cannot be parsed leaves the earlier one in force, and the key still counts as
    // known.
    if (auto offset = ParseOffset(value)) settings.key2_offset = *offset;
  } else if (EqualsNoCase(key, "CA_FILE")) {
    // Unlike the addresses, an empty value is stored here, so a later layer can clear an earlier
    // one.
    settings.ca_file = std::string(TrimView(value));
  } else if (EqualsNoCase(key, "UPDATE_KEY")) {
    settings.update_key = std::string(TrimView(value));
  } else {
    return false;
  }
  return true;
}

// Calls `visit` with each key and raw value of the [SERVER] section of an
// ini file; nothing for a missing or unreadable file.
template <typename Visit>
void ForEachServerKey(const std::filesystem::path& path, Visit visit) {
  if (path.empty()) return;
  const std::optional<IniLines> ini = ReadLines(path);
  if (!ini) return;
  bool in_server = false;
  for (const std::string& line : ini->lines) {
    if (auto section = SectionOf(line)) {
      // Set anew at each section line, so a second [SERVER] section further down is visited too.
      in_server = EqualsNoCase(*section, "SERVER");
    } else if (in_server) {
      // The views point into the lines read here and are valid only during the visit; a visitor
      // that keeps them must copy.
      if (auto pair = KeyOf(line)) visit(pair->first, pair->second);
    }
  }
}

struct Option {
  std::string_view flag;
  std::string_view key;
};

// Ties each flag to its ini key. A new setting needs a row here and a branch in ApplyKey; without
// the row it has no flag, and IsServerKey does not recognise it in the root folder's file.
constexpr Option kOptions[] = {
    {"--head-office-https", "HEAD_HTTPS"},
    {"--head-office-http", "HEAD_HTTP"},
    {"--admin-app", "ADMIN_APP"},
    {"--db-server", "DB_SERVER"},
    {"--update-url", "UPDATE_URL"},
    {"--key2-offset", "KEY2_OFFSET"},
    {"--ca-file", "CA_FILE"},
    {"--update-key", "UPDATE_KEY"},
    {"--root", "ROOT"},
};

// A key of the [SERVER] section: each has its command-line option.
bool IsServerKey(std::string_view key) {
  for (const Option& option : kOptions) {
    // ROOT is no file setting: LoadSettings takes it from the command line alone.
    if (option.key != "ROOT" && EqualsNoCase(option.key, key)) return true;
  }
  return false;
}

// Walks the known options of the command line in order, both as
// "--flag value" and "--flag=value".
template <typename Visit>
void ForEachOption(const std::vector<std::string>& args, Visit visit) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    for (const Option& option : kOptions) {
      if (arg == option.flag) {
        // The next argument is taken as the value whatever it looks like and is then skipped, so
        // it is not read as a flag itself. A flag at the very end without a value is ignored.
        if (i + 1 < args.size()) visit(option.key, std::string_view(args[++i]));
        break;
      }
      // Requiring "=" right after the flag keeps "--head-office-http" from matching
      // "--head-office-https=...", of which it is a prefix.
      if (arg.size() > option.flag.size() && arg.substr(0, option.flag.size()) == option.flag &&
          arg[option.flag.size()] == '=') {
        visit(option.key, arg.substr(option.flag.size() + 1));
        break;
      }
    }
  }
}

}  // namespace

int Url::EffectivePort() const {
  // 0 stands for an address without a port; the scheme then decides, 443 for https and 80
  // otherwise.
  if (port != 0) return port;
  return scheme == "https" ? 443 : 80;
}

std::optional<Url> ParseUrl(std::string_view text) {
  text = TrimView(text);
  Url url;
  std::size_t scheme_end = text.find("://");
  if (scheme_end != std::string_view::npos) {
    std::string scheme = ToLowerAscii(text.substr(0, scheme_end));
    if (scheme != "http" && scheme != "https") return std::nullopt;
    url.scheme = scheme;
    text.remove_prefix(scheme_end + 3);
  }
  std::size_t slash = text.find('/');
  std::string_view authority = text.substr(0, slash);
  if (slash != std::string_view::npos) url.path = std::string(text.substr(slash));
  // An address carrying a user name or password is refused.
  if (authority.find('@') != std::string_view::npos) return std::nullopt;
  std::string_view port_text;
  // An IPv6 address has colons of its own, so the port is looked for only after the bracket:
  // "[::1]:8080" gives host "::1" and port 8080.
  if (!authority.empty() && authority.front() == '[') {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    url.host = std::string(authority.substr(1, close - 1));
    std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port_text = rest.substr(1);
      if (port_text.empty()) return std::nullopt;
    }
  } else {
    std::size_t colon = authority.find(':');
    url.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
      port_text = authority.substr(colon + 1);
      // A colon with no port after it is an error, not a missing port.
      if (port_text.empty()) return std::nullopt;
    }
  }
  if (url.host.empty()) return std::nullopt;
  for (char c : url.host) {
    // The ends are trimmed already; this refuses blanks and control characters inside the host.
    if (static_cast<unsigned char>(c) <= ' ') return std::nullopt;
  }
  if (!port_text.empty()) {
    auto port = ParsePort(port_text);
    if (!port) return std::nullopt;
    url.port = *port;
  }
  return url;
}

std::filesystem::path DefaultRoot() { return SystemDefaultRoot(); }

Settings LoadSettings(const std::vector<std::string>& args,
                      const std::filesystem::path& installation_settings) {
  Settings settings;
  settings.root = DefaultRoot();
  settings.installation_settings = installation_settings;
  // The root comes first, since the ini path asked for further down belongs to that folder. If the
  // flag is repeated, the last value that is not blank wins.
  ForEachOption(args, [&](std::string_view key, std::string_view value) {
    if (key == "ROOT" && !TrimView(value).empty()) settings.root = PathFromUtf8(TrimView(value));
  });

  // The publisher's keys are built in: no file may name whom an update
  // must come from.
  bool sign_in_named = false;
  const auto note_sign_in = [&sign_in_named](std::string_view key) {
    // Counts a key as soon as it is named, even if its value is blank and changes nothing.
    // HEAD_HTTP does not count.
    if (EqualsNoCase(key, "HEAD_HTTPS") || EqualsNoCase(key, "ADMIN_APP")) sign_in_named = true;
  };
  ForEachServerKey(installation_settings, [&](std::string_view key, std::string_view value) {
    if (EqualsNoCase(key, "UPDATE_KEY")) return;
    ApplyKey(settings, key, Cp949ToUtf8(value));
    note_sign_in(key);
  });
  // Any account of the PC may write the root folder's file: what it says
  // about servers, authorities or keys is noted and left alone.
  ForEachServerKey(settings.IniPath(), [&](std::string_view key, std::string_view) {
    // Upper case gives the notice one spelling; a key written twice is listed twice.
    if (IsServerKey(key)) settings.ignored_root_keys.push_back(UpperAscii(key));
  });

  // Runs after the files so that an option overrides them. UPDATE_KEY is accepted here, unlike in
  // the installation's file.
  ForEachOption(args, [&](std::string_view key, std::string_view value) {
    if (key == "ROOT") return;
    ApplyKey(settings, key, value);
    note_sign_in(key);
  });
  settings.sign_in_servers_built_in = !sign_in_named;
  return settings;
}

Settings LoadSettings(const std::vector<std::string>& args) {
  return LoadSettings(args, SystemInstallationSettings());
}

// An empty result means there is nothing to tell. The Korean text names the file and the keys that
// were not used, and says that server settings belong in the installation folder's file.
std::string IgnoredRootKeysText(const Settings& settings) {
  if (settings.ignored_root_keys.empty()) return {};
  std::string keys;
  for (const std::string& key : settings.ignored_root_keys) {
    if (!keys.empty()) keys += ", ";
    keys += key;
  }
  return PathToUtf8(settings.IniPath()) + "의 [SERVER] 설정(" + keys +
         ")은 쓰지 않았습니다. 서버 설정은 설치 폴더의 " +
         PathToUtf8(settings.installation_settings) + "에 둡니다.";
}

// The views point at string literals, so they stay valid as long as the program runs.
std::vector<std::string_view> SettingsFlags() {
  std::vector<std::string_view> flags;
  for (const Option& option : kOptions) flags.push_back(option.flag);
  return flags;
}

bool IniFile::Exists() const {
  std::error_code error;
  // The error_code form makes a failed lookup count as no file instead of throwing.
  return std::filesystem::is_regular_file(path_, error);
}

// Reads the file anew on each call, and the first match wins. A key with an empty value gives an
// empty text, not the default.
std::string IniFile::Read(std::string_view section, std::string_view key,
                          std::string_view default_value) const {
  auto ini = ReadLines(path_);
  if (!ini) return std::string(default_value);
  bool in_section = false;
  for (const std::string& line : ini->lines) {
    if (auto name = SectionOf(line)) {
      in_section = EqualsNoCase(*name, section);
    } else if (in_section) {
      auto pair = KeyOf(line);
      if (pair && EqualsNoCase(pair->first, key)) return Cp949ToUtf8(pair->second);
    }
  }
  return std::string(default_value);
}

bool IniFile::Write(std::string_view section, std::string_view key, std::string_view value) const {
  IniLines ini;
  if (Exists()) {
    auto read = ReadLines(path_);
    // Stops here because going on with no lines would replace the existing file by this one key.
    if (!read) return false;
    ini = std::move(*read);
  }
  std::string new_line = std::string(key) + "=" + Utf8ToCp949(value);

  // Find the section, the key inside it, and the last line that belongs to it.
  std::optional<std::size_t> key_line;
  std::optional<std::size_t> last_in_section;
  bool in_section = false;
  for (std::size_t i = 0; i < ini.lines.size(); ++i) {
    if (auto name = SectionOf(ini.lines[i])) {
      in_section = EqualsNoCase(*name, section);
      // The section line itself counts, so a section without keys still has a place to insert
      // after.
      if (in_section && !last_in_section) last_in_section = i;
      continue;
    }
    if (!in_section) continue;
    // Blank lines do not count, so a new key lands before the gap to the next section: with "[A]",
    // "x=1", "", "[B]" it is inserted at index 2.
    if (!TrimView(ini.lines[i]).empty()) last_in_section = i;
    auto pair = KeyOf(ini.lines[i]);
    // Keeps the first match, the same one Read returns; a later duplicate stays untouched.
    if (pair && !key_line && EqualsNoCase(pair->first, key)) key_line = i;
  }
  if (key_line) {
    ini.lines[*key_line] = new_line;
  } else if (last_in_section) {
    ini.lines.insert(ini.lines.begin() + static_cast<std::ptrdiff_t>(*last_in_section + 1),
                     new_line);
  } else {
    while (!ini.lines.empty() && TrimView(ini.lines.back()).empty()) ini.lines.pop_back();
    ini.lines.push_back("[" + std::string(section) + "]");
    ini.lines.push_back(new_line);
  }

  const char* eol = ini.crlf ? "\r\n" : "\n";
  std::string bytes = ini.bom;
  // Lines other than the one set keep their text, comments included, but mixed line ends become
  // uniform and the last line gets one too.
  for (const std::string& line : ini.lines) bytes += line + eol;

  // Written beside the file, synced and renamed over it: a failed write or a
  // power cut never leaves half a settings file.
  return WriteFileAtomically(path_, bytes);
}

}  // namespace kelvane
