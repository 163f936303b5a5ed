// A shop whose PC reaches the internet through the proxy of its Internet
// Options: the sign-in, the address search, the save and the fetch go
// through it. (The exceptions, "<local>" among them, need names that resolve
// to this machine; tests/platform/proxy_windows_test.cpp proves them.)
#include <string>

#include "journeys/journey_fixture.h"
#include "support/loopback_peer.h"
#include "support/scoped_env.h"
#include "support/user_proxy_windows.h"

namespace kelvane::test {
namespace {

const char* const kZone = "서울특별시 영등포구 여의도동";

class ThroughTheProxy : public JourneyTest {
 protected:
  // The proxy of Internet Options only, not one named in the environment.
  ScopedEnv http_proxy_{"http_proxy", nullptr};
  ScopedEnv https_proxy_{"https_proxy", nullptr};
  ScopedEnv all_proxy_{"ALL_PROXY", nullptr};
  ScopedEnv no_proxy_{"NO_PROXY", nullptr};

  // The day's work that needs the head office: a zone found, saved there and
  // fetched back.
  void WorkWithTheHeadOffice(const Settings& settings) {
    std::string failure;
    const int result = Operator::Run(
        settings,
        [&](Operator& person) {
          SignIn(person, "demo", /*id_remembered=*/false);
          AddZones(person, "영등포", {kZone});
          person.Click(Q("btn_send_jibun"));
          ExpectIdleWithoutMessage(person, "the save at the head office");
          person.Click(Q("btn_receive_jibun"));
          person.Answer(Q("예를 클릭하면 현재 등록된 자료가 서버자료로 대체 됩니다."));
          ExpectIdleWithoutMessage(person, "the fetch from the head office");
          EXPECT_EQ(Column(person.GridRows(Q("grd_jibun_master"), {1}), 0), Texts{kZone});
          person.CloseWindow(Q("mainf"));
        },
        failure, fs::current_path());
    ASSERT_EQ(failure, "");
    EXPECT_EQ(result, 0);
    ASSERT_EQ(LocalZones().size(), 1u);
  }

  static std::string Port(const std::string& url) { return url.substr(url.rfind(':') + 1); }

  // The program's settings with the head office called `host`, which also
  // hands out its address database under that name.
  Settings SettingsFor(const std::string& host) const {
    const std::string http_port = Port(Office().http_url());
    SelectFromTableFile(
        Office().db_path(),
        "UPDATE account SET dbserver = '" + host + ":" + http_port + "' WHERE id = 'demo'",
        SQLITE_OPEN_READWRITE);
    const auto named = [&host](std::string url) {
      return url.replace(url.find("127.0.0.1"), 9, host);
    };
    return LoadSettings({"--root", Root().string(), "--ca-file", Office().ca_path().string(),
                         "--head-office-https", named(Office().https_url()), "--head-office-http",
                         named(Office().http_url()), "--admin-app", named(Office().admin_url()),
                         "--db-server", host + ":" + http_port, "--update-url",
                         named(Office().http_url())});
  }
};

TEST_F(ThroughTheProxy, TheHeadOfficeIsReachedThroughTheUsersProxy) {
  // The head office on the internet, by a name that only the proxy needs to
  // reach (a loopback address would go past it, as on Windows): the proxy
  // relays each request to the loopback port it names.
  StartOffice({"--cert-hostname", "office.example"});
  LoopbackPeer proxy(LoopbackPeer::Mode::kTunnel);
  UserProxySetting setting(proxy.HostPort(), "");

  WorkWithTheHeadOffice(SettingsFor("office.example"));

  bool sign_in_tunnelled = false;
  bool exchange_relayed = false;
  for (const LoopbackPeer::Request& request : proxy.Requests()) {
    sign_in_tunnelled |=
        request.line.rfind("CONNECT office.example:" + Port(Office().https_url()) + " ", 0) == 0;
    exchange_relayed |=
        request.line.rfind("POST http://office.example:" + Port(Office().http_url()) + "/", 0) == 0;
  }
  EXPECT_TRUE(sign_in_tunnelled);
  EXPECT_TRUE(exchange_relayed);
}

}  // namespace
}  // namespace kelvane::test
