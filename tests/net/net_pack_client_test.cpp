/*
 * Runs NetPackClient against local test servers and compares both what it sends and what it
 * returns or throws. Post takes a full URL, the fields and a timeout in milliseconds, and returns
 * the reply body whatever the HTTP status. Failures of the connection or the transfer arrive as
 * TransportError with libcurl's code. The last two tests add the optional UI, which runs the
 * blocking call, and the authority file for TLS.
 */
#include "net/net_pack_client.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "net/transport_test_util.h"
#include "support/http_test_server.h"
#include "support/temp_dir.h"

namespace kelvane {
namespace {

using test::HttpTestServer;

TEST(NetPackClientTest, BodyIsPercentEncodedWithTheThreeHeaders) {
  HttpTestServer server;
  NetPackClient client;
  // The values hold the characters that would break a form body if sent raw: "&" and "=" split
  // pairs, "+" reads as a blank, and "%" starts an escape.
  const FormFields fields = {
      {"key1", "zonedetaillist"},
      {"param4", "Shop 1"},
      {"param6", "A0001|"},
      {"korean", "가 나"},
      {"amp", "a&b"},
      {"equals", "x=y"},
      {"plus", "1+1"},
      {"percent", "100%"},
      {"marks", "*<>[]#"},
  };
  std::string reply = client.Post(server.BaseUrl() + "/echo", fields, 8000);

  const std::string expected =
      "key1=zonedetaillist&param4=Shop%201&param6=A0001%7C&korean=%EA%B0%80%20%EB%82%98&"
      "amp=a%26b&equals=x%3Dy&plus=1%2B1&percent=100%25&marks=*%3C%3E%5B%5D%23";
  test::RecordedRequest request = server.LastRequest();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.body, expected);
  EXPECT_EQ(reply, expected);
  // Decoding the body has to give back the same fields in the same order, which guards against a
  // mistake in the expected text itself.
  auto decoded = test::DecodeForm(request.body);
  ASSERT_EQ(decoded.size(), fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    EXPECT_EQ(decoded[i].first, fields[i].name);
    EXPECT_EQ(decoded[i].second, fields[i].value);
  }

  std::set<std::string> names;
  for (const auto& [name, value] : request.headers) names.insert(name);
  // The exact set also rules out headers that libcurl adds by itself, such as Accept.
  EXPECT_EQ(names, (std::set<std::string>{"Cache-Control", "Content-Length", "Content-Type", "Host",
                                          "User-Agent"}));
  EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(request.Header("Cache-Control"), "no-cache");
  EXPECT_EQ(request.Header("User-Agent"),
            "Mozilla/5.0 (MSIE 6.0; Windows NT 5.1; WOW64; rv:12.0) Gecko/20100101 Firefox/12.0");
}

TEST(NetPackClientTest, ReturnsTheBodyWhateverTheStatusAndFollowsNoRedirect) {
  HttpTestServer server;
  NetPackClient client;
  // A missing page is no error at this level: its HTML comes back as the reply, and the caller has
  // to judge it.
  EXPECT_EQ(client.Post(server.BaseUrl() + "/missing.asp", {{"key1", "x"}}, 8000),
            test::kNotFoundPage);
  client.Post(server.BaseUrl() + "/redirect", {{"key1", "x"}}, 8000);
  EXPECT_EQ(server.LastRequest().path, "/redirect");
  // One request for each call; a followed redirect would make it three.
  EXPECT_EQ(server.RequestCount(), 2);
}

TEST(NetPackClientTest, FailuresRaiseTransportErrors) {
  HttpTestServer server;
  int closed_port;
  {
    // The server ends with this block, which leaves a port number that nothing listens on.
    HttpTestServer gone;
    closed_port = gone.port();
  }
  struct Case {
    std::string url;
    int code;
  };
  const Case cases[] = {
      {server.BaseUrl() + "/never", CURLE_OPERATION_TIMEDOUT},
      {server.BaseUrl() + "/truncated", CURLE_PARTIAL_FILE},
      {"http://127.0.0.1:" + std::to_string(closed_port) + "/x", CURLE_COULDNT_CONNECT},
  };
  for (const Case& c : cases) {
    // A new client for each case keeps one failure from affecting the next.
    NetPackClient client;
    auto start = std::chrono::steady_clock::now();
    try {
      client.Post(c.url, {{"key1", "zonemasterlist"}}, 1000);
      // Reached only when Post returns normally, which would otherwise pass unnoticed because the
      // checks sit in the handler.
      ADD_FAILURE() << c.url << " did not fail";
    } catch (const TransportError& error) {
      EXPECT_EQ(error.code(), c.code) << c.url << ": " << error.what();
      EXPECT_NE(std::string(error.what()).find(curl_easy_strerror(static_cast<CURLcode>(c.code))),
                std::string::npos);
    }
    // Far above the timeout of 1000 ms, so a slow machine passes and a hanging call does not.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15)) << c.url;
  }
}

TEST(NetPackClientTest, RunsThroughTheUi) {
  HttpTestServer server;
  test::WorkerThreadUi ui;
  NetPackClient client(&ui);
  EXPECT_EQ(client.Post(server.BaseUrl() + "/echo", {{"a", "b"}}, 8000), "a=b");
  // The request has to go through the UI's blocking call exactly once.
  EXPECT_EQ(ui.run_blocking_calls, 1);
  EXPECT_TRUE(ui.messages.empty());
}

TEST(NetPackClientTest, TlsIsVerified) {
  test::TempDir folder;
  auto certs = test::TestCertificates::Make(folder.path());
  HttpTestServer trusted(certs.server_cert, certs.server_key);
  HttpTestServer stranger(certs.stranger_cert, certs.stranger_key);
  NetPackClient client;
  client.CaFile = certs.ca_cert.string();
  EXPECT_EQ(client.Post(trusted.BaseUrl() + "/echo", {{"a", "1 2"}}, 8000), "a=1%202");
  EXPECT_THROW(client.Post(stranger.BaseUrl() + "/echo", {{"a", "b"}}, 8000), TransportError);
  // The connection is refused during the handshake, so no form data reaches a server whose
  // certificate fails the check.
  EXPECT_EQ(stranger.RequestCount(), 0);
}

}  // namespace
}  // namespace kelvane
