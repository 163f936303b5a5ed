#include <cstdlib>
#include <filesystem>

#include "platform/connection.h"

namespace kelvane {
namespace {

// libcurl takes the proxy from the environment, as the system's other
// programs do; loopback is added to the exceptions.
std::string NoProxyList() {
  std::string list = "localhost,127.0.0.1,::1";
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
      list += ",";
      list += value;
      break;
    }
  }
  return list;
}

}  // namespace

void SetUpConnection(CURL* handle, const std::string& /*url*/, const std::string& ca_file) {
  curl_easy_setopt(handle, CURLOPT_NOPROXY, NoProxyList().c_str());
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!ca_file.empty()) {
    curl_easy_setopt(handle, CURLOPT_CAINFO, ca_file.c_str());
    // The extra authorities come on top of the system's, not instead of them.
    std::error_code ignored;
    if (std::filesystem::is_directory("/etc/ssl/certs", ignored)) {
      curl_easy_setopt(handle, CURLOPT_CAPATH, "/etc/ssl/certs");
    }
  }
}

}  // namespace kelvane
