/*
 * Turns a command word into a request. A fixed table gives the word's server, path, transport and
 * time limit; the settings supply the server's address, and two key fields are put ahead of the
 * caller's parameters. From there one route only fills a TWebPost for the caller to send, while
 * the other posts through a NetPackClient and returns its reply. Both reject an unknown word
 * before they change the object they were given.
 */
#include "net/envelope.h"

#include <array>
#include <stdexcept>

namespace kelvane {

namespace {

// Each path starts with a slash because it is appended to a base path whose trailing slashes have
// been removed.
constexpr std::string_view kHeadLoad = "/appdata/kelvane/kelvaneload.asp";
constexpr std::string_view kHeadEdit = "/appdata/kelvane/kelvaneedit.asp";
constexpr std::string_view kHeadEdit2 = "/appdata/kelvane/kelvaneedit2.asp";
constexpr std::string_view kAddAddrLoad = "/appdata/_public/addaddrload.asp";
constexpr std::string_view kAdminLoad = "/app.toran.delivery/app.address.load.php";
constexpr std::string_view kDbLoad = "/app.toran.kr/app.load.php";

// The array size must follow the number of rows: too many rows fail to compile, and too few leave
// blank commands at the end. Words must be unique, as the lookup stops at the first match. The
// functions below do not look at the transport, so the caller picks the one that fits. The last
// column is in milliseconds.
constexpr std::array<Command, 14> kCommands = {{
    {"companyload", ServerKind::HeadOfficeHttps, kHeadLoad, Transport::FormPost, 5000},
    {"login", ServerKind::AdminApp, kAdminLoad, Transport::FormPost, 5000},
    {"zoneaddresslist", ServerKind::HeadOfficeHttp, kHeadLoad, Transport::FormPost, 240000},
    {"kelvanelist", ServerKind::HeadOfficeHttp, kHeadLoad, Transport::FormPost, 240000},
    {"zoneaddresssave", ServerKind::HeadOfficeHttp, kHeadEdit2, Transport::FormPost, 120000},
    {"zonedetailsave", ServerKind::HeadOfficeHttp, kHeadEdit2, Transport::FormPost, 120000},
    {"kelvanesave", ServerKind::HeadOfficeHttp, kHeadEdit, Transport::FormPost, 120000},
    {"addresslist", ServerKind::AddressDb, kDbLoad, Transport::FormPost, 120000},
    {"gugunlist", ServerKind::AddressDb, kDbLoad, Transport::FormPost, 120000},
    {"zonemasterlist", ServerKind::HeadOfficeHttp, kHeadLoad, Transport::NetPack, 8000},
    {"zonedetaillist", ServerKind::HeadOfficeHttp, kHeadLoad, Transport::NetPack, 8000},
    {"jibunchangelist", ServerKind::HeadOfficeHttp, kAddAddrLoad, Transport::NetPack, 8000},
    {"jibunchangesave", ServerKind::HeadOfficeHttp, kHeadEdit, Transport::NetPack, 120000},
    {"jibunchangedel", ServerKind::HeadOfficeHttp, kHeadEdit, Transport::NetPack, 120000},
}};

// For callers that cannot go on without a command: the null of FindCommand becomes an exception
// here.
const Command& RequireCommand(std::string_view word) {
  const Command* command = FindCommand(word);
  if (command == nullptr) throw std::invalid_argument("unknown command: " + std::string(word));
  return *command;
}

// The reference points into the settings, so it must not outlive them.
const std::string& ServerSetting(ServerKind kind, const Settings& settings) {
  switch (kind) {
    case ServerKind::HeadOfficeHttps:
      return settings.head_https;
    case ServerKind::AdminApp:
      return settings.admin_app;
    case ServerKind::AddressDb:
      return settings.db_server;
    case ServerKind::HeadOfficeHttp:
      // Leaves the switch for the shared return below, which also gives a value outside the enum a
      // result.
      break;
  }
  return settings.head_http;
}

}  // namespace

std::span<const Command> Commands() { return kCommands; }

// Compares exactly, case included, and returns null for an unknown word. The pointer stays valid,
// since the table is static.
const Command* FindCommand(std::string_view word) {
  for (const Command& command : kCommands) {
    if (command.word == word) return &command;
  }
  return nullptr;
}

// Plain integer addition on the date's digits, with no calendar: 20240131 with an offset of 1
// gives 20240132. A negative offset lowers the number in the same way.
std::string Key2(const Clock& clock, std::int64_t offset) {
  return std::to_string(std::stoll(LocalDateYmd(clock)) + offset);
}

// The db_server argument replaces the setting only for an AddressDb command and only when it is
// not empty; other commands ignore it.
Endpoint CommandEndpoint(const Command& command, const Settings& settings,
                         std::string_view db_server) {
  std::string server_text = command.server == ServerKind::AddressDb && !db_server.empty()
                                ? std::string(db_server)
                                : ServerSetting(command.server, settings);
  Endpoint endpoint;
  std::optional<Url> url = ParseUrl(server_text);
  // Text that does not parse is taken whole as the host, and the port and secure flag keep their
  // defaults.
  if (!url) {
    endpoint.host = server_text;
    endpoint.path = std::string(command.path);
    return endpoint;
  }
  endpoint.host = url->host;
  // Only a written scheme decides between secure and plain and can supply a default port; without
  // one the port is taken as parsed.
  if (!url->scheme.empty()) {
    endpoint.secure = url->scheme == "https";
    endpoint.port = url->EffectivePort();
  } else {
    endpoint.port = url->port;
  }
  // A settings URL may carry a base path that the commands' paths sit under.
  std::string base = url->path;
  while (!base.empty() && base.back() == '/') base.pop_back();
  // A base of "/shop/" has become "/shop", and "/" has become empty, so the join never doubles the
  // slash.
  endpoint.path = base + std::string(command.path);
  return endpoint;
}

// The two keys come first and the parameters follow in the caller's order, copied so that the
// caller's list stays as it was.
FormFields EnvelopeFields(const Command& command, const FormFields& params, const Clock& clock,
                          std::int64_t key2_offset) {
  FormFields fields;
  fields.reserve(params.size() + 2);
  fields.push_back({"key1", std::string(command.word)});
  fields.push_back({"key2", Key2(clock, key2_offset)});
  fields.insert(fields.end(), params.begin(), params.end());
  return fields;
}

void PrepareRequest(TWebPost& post, const Settings& settings, std::string_view command,
                    const FormFields& params, std::string_view db_server, const Clock& clock) {
  const Command& found = RequireCommand(command);
  Endpoint endpoint = CommandEndpoint(found, settings, db_server);
  post.Server = endpoint.host;
  post.Port = endpoint.port;
  post.Secure = endpoint.secure;
  post.Action = endpoint.path;
  post.TimeOut = found.timeout_ms;
  post.CaFile = settings.ca_file;
  // A post object may be used again, and fields of the previous command would otherwise go out
  // with this one.
  post.Items.Clear();
  // The list is a temporary that lives until the loop ends, so its strings can be moved out.
  for (FormField& field : EnvelopeFields(found, params, clock, settings.key2_offset)) {
    post.Items.Add(std::move(field.name), std::move(field.value));
  }
}

// Passes no server override, so the address comes from the settings alone. The authority file is
// set before Post, which needs it for this request.
std::string SendNetPackRequest(NetPackClient& client, const Settings& settings,
                               std::string_view command, const FormFields& params,
                               const Clock& clock) {
  const Command& found = RequireCommand(command);
  Endpoint endpoint = CommandEndpoint(found, settings, {});
  client.CaFile = settings.ca_file;
  return client.Post(endpoint.Url(), EnvelopeFields(found, params, clock, settings.key2_offset),
                     found.timeout_ms);
}

}  // namespace kelvane
