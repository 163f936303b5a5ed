/*
 * Checks TWebPost from both ends of an exchange: the request that a loopback server recorded, and
 * the return value, reply text and error report that the client is left with. Most tests start an
 * HttpTestServer, aim a Client at it, call Post and compare the two sides. A failure is read from
 * the OnError handler where one is set, otherwise from the messages of a fake Ui. The failure
 * tests also pin what becomes of ReplyText, which depends on how far the request got. The TLS
 * tests share one set of certificates made for the whole suite.
 */
#include "net/web_post.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "net/transport_test_util.h"
#include "support/http_test_server.h"
#include "support/temp_dir.h"

namespace kelvane {
namespace {

using test::DecodeForm;
using test::FakeUi;
using test::HttpTestServer;

// One OnError call, copied so that it can be examined after Post has returned. The tests compare
// code with libcurl's CURLE_ numbers.
struct ErrorCall {
  std::string text;
  int code;
};

// A client pointed at a loopback test server, recording its events.
struct Client {
  explicit Client(Ui* ui = nullptr) : post(ui) {}
  // Secure is set even for plain HTTP, so that the port number does not choose the scheme: left
  // unset, a server listening on 45626 would be spoken to over TLS. Items and TimeOut are left
  // alone, so a client can be aimed again between requests.
  void Target(const HttpTestServer& server, const std::string& action, bool tls = false) {
    post.Server = "127.0.0.1";
    post.Port = server.port();
    post.Secure = tls;
    post.Action = action;
  }
  // Must run before Post. The handler captures this, so the Client has to stay where it is
  // afterwards. Setting it also means that a Ui gets no error box.
  void RecordErrors() {
    post.OnError = [this](TWebPost&, const std::string& text, int code) {
      errors.push_back({text, code});
    };
  }
  TWebPost post;
  std::vector<ErrorCall> errors;
};

// Port 0 and an unset Secure mean "not chosen"; the next test shows them resolving to plain HTTP
// on port 80.
TEST(WebPostTest, DefaultsAreThoseOfTheComponent) {
  TWebPost post;
  EXPECT_EQ(post.Agent, "WebPost");
  EXPECT_EQ(post.Port, 0);
  EXPECT_EQ(post.Server, "");
  EXPECT_EQ(post.Action, "");
  EXPECT_EQ(post.Items.Count(), 0);
  EXPECT_EQ(post.Referer, "");
  EXPECT_EQ(post.TimeOut, 0);
  EXPECT_FALSE(post.Secure.has_value());
  EXPECT_EQ(post.CaFile, "");
  EXPECT_FALSE(post.OnError);
  EXPECT_FALSE(post.OnProgress);
  EXPECT_EQ(post.ReplyText, "");
}

// With Secure unset, 443, 446 and 45626 get TLS and the other ports listed stay plain. A Secure
// that is set wins over the port in both directions.
TEST(WebPostTest, PortAndSchemeDecideTls) {
  struct Case {
    int port;
    std::optional<bool> secure;
    bool tls;
    int effective_port;
  };
  // 444 shows that the TLS ports are single values and not the range 443 to 446. The last row
  // shows that port 0 becomes 80 even under TLS: the default port does not follow the scheme.
  const Case cases[] = {
      {0, std::nullopt, false, 80},       {80, std::nullopt, false, 80},
      {443, std::nullopt, true, 443},     {446, std::nullopt, true, 446},
      {45626, std::nullopt, true, 45626}, {8080, std::nullopt, false, 8080},
      {444, std::nullopt, false, 444},    {18443, true, true, 18443},
      {443, false, false, 443},           {0, true, true, 80},
  };
  for (const Case& c : cases) {
    PostTarget target = ResolvePostTarget(c.port, c.secure);
    // The message prints only the port, and 0 and 443 each have two rows, so the compared values
    // are needed to tell which row failed.
    EXPECT_EQ(target.tls, c.tls) << c.port;
    EXPECT_EQ(target.port, c.effective_port) << c.port;
  }
  // The port is written out even where it is the scheme's default.
  EXPECT_EQ(PostUrl("example.com", 0, "/a.asp", std::nullopt), "http://example.com:80/a.asp");
  EXPECT_EQ(PostUrl("example.com", 443, "/a.asp", std::nullopt), "https://example.com:443/a.asp");
  // An action without a leading slash gets one: "a" becomes "/a".
  EXPECT_EQ(PostUrl("example.com", 8080, "a", std::nullopt), "http://example.com:8080/a");
  // An IPv6 address is put in brackets, or its colons would run into the one before the port.
  EXPECT_EQ(PostUrl("::1", 18443, "/x", true), "https://[::1]:18443/x");
}

TEST(WebPostTest, BodyCarriesEveryValueAsTypedAndOnlyTheFormHeader) {
  HttpTestServer server;
  Client client;
  client.Target(server, "/echo");
  // The order counts, because the body and the decoded fields are both compared in sequence.
  // Blank, ampersand, equals, plus and percent are the characters that would change the meaning of
  // a form body if sent raw.
  const std::vector<std::pair<std::string, std::string>> fields = {
      {"key1", "login"},   {"blank", "a b"},  {"korean", "서울 강남구"},
      {"amp", "a&b"},      {"equals", "x=y"}, {"plus", "1+1"},
      {"percent", "100%"}, {"empty", ""},     {"name with blank", "v"},
  };
  for (const auto& [name, value] : fields) client.post.Items.Add(name, value);

  ASSERT_TRUE(client.post.Post());

  // Each Korean syllable is three UTF-8 bytes and so three escapes: 서 becomes %EC%84%9C. A blank
  // becomes a plus, so a typed plus has to become %2B. An empty value keeps its name and equals
  // sign.
  const std::string expected =
      "key1=login&blank=a+b&korean=%EC%84%9C%EC%9A%B8+%EA%B0%95%EB%82%A8%EA%B5%AC&amp=a%26b&"
      "equals=x%3Dy&plus=1%2B1&percent=100%25&empty=&name+with+blank=v";
  test::RecordedRequest request = server.LastRequest();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, "/echo");
  EXPECT_EQ(request.body, expected);
  EXPECT_EQ(client.post.ReplyText, expected);
  // Decoding gives back the typed fields, which checks the encoding independently of the literal
  // above.
  EXPECT_EQ(DecodeForm(request.body), fields);

  // The whole set of names is compared, so one header too many fails the test, such as the Accept
  // that libcurl adds on its own.
  std::set<std::string> names;
  for (const auto& [name, value] : request.headers) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{"Content-Length", "Content-Type", "Host", "User-Agent"}));
  EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(request.Header("User-Agent"), "WebPost");
  EXPECT_EQ(request.Header("Content-Length"), std::to_string(expected.size()));
  EXPECT_TRUE(client.errors.empty());
}

// A post without Items is still sent, with an empty body, and counts as a success.
TEST(WebPostTest, RefererAgentAndEmptyBody) {
  HttpTestServer server;
  Client client;
  client.Target(server, "/echo");
  client.post.Agent = "KelvaneTest/1";
  client.post.Referer = "http://example.com/form";
  ASSERT_TRUE(client.post.Post());
  test::RecordedRequest request = server.LastRequest();
  EXPECT_EQ(request.body, "");
  EXPECT_EQ(client.post.ReplyText, "");
  EXPECT_EQ(request.Header("User-Agent"), "KelvaneTest/1");
  EXPECT_EQ(request.Header("Referer"), "http://example.com/form");
}

TEST(WebPostTest, LargeBodyGoesWholeWithoutExpectHeader) {
  HttpTestServer server;
  Client client;
  client.Target(server, "/echo");
  // 2 MiB is large enough for libcurl to add "Expect: 100-continue" on its own and hold the body
  // back for the server's go-ahead, unless the client suppresses it.
  std::string value(2 * 1024 * 1024, 'v');
  client.post.Items.Add("param9", value);
  ASSERT_TRUE(client.post.Post());
  test::RecordedRequest request = server.LastRequest();
  // 7 is the length of "param9="; the letters need no escaping, so the body is 2097152 + 7 =
  // 2097159 bytes.
  EXPECT_EQ(request.body.size(), value.size() + 7);
  EXPECT_EQ(client.post.ReplyText, request.body);
  EXPECT_FALSE(request.HasHeader("Expect"));
  EXPECT_FALSE(request.HasHeader("Accept"));
}

TEST(WebPostTest, ObjectIsReusedForRequestsInARow) {
  HttpTestServer server;
  Client client;
  client.Target(server, "/echo");
  for (const std::string value : {"first", "second", "third"}) {
    client.post.Items.Clear();
    client.post.Items.Add("v", value);
    ASSERT_TRUE(client.post.Post());
    // The reply is replaced and not appended to: the second round gives "v=second" alone.
    EXPECT_EQ(client.post.ReplyText, "v=" + value);
  }
  EXPECT_EQ(server.RequestCount(), 3);
}

// Post's result tells whether the transfer worked, not what the HTTP status was. A caller that
// cares about an error page has to recognise it in ReplyText.
TEST(WebPostTest, ErrorPageIsAReplyLikeAnyOther) {
  HttpTestServer server;
  Client client;
  client.RecordErrors();
  client.Target(server, "/no/such/page.asp");
  EXPECT_TRUE(client.post.Post());
  EXPECT_EQ(client.post.ReplyText, test::kNotFoundPage);
  EXPECT_TRUE(client.errors.empty());
}

TEST(WebPostTest, ProgressReportsEveryReadAndTheEmptyOne) {
  HttpTestServer server;
  Client client;
  client.Target(server, "/big");
  std::vector<std::pair<std::int64_t, std::int64_t>> calls;
  // The reply's length as seen inside each call. It lags one read behind: if the first read brings
  // 4096 bytes, the first call has position 4096 and an empty reply.
  std::vector<std::size_t> reply_sizes;
  client.post.OnProgress = [&](TWebPost& sender, std::int64_t position, std::int64_t total) {
    EXPECT_EQ(&sender, &client.post);
    calls.emplace_back(position, total);
    reply_sizes.push_back(sender.ReplyText.size());
  };
  ASSERT_TRUE(client.post.Post());
  ASSERT_EQ(client.post.ReplyText.size(), test::kBigReplySize);

  ASSERT_GE(calls.size(), 4u);  // at least three reads and the empty one
  std::int64_t previous = 0;
  // Stops before the last call, which repeats the position of the one before it and would fail the
  // strictly growing check. The total stays 0 throughout, so a handler cannot work out a
  // percentage from it.
  for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
    EXPECT_EQ(calls[i].second, 0);
    EXPECT_GT(calls[i].first, previous) << "call " << i;
    EXPECT_LE(calls[i].first - previous, 4096) << "call " << i;
    previous = calls[i].first;
  }
  EXPECT_EQ(calls[calls.size() - 2].first, static_cast<std::int64_t>(test::kBigReplySize));
  EXPECT_EQ(calls.back(), calls[calls.size() - 2]);
  // Each call comes after the read and before its bytes are appended.
  EXPECT_EQ(reply_sizes.front(), 0u);
  EXPECT_EQ(reply_sizes.back(), test::kBigReplySize);
}

TEST(WebPostTest, ServerThatNeverAnswersEndsWithinTheTimeOut) {
  HttpTestServer server;
  Client client;
  client.RecordErrors();
  client.Target(server, "/never");
  // TimeOut is in milliseconds. The 15 second limit below leaves room for a slow machine, yet a
  // value taken as seconds would overrun it.
  client.post.TimeOut = 1000;
  // Filled beforehand so that a reply cleared by Post can be told from one that was never set.
  client.post.ReplyText = "previous";
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(client.post.Post());
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_LT(elapsed, std::chrono::seconds(15));
  // The request was sent, so the previous reply is gone.
  EXPECT_EQ(client.post.ReplyText, "");
  ASSERT_EQ(client.errors.size(), 1u);
  EXPECT_EQ(client.errors[0].code, CURLE_OPERATION_TIMEDOUT);
  // rfind with position 0 matches only at the start, so comparing its result with 0 is a
  // starts-with test.
  EXPECT_EQ(client.errors[0].text.rfind(
                "서버의 응답이 없어 작업을 중단했습니다. 잠시 후 다시 시도해 주십시오.\n\n(", 0),
            0u)
      << client.errors[0].text;
  EXPECT_NE(client.errors[0].text.find(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)),
            std::string::npos);
}

// Once part of the reply has arrived, a broken transfer returns false but calls no handler, and
// the 3000 bytes read stay in ReplyText. The return value is the caller's only sign here that the
// reply is incomplete.
TEST(WebPostTest, FailureWhileReadingKeepsWhatWasReadWithoutReport) {
  HttpTestServer server;
  Client client;
  client.RecordErrors();
  client.Target(server, "/truncated");
  EXPECT_FALSE(client.post.Post());
  EXPECT_EQ(client.post.ReplyText, std::string(3000, 'p'));
  EXPECT_TRUE(client.errors.empty());
}

TEST(WebPostTest, RefusedConnectionIsReportedAndKeepsThePreviousReply) {
  // The inner block ends the server's life and keeps its port number, which gives a port with no
  // listener to refuse the connection.
  int closed_port;
  {
    HttpTestServer gone;
    closed_port = gone.port();
  }
  Client client;
  client.RecordErrors();
  client.post.Server = "127.0.0.1";
  client.post.Port = closed_port;
  client.post.Action = "/echo";
  client.post.TimeOut = 5000;
  client.post.ReplyText = "previous";
  EXPECT_FALSE(client.post.Post());
  EXPECT_EQ(client.post.ReplyText, "previous");
  ASSERT_EQ(client.errors.size(), 1u);
  EXPECT_EQ(client.errors[0].code, CURLE_COULDNT_CONNECT);
  // In Korean for the operator, with the transport's own text after it.
  EXPECT_EQ(client.errors[0].text.rfind("서버에 연결할 수 없습니다.", 0), 0u)
      << client.errors[0].text;
  EXPECT_NE(client.errors[0].text.find(curl_easy_strerror(CURLE_COULDNT_CONNECT)),
            std::string::npos);
}

// Names under .invalid are reserved and do not resolve, so the lookup fails on any network. No
// OnError is set, which sends the report to the Ui.
TEST(WebPostTest, UnknownHostShowsTheTransportMessageInAnErrorBox) {
  FakeUi ui;
  TWebPost post(&ui);
  post.Server = "no-such-host.invalid";
  post.Action = "/appdata/kelvane/kelvaneload.asp";
  post.TimeOut = 5000;
  post.Items.Add("key1", "companyload");
  EXPECT_FALSE(post.Post());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].kind, MsgKind::Error);
  // What went wrong in Korean, then libcurl's own text naming the host.
  EXPECT_EQ(ui.messages[0].text.rfind("서버 이름 또는 주소를 확인할 수 없습니다.", 0), 0u)
      << ui.messages[0].text;
  EXPECT_NE(ui.messages[0].text.find("no-such-host.invalid"), std::string::npos)
      << ui.messages[0].text;
}

TEST(WebPostTest, OnErrorReplacesTheErrorBox) {
  FakeUi ui;
  Client client(&ui);
  client.RecordErrors();
  client.post.Server = "no-such-host.invalid";
  client.post.Action = "/";
  client.post.TimeOut = 5000;
  EXPECT_FALSE(client.post.Post());
  EXPECT_TRUE(ui.messages.empty());
  ASSERT_EQ(client.errors.size(), 1u);
  // The same words the box would have shown.
  EXPECT_EQ(client.errors[0].code, CURLE_COULDNT_RESOLVE_HOST);
  EXPECT_EQ(client.errors[0].text.rfind("서버 이름 또는 주소를 확인할 수 없습니다. 인터넷 연결과 "
                                        "서버 설정을 확인해 주십시오.\n\n(",
                                        0),
            0u)
      << client.errors[0].text;
}

// The transfer runs inside the Ui's blocking call on a worker thread, and OnProgress is called
// there too, so a handler must not assume that it is on the thread that called Post.
TEST(WebPostTest, TransferRunsThroughTheUiAndReportsOnTheCaller) {
  HttpTestServer server;
  test::WorkerThreadUi ui;
  Client client(&ui);
  client.Target(server, "/big");
  std::set<std::thread::id> progress_threads;
  client.post.OnProgress = [&](TWebPost&, std::int64_t, std::int64_t) {
    progress_threads.insert(std::this_thread::get_id());
  };
  ASSERT_TRUE(client.post.Post());
  EXPECT_EQ(ui.run_blocking_calls, 1);
  // Equality with a one-element set proves that every progress call came from the worker. Reading
  // the set here needs no lock, as Post has returned.
  EXPECT_EQ(progress_threads, std::set<std::thread::id>{ui.worker_id});

  // The error box is shown by the calling thread once the transfer is over.
  client.Target(server, "/never");
  client.post.TimeOut = 1000;
  EXPECT_FALSE(client.post.Post());
  EXPECT_EQ(ui.run_blocking_calls, 2);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].kind, MsgKind::Error);
  EXPECT_EQ(ui.messages[0].text.rfind("서버의 응답이 없어 작업을 중단했습니다.", 0), 0u)
      << ui.messages[0].text;
}

// The certificates are only read by the tests, so one set serves the suite. The pointers are
// static because the suite's set-up and tear-down are static functions.
class WebPostTlsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The folder has to exist first, because the certificates are written into it; tear-down goes
    // in the reverse order.
    folder_ = new test::TempDir();
    certs_ = new test::TestCertificates(test::TestCertificates::Make(folder_->path()));
  }
  static void TearDownTestSuite() {
    delete certs_;
    delete folder_;
  }
  static test::TempDir* folder_;
  static test::TestCertificates* certs_;
};
test::TempDir* WebPostTlsTest::folder_ = nullptr;
test::TestCertificates* WebPostTlsTest::certs_ = nullptr;

TEST_F(WebPostTlsTest, TrustedAuthorityPasses) {
  HttpTestServer server(certs_->server_cert, certs_->server_key);
  Client client;
  client.RecordErrors();
  client.Target(server, "/echo", true);
  client.post.CaFile = certs_->ca_cert.string();
  client.post.Items.Add("param1", "사용 인증&");
  // Post can fail without reporting an error, so the message checks for an empty list before
  // reading its first entry.
  ASSERT_TRUE(client.post.Post()) << (client.errors.empty() ? "" : client.errors[0].text);
  EXPECT_EQ(client.post.ReplyText, "param1=%EC%82%AC%EC%9A%A9+%EC%9D%B8%EC%A6%9D%26");
  EXPECT_EQ(server.LastRequest().Header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(WebPostTlsTest, CertificateFailuresAreReportedNeverBypassed) {
  struct Case {
    const char* what;
    std::filesystem::path cert, key;
    // True passes the test authority as CaFile; false leaves CaFile empty, so the test authority
    // is not among the trusted ones.
    bool trust_test_ca;
  };
  // Each row has one fault. The first two supply the test authority, leaving only the signer or
  // the host name to object to; the third has a good certificate and lacks only the authority.
  const Case cases[] = {
      {"authority nobody trusts", certs_->stranger_cert, certs_->stranger_key, true},
      {"certificate for another host", certs_->wrong_host_cert, certs_->wrong_host_key, true},
      {"test authority not in the system store", certs_->server_cert, certs_->server_key, false},
  };
  for (const Case& c : cases) {
    HttpTestServer server(c.cert, c.key);
    FakeUi ui;
    TWebPost post(&ui);
    post.Server = "127.0.0.1";
    post.Port = server.port();
    post.Secure = true;
    post.Action = "/echo";
    post.TimeOut = 5000;
    if (c.trust_test_ca) post.CaFile = certs_->ca_cert.string();
    post.ReplyText = "previous";
    EXPECT_FALSE(post.Post()) << c.what;
    // The handshake fails before any form data is sent, so the server counts no request and the
    // earlier reply survives.
    EXPECT_EQ(server.RequestCount(), 0) << c.what;
    EXPECT_EQ(post.ReplyText, "previous") << c.what;
    ASSERT_EQ(ui.messages.size(), 1u) << c.what;
    EXPECT_EQ(ui.messages[0].kind, MsgKind::Error);
    EXPECT_EQ(
        ui.messages[0].text.rfind("서버의 보안 인증서를 확인할 수 없어 연결하지 않았습니다.", 0),
        0u)
        << c.what << ": " << ui.messages[0].text;
  }
}

// The server's certificate is a good one, so the missing file is the only fault, and the message
// has to point at the operator's setting instead of the server.
TEST_F(WebPostTlsTest, AnAuthorityFileThatCannotBeReadIsNamedNotTheServersCertificate) {
  HttpTestServer server(certs_->server_cert, certs_->server_key);
  FakeUi ui;
  TWebPost post(&ui);
  post.Server = "127.0.0.1";
  post.Port = server.port();
  post.Secure = true;
  post.Action = "/echo";
  post.TimeOut = 5000;
  post.CaFile = (folder_->path() / "missing-ca.pem").string();
  EXPECT_FALSE(post.Post());
  EXPECT_EQ(server.RequestCount(), 0);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text.rfind(
                "신뢰할 인증 기관 파일(CA_FILE)을 읽을 수 없어 연결하지 않았습니다.", 0),
            0u)
      << ui.messages[0].text;
}

// Only the failure and the absence of a request are pinned; the errors are recorded but not
// compared, so the wording may vary.
TEST_F(WebPostTlsTest, PlainClientAgainstTlsServerFails) {
  HttpTestServer server(certs_->server_cert, certs_->server_key);
  Client client;
  client.RecordErrors();
  client.Target(server, "/echo", false);
  client.post.TimeOut = 3000;
  EXPECT_FALSE(client.post.Post());
  EXPECT_EQ(server.RequestCount(), 0);
}

}  // namespace
}  // namespace kelvane
