// Every failure to connect, to open or to send is reported, also when a
// header line came before it: a proxy's answer to CONNECT that refuses the
// tunnel, a tunnel to a server whose certificate fails its check, a server
// that answers (413) before it has read the request and then drops it.
// Only the final response's status line, after the whole request went out,
// makes a request "answered", after which a failure is one to read the reply
// and stays the caller's.
#include <gtest/gtest.h>

#include <string>

#include "net/curl_transfer.h"
#include "net/net_pack_client.h"
#include "net/web_post.h"
#include "support/fake_ui.h"
#include "support/http_test_server.h"
#include "support/loopback_peer.h"
#include "support/temp_dir.h"

namespace kelvane::test {
namespace {

// Reached through the proxy: not the loopback address that never goes through one.
constexpr const char* kProxiedHost = "127.0.0.2";

constexpr const char* kEarly413 =
    "HTTP/1.1 413 Payload Too Large\r\nContent-Type: text/html\r\nContent-Length: 100\r\n\r\n"
    "<html>";

TEST(StatusLineTest, OnlyAStatusLineHasACode) {
  auto code = [](const std::string& line) { return StatusLineCode(line.data(), line.size()); };
  EXPECT_EQ(code("HTTP/1.1 413 Payload Too Large\r\n"), 413);
  EXPECT_EQ(code("HTTP/1.1 100 Continue\r\n"), 100);
  EXPECT_EQ(code("HTTP/2 200\r\n"), 200);
  EXPECT_EQ(code("Content-Length: 200\r\n"), 0);
  EXPECT_EQ(code("HTTP/1.1 4x3 Odd\r\n"), 0);
  EXPECT_EQ(code("HTTP/1.1\r\n"), 0);
  EXPECT_EQ(code("\r\n"), 0);
}

TEST(TransportFailureTest, AProxyThatRefusesTheTunnelIsReported) {
  LoopbackPeer proxy(LoopbackPeer::Mode::kRefuseConnect);
  ProxyEnvironment environment(proxy.Url());
  FakeUi ui;
  TWebPost post(&ui);
  post.Server = kProxiedHost;
  post.Port = 443;
  post.Action = "/appdata/kelvane/kelvaneload.asp";
  post.TimeOut = 5000;
  post.Items.Add("key1", "companyload");
  post.ReplyText = "previous";

  EXPECT_FALSE(post.Post());
  EXPECT_TRUE(post.LastFailureReported());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].kind, MsgKind::Error);
  EXPECT_EQ(
      ui.messages[0].text.rfind("프록시 서버가 서버로의 연결을 허용하지 않았습니다(응답 403).", 0),
      0u)
      << ui.messages[0].text;
  // The request never went out.
  EXPECT_EQ(post.ReplyText, "previous");
  ASSERT_EQ(proxy.Requests().size(), 1u);
  EXPECT_EQ(proxy.Requests()[0].line, "CONNECT 127.0.0.2:443 HTTP/1.1");

  // The other client raises it.
  NetPackClient client(&ui);
  try {
    client.Post("https://127.0.0.2:443/appdata/kelvane/kelvaneload.asp", {{"key1", "x"}}, 5000);
    ADD_FAILURE() << "no failure";
  } catch (const TransportError& failure) {
    EXPECT_NE(std::string(failure.what()).find("403"), std::string::npos) << failure.what();
  }
}

TEST(TransportFailureTest, ACertificateThatFailsBehindAProxyIsReported) {
  TempDir folder;
  const TestCertificates certs = TestCertificates::Make(folder.path());
  HttpTestServer server(certs.stranger_cert, certs.stranger_key);
  LoopbackPeer proxy(LoopbackPeer::Mode::kTunnel, "", server.port());
  ProxyEnvironment environment(proxy.Url());
  FakeUi ui;
  TWebPost post(&ui);
  post.Server = kProxiedHost;
  post.Port = server.port();
  post.Secure = true;
  post.Action = "/echo";
  post.TimeOut = 5000;
  post.CaFile = certs.ca_cert.string();

  EXPECT_FALSE(post.Post());
  EXPECT_TRUE(post.LastFailureReported());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].kind, MsgKind::Error);
  EXPECT_EQ(
      ui.messages[0].text.rfind("서버의 보안 인증서를 확인할 수 없어 연결하지 않았습니다.", 0), 0u)
      << ui.messages[0].text;
  // The tunnel stood (the proxy said 200) and the request never reached the server.
  ASSERT_EQ(proxy.Requests().size(), 1u);
  EXPECT_EQ(proxy.Requests()[0].line.rfind("CONNECT 127.0.0.2:", 0), 0u);
  EXPECT_EQ(server.RequestCount(), 0);
}

TEST(TransportFailureTest, AServerThatAnswersBeforeReadingTheRequestAndDropsItIsReported) {
  LoopbackPeer server(LoopbackPeer::Mode::kAnswerEarly, kEarly413);
  // More than the socket buffers hold, so the upload is under way when the
  // answer comes.
  const std::string value(8 << 20, 'v');

  TransferRequest request;
  request.url = server.Url() + "/appdata/kelvane/kelvaneedit2.asp";
  request.body = "param9=" + value;
  request.connect_timeout_ms = 5000;
  request.stall_timeout_ms = 5000;
  const TransferResult result = RunTransfer(request);
  EXPECT_FALSE(result.ok);
  // The status line came before the failure, and still the request was not
  // answered: it never went out whole.
  EXPECT_EQ(result.status, 413);
  EXPECT_FALSE(result.answered);
  EXPECT_TRUE(result.body_cut_short);

  FakeUi ui;
  TWebPost post(&ui);
  post.Server = "127.0.0.1";
  post.Port = server.port();
  post.Action = "/appdata/kelvane/kelvaneedit2.asp";
  post.TimeOut = 5000;
  post.Items.Add("param9", value);
  EXPECT_FALSE(post.Post());
  EXPECT_TRUE(post.LastFailureReported());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].kind, MsgKind::Error);
  // The server's answer named, and that the request did not reach it whole;
  // the transport's own words follow for whoever helps the shop.
  EXPECT_EQ(ui.messages[0].text.rfind("서버가 요청을 끝까지 받지 않고 응답했습니다(응답 413). 보낸 "
                                      "내용이 서버에 다 전달되지 않았습니다.\n\n(",
                                      0),
            0u)
      << ui.messages[0].text;
  EXPECT_EQ(server.Requests().size(), 2u);
}

TEST(TransportFailureTest, AFailureAfterTheWholeRequestAndTheStatusLineIsTheReadersToTell) {
  // The whole request went out (it is small), the final status line came, then
  // the connection dropped in the middle of the body: a failure to read the
  // reply, which the client leaves to its caller.
  LoopbackPeer server(LoopbackPeer::Mode::kAnswerEarly, kEarly413);
  FakeUi ui;
  TWebPost post(&ui);
  post.Server = "127.0.0.1";
  post.Port = server.port();
  post.Action = "/x";
  post.TimeOut = 5000;
  EXPECT_FALSE(post.Post());
  EXPECT_FALSE(post.LastFailureReported());
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(post.ReplyText, "<html>");
}

}  // namespace
}  // namespace kelvane::test
