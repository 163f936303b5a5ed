#include <windows.h>
#include <winhttp.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/connection.h"
#include "platform/proxy_bypass.h"
#include "platform/trusted_roots_windows.h"

namespace kelvane {
namespace {

std::string Narrow(const wchar_t* wide) {
  if (wide == nullptr || *wide == L'\0') return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
  if (size > 1) ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
  return text;
}

std::wstring Widen(const std::string& text) {
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size - 1 : 0), L'\0');
  if (size > 1) ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), size);
  return wide;
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A proxy list as Windows keeps it: "host:port" for every scheme, or
// "http=host:port;https=host:port"; entries may be separated by blanks too.
// The entry for the scheme, else one without a scheme; empty when none.
std::string ProxyForScheme(const std::string& list, const std::string& scheme) {
  std::string general;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find_first_of("; ", start);
    if (end == std::string::npos) end = list.size();
    const std::string entry = Trim(list.substr(start, end - start));
    start = end + 1;
    if (entry.empty()) continue;
    const auto equals = entry.find('=');
    if (equals == std::string::npos) {
      if (general.empty()) general = entry;
    } else if (entry.compare(0, equals, scheme) == 0) {
      return entry.substr(equals + 1);
    }
  }
  return general;
}

struct SystemProxy {
  std::string proxy;   // "host:port", empty for a direct connection
  std::string bypass;  // the exceptions, as Internet Options keep them
};

// The user's proxy setting (Internet Options): the manual proxy and its
// exceptions, or what the automatic configuration gives for this URL.
SystemProxy AskWindows(const std::string& url, const std::string& scheme) {
  SystemProxy found;
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!::WinHttpGetIEProxyConfigForCurrentUser(&config)) return found;
  const std::string manual = Narrow(config.lpszProxy);
  found.bypass = Narrow(config.lpszProxyBypass);
  if (config.fAutoDetect || config.lpszAutoConfigUrl != nullptr) {
    HINTERNET session = ::WinHttpOpen(L"Kelvane", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                      WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (session != nullptr) {
      WINHTTP_AUTOPROXY_OPTIONS options{};
      options.fAutoLogonIfChallenged = TRUE;
      if (config.lpszAutoConfigUrl != nullptr) {
        options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = config.lpszAutoConfigUrl;
      } else {
        options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
      }
      WINHTTP_PROXY_INFO info{};
      const std::wstring wide_url = Widen(url);
      if (::WinHttpGetProxyForUrl(session, wide_url.c_str(), &options, &info)) {
        if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
          found.proxy = ProxyForScheme(Narrow(info.lpszProxy), scheme);
        }
        if (info.lpszProxy != nullptr) ::GlobalFree(info.lpszProxy);
        if (info.lpszProxyBypass != nullptr) ::GlobalFree(info.lpszProxyBypass);
        ::WinHttpCloseHandle(session);
        if (config.lpszProxy != nullptr) ::GlobalFree(config.lpszProxy);
        if (config.lpszProxyBypass != nullptr) ::GlobalFree(config.lpszProxyBypass);
        if (config.lpszAutoConfigUrl != nullptr) ::GlobalFree(config.lpszAutoConfigUrl);
        return found;
      }
      ::WinHttpCloseHandle(session);
    }
  }
  found.proxy = ProxyForScheme(manual, scheme);
  if (config.lpszProxy != nullptr) ::GlobalFree(config.lpszProxy);
  if (config.lpszProxyBypass != nullptr) ::GlobalFree(config.lpszProxyBypass);
  if (config.lpszAutoConfigUrl != nullptr) ::GlobalFree(config.lpszAutoConfigUrl);
  return found;
}

// The automatic configuration can take seconds (a network search for the
// configuration script): asked once per scheme and host while the program runs.
SystemProxy ProxyFor(const std::string& url, const std::string& host) {
  const auto scheme_end = url.find("://");
  const std::string scheme = scheme_end == std::string::npos ? "http" : url.substr(0, scheme_end);
  static std::mutex lock;
  static std::map<std::string, SystemProxy> known;
  const std::string key = scheme + "://" + host;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (auto it = known.find(key); it != known.end()) return it->second;
  }
  SystemProxy found = AskWindows(url, scheme);
  std::lock_guard<std::mutex> guard(lock);
  known[key] = found;
  return found;
}

// A proxy named in the environment is libcurl's to read, with the user's
// exceptions from the environment as libcurl means them.
bool ProxyInEnvironment() {
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) {
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return true;
  }
  return false;
}

std::string EnvironmentNoProxy() {
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return value;
  }
  return {};
}

// Schannel takes a named file as the only trusted authorities: handed the
// system's with it (trusted_roots_windows.h).
void TrustSystemAndFile(CURL* handle, const std::string& ca_file) {
  std::string both = TrustedAuthoritiesPem(ca_file);
  if (both.empty()) {
    // libcurl tells what is wrong with the file.
    curl_easy_setopt(handle, CURLOPT_CAINFO, ca_file.c_str());
    return;
  }
  curl_blob blob{both.data(), both.size(), CURL_BLOB_COPY};
  curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
}

}  // namespace

void SetUpConnection(CURL* handle, const std::string& url, const std::string& ca_file) {
  std::string no_proxy = "localhost,127.0.0.1,::1";
  if (ProxyInEnvironment()) {
    if (const std::string user = EnvironmentNoProxy(); !user.empty()) no_proxy += "," + user;
  } else {
    const std::string host = UrlHost(url);
    const SystemProxy system = BypassesProxy(host, "") ? SystemProxy{} : ProxyFor(url, host);
    // The exceptions are decided here; an empty proxy is a direct connection.
    const bool direct = system.proxy.empty() || BypassesProxy(host, system.bypass);
    curl_easy_setopt(handle, CURLOPT_PROXY, direct ? "" : system.proxy.c_str());
  }
  curl_easy_setopt(handle, CURLOPT_NOPROXY, no_proxy.c_str());
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  // A certificate whose revocation list cannot be reached (a company's own
  // authority usually publishes none) is not refused for that; a revoked one is.
  curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
  if (!ca_file.empty() && _strnicmp(url.c_str(), "https://", 8) == 0) {
    TrustSystemAndFile(handle, ca_file);
  }
}

}  // namespace kelvane
