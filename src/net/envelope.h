// The head-office request envelope: every exchange is a form post of key1 (the
// command word), key2 (a date-based check value) and the command's params,
// sent to the server and path that the commands table names.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/settings.h"
#include "net/form_encoding.h"
#include "net/net_pack_client.h"
#include "net/web_post.h"

namespace kelvane {

enum class ServerKind {
  HeadOfficeHttps,  // the sign-in (HEAD_HTTPS)
  HeadOfficeHttp,   // the exchange and the auto-registration (HEAD_HTTP)
  AdminApp,         // the administrator-app sign-in (ADMIN_APP)
  AddressDb,        // the sign-in value DbServer, host[:port]
};

enum class Transport { FormPost, NetPack };

struct Command {
  std::string_view word;  // key1
  ServerKind server;
  std::string_view path;
  Transport transport;
  int timeout_ms;  // the form post's time-out; the network pack's read time-out
};

// The fourteen commands, in the order of the commands table.
std::span<const Command> Commands();
// The command of a key1 word, or null.
const Command* FindCommand(std::string_view word);

// YYYYMMDD of the clock's local date plus the offset, as a decimal number.
std::string Key2(const Clock& clock, std::int64_t offset);

// Where a command goes. `secure` is set when the server's setting names a
// scheme; a bare host[:port] leaves it to the port rule of TWebPost.
struct Endpoint {
  std::string host;
  int port = 0;  // 0 means 80
  std::optional<bool> secure;
  std::string path;

  std::string Url() const { return PostUrl(host, port, path, secure); }
};

// The endpoint of a command under the settings. `db_server` is the sign-in
// value DbServer; when empty, the preset DB_SERVER serves. A setting that is
// not a readable URL is used as the host name, so the transport reports it.
Endpoint CommandEndpoint(const Command& command, const Settings& settings,
                         std::string_view db_server);

// key1, key2, then the params in the order given.
FormFields EnvelopeFields(const Command& command, const FormFields& params, const Clock& clock,
                          std::int64_t key2_offset);

// Points the form-post client at the command's endpoint (server, port, TLS,
// path, time-out, trusted authorities) and fills its items. Throws
// std::invalid_argument for an unknown command word.
void PrepareRequest(TWebPost& post, const Settings& settings, std::string_view command,
                    const FormFields& params, std::string_view db_server = {},
                    const Clock& clock = SystemClock());

// Sends a command through the network pack's client and returns the reply
// body. Throws TransportError, or std::invalid_argument for an unknown word.
std::string SendNetPackRequest(NetPackClient& client, const Settings& settings,
                               std::string_view command, const FormFields& params,
                               const Clock& clock = SystemClock());

}  // namespace kelvane
