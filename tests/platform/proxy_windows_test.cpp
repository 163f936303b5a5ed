// Which way a request goes on Windows: through the proxy of the user's
// Internet Options but past it for the exceptions there ("<local>",
// wildcards), and through a proxy named in the environment but past it for
// the user's NO_PROXY.
#include <windows.h>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/connection.h"
#include "support/loopback_peer.h"
#include "support/scoped_env.h"
#include "support/user_proxy_windows.h"

namespace kelvane::test {
namespace {

size_t Keep(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

// A GET of http://<host>:<port>/ set up as the program sets up its
// transfers, the host reaching the server on loopback.
std::string Get(const std::string& host, int port) {
  CURL* handle = curl_easy_init();
  const std::string url = "http://" + host + ":" + std::to_string(port) + "/";
  SetUpConnection(handle, url, "");
  curl_slist* resolve =
      curl_slist_append(nullptr, (host + ":" + std::to_string(port) + ":127.0.0.1").c_str());
  std::string body;
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_RESOLVE, resolve);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Keep);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, 20L);
  const CURLcode code = curl_easy_perform(handle);
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(handle);
  curl_slist_free_all(resolve);
  return code == CURLE_OK ? std::to_string(status) + " " + body : curl_easy_strerror(code);
}

TEST(UserProxyTest, TheExceptionsOfInternetOptionsGoDirect) {
  LoopbackPeer server(LoopbackPeer::Mode::kReply, "direct");
  LoopbackPeer proxy(LoopbackPeer::Mode::kRefuseConnect);
  ScopedEnv http_proxy("http_proxy", nullptr);
  ScopedEnv all_proxy("ALL_PROXY", nullptr);
  UserProxySetting setting(proxy.HostPort(), "<local>;*.corp.example;db.shop");

  EXPECT_EQ(Get("shopserver", server.port()), "200 direct");          // <local>
  EXPECT_EQ(Get("files.corp.example", server.port()), "200 direct");  // a wildcard
  EXPECT_EQ(Get("db.shop", server.port()), "200 direct");
  EXPECT_TRUE(proxy.Requests().empty());
  EXPECT_EQ(Get("office.example", server.port()).substr(0, 3), "403");
  ASSERT_EQ(proxy.Requests().size(), 1u);
  EXPECT_NE(proxy.Requests()[0].line.find("office.example"), std::string::npos);
  EXPECT_EQ(server.Requests().size(), 3u);
}

TEST(EnvironmentProxyTest, TheUsersNoProxyIsKept) {
  LoopbackPeer server(LoopbackPeer::Mode::kReply, "direct");
  LoopbackPeer proxy(LoopbackPeer::Mode::kRefuseConnect);
  ScopedEnv http_proxy("http_proxy", proxy.Url().c_str());
  // One variable on Windows, whatever its case.
  ScopedEnv no_proxy("NO_PROXY", "db.shop,files.example");

  EXPECT_EQ(Get("db.shop", server.port()), "200 direct");
  EXPECT_EQ(Get("files.example", server.port()), "200 direct");
  EXPECT_TRUE(proxy.Requests().empty());
  // Any other host goes through the proxy named in the environment.
  EXPECT_EQ(Get("office.example", server.port()).substr(0, 3), "403");
  ASSERT_EQ(proxy.Requests().size(), 1u);
  EXPECT_NE(proxy.Requests()[0].line.find("office.example"), std::string::npos);
  EXPECT_EQ(server.Requests().size(), 2u);
}

}  // namespace
}  // namespace kelvane::test
