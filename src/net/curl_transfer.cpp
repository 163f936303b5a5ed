#include "net/curl_transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

namespace kelvane {

namespace {

void EnsureCurlInitialised() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Callbacks {
  const TransferRequest* request;
  TransferResult* result;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* callbacks = static_cast<Callbacks*>(user);
  std::size_t total = size * count;
  callbacks->result->answered = true;
  // libcurl keeps to the buffer size we gave it; split anyway, so the readers
  // always see blocks of at most kReadBlock bytes.
  for (std::size_t done = 0; done < total;) {
    std::size_t piece = std::min(kReadBlock, total - done);
    if (callbacks->request->on_read) callbacks->request->on_read(data + done, piece);
    done += piece;
  }
  return total;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<Callbacks*>(user)->result->answered = true;
  (void)data;
  return size * count;
}

int OnPrereq(void* user, char*, char*, int, int) {
  auto* callbacks = static_cast<Callbacks*>(user);
  if (callbacks->request->before_send) callbacks->request->before_send();
  return CURL_PREREQFUNC_OK;
}

// Loopback never goes through a proxy; everything else follows the system's
// proxy configuration (the environment).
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

TransferResult RunTransfer(const TransferRequest& request) {
  EnsureCurlInitialised();
  TransferResult result;
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    result.code = CURLE_FAILED_INIT;
    result.message = curl_easy_strerror(CURLE_FAILED_INIT);
    return result;
  }
  CURL* h = curl.get();
  char error_text[CURL_ERROR_SIZE] = {0};
  Callbacks callbacks{&request, &result};

  std::unique_ptr<curl_slist, SlistDeleter> headers;
  auto add_header = [&headers](const std::string& line) {
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (grown != nullptr) {
      (void)headers.release();
      headers.reset(grown);
    }
  };
  for (const std::string& line : request.headers) add_header(line);
  // No header beyond the ones asked for: libcurl would add Accept and Expect.
  add_header("Accept:");
  add_header("Expect:");

  std::string no_proxy = NoProxyList();
  long connect_ms =
      request.connect_timeout_ms > 0 ? request.connect_timeout_ms : kDefaultConnectTimeoutMs;
  long stall_ms = request.stall_timeout_ms > 0 ? request.stall_timeout_ms : kDefaultStallTimeoutMs;

  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_USERAGENT, request.user_agent.c_str());
  if (!request.referer.empty()) curl_easy_setopt(h, CURLOPT_REFERER, request.referer.c_str());
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_NOPROXY, no_proxy.c_str());
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, static_cast<long>(kReadBlock));

  // Certificates are always checked: chain, dates and host name.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.ca_file.empty()) {
    curl_easy_setopt(h, CURLOPT_CAINFO, request.ca_file.c_str());
#if !defined(_WIN32)
    // The extra authorities come on top of the system's, not instead of them.
    std::error_code ignored;
    if (std::filesystem::is_directory("/etc/ssl/certs", ignored)) {
      curl_easy_setopt(h, CURLOPT_CAPATH, "/etc/ssl/certs");
    }
#endif
  }

  // The send and receive time-outs: a transfer that moves no byte for that
  // long is given up.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, connect_ms);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, std::max(1L, (stall_ms + 999) / 1000));

  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &callbacks);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &callbacks);
  curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &OnPrereq);
  curl_easy_setopt(h, CURLOPT_PREREQDATA, &callbacks);

  CURLcode code = curl_easy_perform(h);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
  result.code = static_cast<int>(code);
  result.ok = code == CURLE_OK;
  if (!result.ok) {
    result.message = curl_easy_strerror(code);
    std::string detail = error_text;
    if (!detail.empty() && detail != result.message) result.message += ": " + detail;
  }
  return result;
}

}  // namespace kelvane
