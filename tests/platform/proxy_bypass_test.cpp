// The exceptions of a proxy setting as a user's Internet Options mean them.
#include "platform/proxy_bypass.h"

#include <gtest/gtest.h>

namespace kelvane::test {
namespace {

struct BypassCase {
  const char* host;
  const char* bypass;
  bool direct;
};

TEST(ProxyBypassTest, HostsAgainstBypassLists) {
  const BypassCase cases[] = {
      // Loopback never goes through a proxy, with or without a list.
      {"127.0.0.1", "", true},
      {"localhost", "", true},
      {"::1", "", true},
      {"office.example", "", false},
      // <local>: names without a dot.
      {"shopserver", "<local>", true},
      {"SHOPSERVER", "<LOCAL>", true},
      {"office.example", "<local>", false},
      {"192.168.0.10", "<local>", false},
      // Wildcards anywhere in an entry.
      {"192.168.0.10", "192.168.*", true},
      {"192.169.0.10", "192.168.*", false},
      {"10.1.2.3", "<local>;10.*", true},
      {"files.corp.example", "*.corp.example", true},
      {"corp.example", "*.corp.example", false},
      {"intranet-db.shop", "*intranet*", true},
      {"a.b.example", "a.*.example", true},
      // A plain entry is the whole name, without case.
      {"Office.Example", "office.example", true},
      {"www.office.example", "office.example", false},
      // Entries separated by ";" or blanks; a scheme or a port in an entry.
      {"db.shop", "<local>; db.shop ;x", true},
      {"db.shop", "<local> db.shop", true},
      {"db.shop", "http://db.shop", true},
      {"db.shop", "db.shop:8080", true},
      {"db.shop", ";;", false},
  };
  for (const BypassCase& c : cases) {
    EXPECT_EQ(BypassesProxy(c.host, c.bypass), c.direct) << c.host << " | " << c.bypass;
  }
}

TEST(ProxyBypassTest, TheHostOfAUrl) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://Shop.Example:443/x?y", "shop.example"},
      {"http://192.168.0.10/app.toran.kr/app.load.php", "192.168.0.10"},
      {"http://[::1]:18080/", "::1"},
      {"http://user@db.shop:80", "db.shop"},
      {"127.0.0.1:18080", "127.0.0.1"},
  };
  for (const auto& [url, host] : cases) EXPECT_EQ(UrlHost(url), host) << url;
}

}  // namespace
}  // namespace kelvane::test
