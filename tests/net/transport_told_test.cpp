// Each way a request can fail before the server has answered the whole of
// it is told to the operator by its own cause: a server that answered before
// the body went out, a proxy's own answer in place of the server's, a TLS
// handshake that failed for no fault of a certificate, a proxy that cannot be
// found or reached. And the answers that are the server's stay the server's,
// for the caller to read. Only loopback peers, so the Windows build runs it too.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "net/net_pack_client.h"
#include "net/transport_text.h"
#include "net/web_post.h"
#include "support/fake_ui.h"
#include "support/loopback_peer.h"
#include "support/loopback_port.h"

namespace kelvane::test {
namespace {

// Reached through the proxy: not the loopback address that never goes through one.
constexpr const char* kProxiedHost = "127.0.0.2";
constexpr int kProxiedPort = 18080;

// Where a request goes, and what stands in its way, for the life of a case.
struct Scene {
  std::unique_ptr<LoopbackPeer> server;
  std::unique_ptr<LoopbackPeer> proxy;
  std::unique_ptr<ProxyEnvironment> environment;
  std::unique_ptr<RefusingLoopbackPort> refusing;
  std::string host = "127.0.0.1";
  int port = 0;
  bool tls = false;
};

Scene Direct(LoopbackPeer::Mode mode, std::string text, bool tls = false) {
  Scene scene;
  scene.server = std::make_unique<LoopbackPeer>(mode, std::move(text));
  scene.port = scene.server->port();
  scene.tls = tls;
  return scene;
}

Scene ThroughProxyAt(const std::string& proxy_url) {
  Scene scene;
  scene.environment = std::make_unique<ProxyEnvironment>(proxy_url);
  scene.host = kProxiedHost;
  scene.port = kProxiedPort;
  return scene;
}

Scene ThroughProxyAnswering(const std::string& response) {
  auto proxy = std::make_unique<LoopbackPeer>(LoopbackPeer::Mode::kRespond, response);
  Scene scene = ThroughProxyAt(proxy->Url());
  scene.proxy = std::move(proxy);
  return scene;
}

Scene ThroughRefusingProxy() {
  auto port = std::make_unique<RefusingLoopbackPort>();
  Scene scene = ThroughProxyAt(port->Url("http"));
  scene.refusing = std::move(port);
  return scene;
}

constexpr const char* kAction = "/appdata/kelvane/kelvaneedit2.asp";

FormFields Fields(std::size_t body_size) {
  FormFields fields{{"key1", "zonedetailsave"}};
  if (body_size > 0) fields.push_back({"param9", std::string(body_size, 'v')});
  return fields;
}

// A form post from the program's client to the scene's server.
struct Sent {
  bool ok = false;
  std::string reply;
  FakeUi ui;
};

std::unique_ptr<Sent> Send(const Scene& scene, std::size_t body_size = 0) {
  auto sent = std::make_unique<Sent>();
  TWebPost post(&sent->ui);
  post.Server = scene.host;
  post.Port = scene.port;
  post.Secure = scene.tls;
  post.Action = kAction;
  post.TimeOut = 5000;
  for (const FormField& field : Fields(body_size)) post.Items.Add(field.name, field.value);
  sent->ok = post.Post();
  sent->reply = post.ReplyText;
  return sent;
}

struct ToldCase {
  const char* name;
  std::function<Scene()> scene;
  std::size_t body_size;
  const char* told;  // how the operator's message begins
};

void PrintTo(const ToldCase& c, std::ostream* out) { *out << c.name; }

class TransportToldTest : public ::testing::TestWithParam<ToldCase> {};

TEST_P(TransportToldTest, TheCauseIsNamed) {
  const Scene scene = GetParam().scene();
  const auto sent = Send(scene, GetParam().body_size);
  EXPECT_FALSE(sent->ok);
  ASSERT_EQ(sent->ui.messages.size(), 1u);
  EXPECT_EQ(sent->ui.messages[0].kind, MsgKind::Error);
  EXPECT_EQ(sent->ui.messages[0].caption, "오류");
  EXPECT_EQ(sent->ui.messages[0].text.rfind(GetParam().told, 0), 0u) << sent->ui.messages[0].text;
  if (scene.proxy) {
    // The proxy had the request and answered it itself.
    ASSERT_EQ(scene.proxy->Requests().size(), 1u);
    EXPECT_EQ(scene.proxy->Requests()[0].line,
              "POST http://127.0.0.2:18080/appdata/kelvane/kelvaneedit2.asp HTTP/1.1");
  }

  // The network pack's client raises the same failure (its dialog's tests
  // show what the operator reads).
  NetPackClient client;
  EXPECT_THROW(client.Post(PostUrl(scene.host, scene.port, kAction, scene.tls),
                           Fields(GetParam().body_size), 5000),
               TransportError);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, TransportToldTest,
    ::testing::Values(
        // More than the socket buffers hold, so the upload is under way when
        // the answer comes; the server then reads what still comes and drops it,
        // so the client gets the whole answer and libcurl ends without an error.
        ToldCase{"ServerAnsweredBeforeTheBodyWentOut",
                 [] {
                   return Direct(LoopbackPeer::Mode::kAnswerEarlyThenDrain,
                                 LoopbackPeer::Response("413 Payload Too Large"));
                 },
                 32u << 20, "서버가 요청을 끝까지 받지 않고 응답했습니다(응답 413)."},
        ToldCase{"ProxyAsksForCredentials",
                 [] {
                   return ThroughProxyAnswering(
                       LoopbackPeer::Response("407 Proxy Authentication Required",
                                              "Proxy-Authenticate: Basic realm=\"shop\"\r\n"));
                 },
                 0, "프록시 서버가 인증을 요구하여 서버에 연결하지 못했습니다(응답 407)."},
        ToldCase{"ProxyCannotReachTheServer",
                 [] { return ThroughProxyAnswering(LoopbackPeer::Response("502 Bad Gateway")); }, 0,
                 "프록시 서버가 서버에 연결하지 못했습니다(응답 502)."},
        ToldCase{
            "ProxyGaveUpWaitingForTheServer",
            [] { return ThroughProxyAnswering(LoopbackPeer::Response("504 Gateway Timeout")); }, 0,
            "프록시 서버가 서버의 응답을 기다리다 중단했습니다(응답 504)."},
        // A plain HTTP server where TLS was expected: the handshake fails, and
        // no certificate was ever seen.
        ToldCase{"TlsHandshakeFailsWithoutACertificate",
                 [] {
                   return Direct(LoopbackPeer::Mode::kSpeakFirst,
                                 LoopbackPeer::Response("400 Bad Request"), true);
                 },
                 0, "서버와 보안 연결(TLS)을 맺지 못했습니다."},
        ToldCase{"ProxyNameUnknown",
                 [] { return ThroughProxyAt("http://no-such-proxy.invalid:3128"); }, 0,
                 "프록시 서버의 이름을 확인할 수 없습니다."},
        ToldCase{"ProxyNotListening", [] { return ThroughRefusingProxy(); }, 0,
                 "프록시 서버에 연결할 수 없습니다."}),
    [](const ::testing::TestParamInfo<ToldCase>& info) { return std::string(info.param.name); });

// Schannel, the Windows build's TLS, reports some certificate faults as a
// failed handshake and names them in its own text; OpenSSL reports every
// certificate fault as one.
TEST(TransportTextTest, AFailedHandshakeIsACertificateProblemOnlyWhenItSaysSo) {
  struct Case {
    int code;
    const char* detail;
    const char* told;
  };
  const char* certificate = "서버의 보안 인증서를 확인할 수 없어 연결하지 않았습니다.";
  const char* handshake = "서버와 보안 연결(TLS)을 맺지 못했습니다.";
  const Case cases[] = {
      {CURLE_SSL_CONNECT_ERROR,
       "schannel: next InitializeSecurityContext failed: SEC_E_CERT_EXPIRED (0x80090328) - The "
       "received certificate has expired.",
       certificate},
      {CURLE_SSL_CONNECT_ERROR,
       "schannel: next InitializeSecurityContext failed: CRYPT_E_REVOKED (0x80092010) - The "
       "certificate is revoked.",
       certificate},
      {CURLE_SSL_CONNECT_ERROR,
       "schannel: next InitializeSecurityContext failed: SEC_E_ILLEGAL_MESSAGE (0x80090326) - "
       "This error usually occurs when a fatal SSL/TLS alert is received",
       handshake},
      {CURLE_SSL_CONNECT_ERROR, "OpenSSL/3.0.11: error:0A00010B:SSL routines::wrong version number",
       handshake},
      {CURLE_PEER_FAILED_VERIFICATION,
       "SSL certificate problem: unable to get local issuer certificate", certificate},
  };
  for (const Case& c : cases) {
    TransferResult result;
    result.code = c.code;
    result.message = c.detail;
    const std::string text = TransportErrorText(result);
    EXPECT_EQ(text.rfind(c.told, 0), 0u) << c.detail << "\n" << text;
    // The transport's own text follows for whoever helps the shop.
    EXPECT_NE(text.find(c.detail), std::string::npos) << text;
  }
}

// The server's own answers, whatever their status, are replies for the caller
// to read: only the marks above make an answer the proxy's or a failure.
TEST(TransportAnswerTest, TheServersOwnAnswersStayItsOwn) {
  struct Case {
    const char* what;
    std::function<Scene()> scene;
    std::size_t body_size;
    std::string reply;
  };
  const std::string bad_gateway = LoopbackPeer::Response("502 Bad Gateway");
  const std::string no_mark_407 = LoopbackPeer::Response("407 Proxy Authentication Required");
  const std::string too_large = LoopbackPeer::Response("413 Payload Too Large");
  const auto body_of = [](const std::string& response) {
    return response.substr(response.find("\r\n\r\n") + 4);
  };
  const Case cases[] = {
      {"a 502 of the server itself, with no proxy in between",
       [&] { return Direct(LoopbackPeer::Mode::kRespond, bad_gateway); }, 0, body_of(bad_gateway)},
      {"a 407 without the proxy's mark, with no proxy in between",
       [&] { return Direct(LoopbackPeer::Mode::kRespond, no_mark_407); }, 0, body_of(no_mark_407)},
      {"a 413 after the whole body was read",
       [&] { return Direct(LoopbackPeer::Mode::kRespond, too_large); }, 100'000,
       body_of(too_large)},
  };
  for (const Case& c : cases) {
    const Scene scene = c.scene();
    const auto sent = Send(scene, c.body_size);
    EXPECT_TRUE(sent->ok) << c.what;
    EXPECT_EQ(sent->reply, c.reply) << c.what;
    EXPECT_TRUE(sent->ui.messages.empty()) << c.what;
  }
}

TEST(TransportAnswerTest, TheServersAnswerRelayedByAProxyIsTheServers) {
  LoopbackPeer server(LoopbackPeer::Mode::kReply, R"({"results":"1","records":"1"})");
  LoopbackPeer proxy(LoopbackPeer::Mode::kTunnel, "", server.port());
  Scene scene = ThroughProxyAt(proxy.Url());
  const auto sent = Send(scene);
  EXPECT_TRUE(sent->ok);
  EXPECT_EQ(sent->reply, R"({"results":"1","records":"1"})");
  EXPECT_TRUE(sent->ui.messages.empty());
  ASSERT_EQ(proxy.Requests().size(), 1u);
  EXPECT_EQ(proxy.Requests()[0].line.rfind("POST http://127.0.0.2:18080/", 0), 0u);
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].line, "POST /appdata/kelvane/kelvaneedit2.asp HTTP/1.1");
  EXPECT_EQ(server.Requests()[0].body, "key1=zonedetailsave");
}

}  // namespace
}  // namespace kelvane::test
