/*
 * Follows a command word until it is a request: the clock and the offset give key2, the command
 * table gives server kind, path, transport and timeout, and the settings turn the server kind into
 * an endpoint. PrepareRequest loads all of this into a form-post client, while SendNetPackRequest
 * also sends it. The first four tests need no network, and the last sends one command through each
 * client to a local server and compares the recorded bodies. Fixed clocks make every expected key2
 * exact.
 */
#include "net/envelope.h"

#include <gtest/gtest.h>

#include "support/http_test_server.h"

namespace kelvane {
namespace {

TEST(EnvelopeTest, Key2IsTheLocalDatePlusTheOffset) {
  FixedClock clock(LocalTime(2026, 12, 14, 23, 59, 59));
  EXPECT_EQ(Key2(clock, 0), "20261214");
  // The date is read as one number and the offset is plainly added: 20261214 + 1234 = 20262448.
  // The sum need not be a calendar date.
  EXPECT_EQ(Key2(clock, 1234), "20262448");
  // An offset that cancels the date gives "0", not eight padded digits.
  EXPECT_EQ(Key2(clock, -20261214), "0");
  // With the same offset the key still changes at local midnight: 20261214 + 777 = 20261991
  // before, 20261992 after.
  std::string before = Key2(clock, 777);
  clock.Set(clock.Now() + 1);  // local midnight
  EXPECT_EQ(Key2(clock, 0), "20261215");
  EXPECT_NE(Key2(clock, 777), before);
  clock.Set(LocalTime(2026, 12, 31, 23, 59, 59));
  EXPECT_EQ(Key2(clock, 0), "20261231");
  // At the year's end the number jumps from 20261231 to 20270101, so the key has to come from the
  // new calendar date and not from adding one to the old number.
  clock.Set(clock.Now() + 1);
  EXPECT_EQ(Key2(clock, 0), "20270101");
  EXPECT_EQ(LocalDateDashed(clock), "2027-01-01");
}

TEST(EnvelopeTest, CommandsTable) {
  // The whole table is written out again here, in order, so a change to any command has to be made
  // in both places.
  struct Row {
    const char* word;
    ServerKind server;
    const char* path;
    Transport transport;
    int timeout_ms;
  };
  const Row expected[] = {
      {"companyload", ServerKind::HeadOfficeHttps, "/appdata/kelvane/kelvaneload.asp",
       Transport::FormPost, 5000},
      {"login", ServerKind::AdminApp, "/app.toran.delivery/app.address.load.php",
       Transport::FormPost, 5000},
      {"zoneaddresslist", ServerKind::HeadOfficeHttp, "/appdata/kelvane/kelvaneload.asp",
       Transport::FormPost, 240000},
      {"kelvanelist", ServerKind::HeadOfficeHttp, "/appdata/kelvane/kelvaneload.asp",
       Transport::FormPost, 240000},
      {"zoneaddresssave", ServerKind::HeadOfficeHttp, "/appdata/kelvane/kelvaneedit2.asp",
       Transport::FormPost, 120000},
      {"zonedetailsave", ServerKind::HeadOfficeHttp, "/appdata/kelvane/kelvaneedit2.asp",
       Transport::FormPost, 120000},
      {"kelvanesave", ServerKind::HeadOfficeHttp, "/appdata/kelvane/kelvaneedit.asp",
       Transport::FormPost, 120000},
      {"addresslist", ServerKind::AddressDb, "/app.toran.kr/app.load.php", Transport::FormPost,
       120000},
      {"gugunlist", ServerKind::AddressDb, "/app.toran.kr/app.load.php", Transport::FormPost,
       120000},
      {"zonemasterlist", ServerKind::HeadOfficeHttp, "/appdata/kelvane/kelvaneload.asp",
       Transport::NetPack, 8000},
      {"zonedetaillist", ServerKind::HeadOfficeHttp, "/appdata/kelvane/kelvaneload.asp",
       Transport::NetPack, 8000},
      {"jibunchangelist", ServerKind::HeadOfficeHttp, "/appdata/_public/addaddrload.asp",
       Transport::NetPack, 8000},
      {"jibunchangesave", ServerKind::HeadOfficeHttp, "/appdata/kelvane/kelvaneedit.asp",
       Transport::NetPack, 120000},
      {"jibunchangedel", ServerKind::HeadOfficeHttp, "/appdata/kelvane/kelvaneedit.asp",
       Transport::NetPack, 120000},
  };
  // This has to stop the test on a mismatch, because the loop indexes Commands() by the expected
  // count.
  ASSERT_EQ(Commands().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    // Held by reference because the last check in the loop compares addresses: FindCommand has to
    // return the table's own entry, not an equal copy.
    const Command& command = Commands()[i];
    EXPECT_EQ(command.word, expected[i].word);
    EXPECT_EQ(command.server, expected[i].server) << command.word;
    EXPECT_EQ(command.path, expected[i].path) << command.word;
    EXPECT_EQ(command.transport, expected[i].transport) << command.word;
    EXPECT_EQ(command.timeout_ms, expected[i].timeout_ms) << command.word;
    EXPECT_EQ(FindCommand(expected[i].word), &command);
  }
  // An unknown word gives null, not some default entry. The match is also case-sensitive, so
  // "LOGIN" does not find "login".
  EXPECT_EQ(FindCommand("nosuchcommand"), nullptr);
  EXPECT_EQ(FindCommand("LOGIN"), nullptr);
}

TEST(EnvelopeTest, EndpointsFollowTheSettings) {
  Settings settings;  // the defaults: the local server
  // In secure, true and false mean that the scheme is settled, and nullopt means that the port
  // decides it.
  struct Case {
    const char* command;
    std::string db_server;
    std::string url;
    std::optional<bool> secure;
  };
  const Case cases[] = {
      {"companyload", "", "https://127.0.0.1:18443/appdata/kelvane/kelvaneload.asp", true},
      {"login", "", "https://127.0.0.1:18445/app.toran.delivery/app.address.load.php", true},
      {"kelvanesave", "", "http://127.0.0.1:18080/appdata/kelvane/kelvaneedit.asp", false},
      {"jibunchangelist", "", "http://127.0.0.1:18080/appdata/_public/addaddrload.asp", false},
      {"addresslist", "", "http://127.0.0.1:18080/app.toran.kr/app.load.php", std::nullopt},
      {"gugunlist", "db.example.com", "http://db.example.com:80/app.toran.kr/app.load.php",
       std::nullopt},
      {"gugunlist", "db.example.com:8080", "http://db.example.com:8080/app.toran.kr/app.load.php",
       std::nullopt},
      {"gugunlist", "db.example.com:443", "https://db.example.com:443/app.toran.kr/app.load.php",
       std::nullopt},
      {"addresslist", "https://db.example.com",
       "https://db.example.com:443/app.toran.kr/app.load.php", true},
  };
  for (const Case& c : cases) {
    Endpoint endpoint = CommandEndpoint(*FindCommand(c.command), settings, c.db_server);
    EXPECT_EQ(endpoint.Url(), c.url) << c.command << " " << c.db_server;
    EXPECT_EQ(endpoint.secure, c.secure) << c.command << " " << c.db_server;
  }

  // The base path is kept and its closing slash is not doubled: "/base/" and "/appdata/..." join
  // as "/base/appdata/...".
  settings.head_http = "http://office.example.com/base/";
  settings.head_https = "office.example.com";
  EXPECT_EQ(CommandEndpoint(*FindCommand("zoneaddresslist"), settings, "").Url(),
            "http://office.example.com:80/base/appdata/kelvane/kelvaneload.asp");
  // A bare host keeps the port rule: port 0 is plain HTTP on 80.
  EXPECT_EQ(CommandEndpoint(*FindCommand("companyload"), settings, "").Url(),
            "http://office.example.com:80/appdata/kelvane/kelvaneload.asp");
  // A setting that is no URL reaches the transport, which reports it.
  settings.admin_app = "ftp://x";
  EXPECT_EQ(CommandEndpoint(*FindCommand("login"), settings, "").host, "ftp://x");
}

TEST(EnvelopeTest, PrepareRequestPointsTheClientAndFillsTheFieldsInOrder) {
  Settings settings;
  settings.key2_offset = 5;
  settings.ca_file = "/tmp/ca.pem";
  FixedClock clock(LocalTime(2026, 3, 9, 12, 0, 0));
  TWebPost post;
  // An item left from earlier use must be gone after PrepareRequest, or it would be sent along
  // with the new command.
  post.Items.Add("stale", "item");
  PrepareRequest(post, settings, "addresslist",
                 {{"param1", "shop"}, {"param2", "jibun"}, {"param3", "서울특별시"}},
                 "10.0.0.7:8081", clock);
  EXPECT_EQ(post.Server, "10.0.0.7");
  EXPECT_EQ(post.Port, 8081);
  EXPECT_FALSE(post.Secure.has_value());
  EXPECT_EQ(post.Action, "/app.toran.kr/app.load.php");
  EXPECT_EQ(post.TimeOut, 120000);
  EXPECT_EQ(post.CaFile, "/tmp/ca.pem");
  std::vector<std::pair<std::string, std::string>> items;
  for (const TWebPostItem& item : post.Items) items.emplace_back(item.Name, item.Value);
  // Comparing vectors checks the order too: key1, key2, then the parameters as given. Here key2 is
  // 20260309 + 5 = 20260314.
  EXPECT_EQ(items, (std::vector<std::pair<std::string, std::string>>{{"key1", "addresslist"},
                                                                     {"key2", "20260314"},
                                                                     {"param1", "shop"},
                                                                     {"param2", "jibun"},
                                                                     {"param3", "서울특별시"}}));

  // The same client is prepared a second time, so nothing of the address server may remain: host,
  // port, Secure and timeout are all replaced.
  PrepareRequest(post, settings, "companyload", {{"param1", "id"}, {"param2", "pw"}}, "", clock);
  EXPECT_EQ(post.Server, "127.0.0.1");
  EXPECT_EQ(post.Port, 18443);
  EXPECT_EQ(post.Secure, std::optional<bool>(true));
  EXPECT_EQ(post.TimeOut, 5000);
  // Two keys and two parameters; the five items of the first command would otherwise make nine.
  EXPECT_EQ(post.Items.Count(), 4);
  EXPECT_THROW(PrepareRequest(post, settings, "unknown", {}, "", clock), std::invalid_argument);
}

TEST(EnvelopeTest, BothTransportsDeliverTheEnvelopeToTheCommandsPath) {
  test::HttpTestServer server;
  Settings settings;
  // Both commands sent below belong to the plain HTTP head office, so this is the one address that
  // has to point at the test server.
  settings.head_http = server.BaseUrl();
  FixedClock clock(LocalTime(2026, 5, 1, 8, 0, 0));

  TWebPost post;
  PrepareRequest(post, settings, "zoneaddresslist", {{"param4", "shop one"}}, "", clock);
  EXPECT_TRUE(post.Post());
  test::RecordedRequest request = server.LastRequest();
  EXPECT_EQ(request.path, "/appdata/kelvane/kelvaneload.asp");
  // The form-post client writes a blank as "+". The offset is left at its default, and key2 is the
  // bare date.
  EXPECT_EQ(request.body, "key1=zoneaddresslist&key2=20260501&param4=shop+one");

  NetPackClient client;
  SendNetPackRequest(client, settings, "jibunchangedel",
                     {{"param4", "Shop One"}, {"param11", "a|"}}, clock);
  request = server.LastRequest();
  EXPECT_EQ(request.path, "/appdata/kelvane/kelvaneedit.asp");
  // The network pack's client writes the blank as "%20" instead, and the field separator "|"
  // travels as "%7C".
  EXPECT_EQ(request.body, "key1=jibunchangedel&key2=20260501&param4=Shop%20One&param11=a%7C");
  EXPECT_EQ(request.Header("Cache-Control"), "no-cache");
}

}  // namespace
}  // namespace kelvane
