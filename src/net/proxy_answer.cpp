/*
 * Decides whether a proxy, and not the server, is behind a response or a failed connection.
 * ProxyOwnStatus judges by the status and marks of a response; FailedToConnectToProxy compares the
 * host and port in libcurl's error text with those of the URL.
 */
#include "net/proxy_answer.h"

#include <curl/curl.h>

#include <memory>
#include <string_view>

namespace kelvane {

namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// One part of a URL as libcurl reads it, or "" when it has none.
std::string UrlPart(CURLU* url, CURLUPart part, unsigned int flags) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) return "";
  std::string value = text;
  curl_free(text);
  return value;
}

}  // namespace

long ProxyOwnStatus(const ResponseMarks& marks) {
  switch (marks.status) {
    case 407:
      return marks.proxy_authenticate || marks.through_proxy ? 407 : 0;
    case 502:
    case 504:
      return marks.through_proxy ? marks.status : 0;
    default:
      return 0;
  }
}

bool FailedToConnectToProxy(const std::string& url, const std::string& error_text) {
  constexpr std::string_view kFailed = "Failed to connect to ";
  const std::string_view text(error_text);
  if (text.substr(0, kFailed.size()) != kFailed) return false;
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  // A URL that cannot be read leaves nothing to compare, so the failure is not put down to a
  // proxy.
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return false;
  }
  std::string host = UrlPart(parsed.get(), CURLUPART_HOST, 0);
  // An IPv6 address is named without its brackets.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  // The flag fills in the scheme's own port when the URL names none, such as 443 for https.
  const std::string port = UrlPart(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (host.empty() || port.empty()) return false;
  // The closing blank ends the port, so that port 80 does not match an error text that names port
  // 8080.
  const std::string server = host + " port " + port + " ";
  return text.substr(kFailed.size(), server.size()) != server;
}

}  // namespace kelvane
