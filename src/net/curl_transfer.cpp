#include "net/curl_transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

#include "common/program_end.h"
#include "net/proxy_answer.h"
#include "platform/connection.h"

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

using SteadyClock = std::chrono::steady_clock;

struct Callbacks {
  const TransferRequest* request = nullptr;
  TransferResult* result = nullptr;
  // The status line of the final response has come.
  bool final_status = false;
  std::chrono::milliseconds stall_limit{0};
  // The stall watch starts once the connection stands (the connect time-out
  // covers what comes before) and restarts whenever a byte moves either way.
  bool watching = false;
  SteadyClock::time_point last_activity;
  curl_off_t last_down = 0;
  curl_off_t last_up = 0;
  bool stalled = false;
  bool cancelled = false;
  CURL* handle = nullptr;
  bool body_started = false;
  // Marks of who answered (see ProxyOwnStatus).
  bool through_proxy = false;
  bool proxy_authenticate = false;
};

bool HeaderNamed(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(line[i]) != lower(name[i])) return false;
  }
  return true;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* callbacks = static_cast<Callbacks*>(user);
  std::size_t total = size * count;
  // A body follows the final response's status line only.
  callbacks->final_status = true;
  if (!callbacks->body_started) {
    callbacks->body_started = true;
    curl_off_t length = -1;
    if (callbacks->request->on_length &&
        curl_easy_getinfo(callbacks->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) ==
            CURLE_OK &&
        length > 0) {
      callbacks->request->on_length(static_cast<std::uint64_t>(length));
    }
  }
  // libcurl keeps to the buffer size we gave it; split anyway, so the readers
  // always see blocks of at most kReadBlock bytes.
  for (std::size_t done = 0; done < total;) {
    std::size_t piece = std::min(kReadBlock, total - done);
    if (callbacks->request->on_read) callbacks->request->on_read(data + done, piece);
    done += piece;
  }
  return total;
}

// Header lines of the server's responses; a proxy's answer to CONNECT is
// not among them (CURLOPT_SUPPRESS_CONNECT_HEADERS). An interim 1xx response
// is followed by the final one.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* callbacks = static_cast<Callbacks*>(user);
  const long code = StatusLineCode(data, size * count);
  if (code >= 200) callbacks->final_status = true;
  if (code > 0) {
    callbacks->proxy_authenticate = false;  // a new response begins
  } else if (HeaderNamed(std::string_view(data, size * count), "Proxy-Authenticate")) {
    callbacks->proxy_authenticate = true;
  }
  return size * count;
}

// The request's header as it went out: only a request to a proxy names its
// server in full ("POST http://host/path"); one through a CONNECT tunnel, or
// straight to the server, names the path alone.
int OnDebug(CURL*, curl_infotype type, char* data, std::size_t size, void* user) {
  if (type != CURLINFO_HEADER_OUT) return 0;
  const std::string_view header(data, size);
  const std::string_view line = header.substr(0, header.find('\r'));
  const std::size_t target = line.find(' ');
  if (target != std::string_view::npos && line.substr(target + 1, 7) == "http://") {
    static_cast<Callbacks*>(user)->through_proxy = true;
  }
  return 0;
}

int OnPrereq(void* user, char*, char*, int, int) {
  auto* callbacks = static_cast<Callbacks*>(user);
  callbacks->watching = true;
  callbacks->last_activity = SteadyClock::now();
  if (callbacks->request->before_send) callbacks->request->before_send();
  return CURL_PREREQFUNC_OK;
}

// libcurl's own low-speed check averages over several seconds, so a request
// body that went out keeps a dead server alive for seconds past its time-out.
// This watch gives up after the time-out with no byte moving, to within the
// second at which libcurl calls it while idle.
int OnTransferInfo(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto* callbacks = static_cast<Callbacks*>(user);
  const TransferRequest& request = *callbacks->request;
  if (ProgramEnding() || (request.cancel != nullptr && request.cancel->load()) ||
      (request.stop != nullptr && request.stop->load())) {
    callbacks->cancelled = true;
    return 1;
  }
  if (!callbacks->watching) return 0;
  SteadyClock::time_point now = SteadyClock::now();
  if (up != callbacks->last_up && up > 0 && callbacks->request->on_upload) {
    callbacks->request->on_upload(static_cast<std::uint64_t>(up), callbacks->request->body.size());
  }
  if (down != callbacks->last_down || up != callbacks->last_up) {
    callbacks->last_down = down;
    callbacks->last_up = up;
    callbacks->last_activity = now;
    return 0;
  }
  if (now - callbacks->last_activity >= callbacks->stall_limit) {
    callbacks->stalled = true;
    return 1;
  }
  return 0;
}

// Stopped through the request's `cancel` or `stop`, or by the end of the program.
void MarkStopped(TransferResult& result) {
  result.code = CURLE_ABORTED_BY_CALLBACK;
  result.cancelled = true;
  result.message = ProgramEnding() ? "stopped: the program is ending" : "cancelled by the operator";
}

// libcurl's success is not always the server's answer to the whole request.
// A server may answer before it has read the body (413): libcurl then stops
// sending, and ends without an error if the answer came whole; the request
// did not go out, which is a failure to send. And a proxy may answer in the
// server's place. Either becomes a failure, its cause in `error_text`.
CURLcode JudgeTheAnswer(CURLcode code, const Callbacks& callbacks, std::size_t body_size,
                        curl_off_t uploaded, char* error_text, TransferResult& result) {
  const bool body_whole = uploaded >= static_cast<curl_off_t>(body_size);
  result.answered = callbacks.final_status && code != CURLE_SEND_ERROR && body_whole;
  result.body_cut_short = callbacks.final_status && !body_whole;
  if (code != CURLE_OK || !callbacks.final_status) return code;
  if (result.body_cut_short) {
    std::snprintf(error_text, CURL_ERROR_SIZE,
                  "the server answered %ld when %lld of the body's %zu bytes had gone out",
                  result.status, static_cast<long long>(uploaded), body_size);
    return CURLE_SEND_ERROR;
  }
  const long own =
      ProxyOwnStatus({result.status, callbacks.through_proxy, callbacks.proxy_authenticate});
  if (own == 0) return code;
  result.proxy_status = own;
  result.answered = false;
  std::snprintf(error_text, CURL_ERROR_SIZE,
                "the proxy answered %ld itself, in place of the server", own);
  return CURLE_HTTP_RETURNED_ERROR;
}

}  // namespace

long StatusLineCode(const char* line, std::size_t size) {
  std::string_view text(line, size);
  if (text.substr(0, 5) != "HTTP/") return 0;
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos || blank + 4 > text.size()) return 0;
  long code = 0;
  for (std::size_t i = blank + 1; i < blank + 4; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    code = code * 10 + (text[i] - '0');
  }
  return code;
}

TransferResult RunTransfer(const TransferRequest& request) {
  TransferResult result;
  // Once the program is ending nothing new goes out.
  if (ProgramEnding()) {
    MarkStopped(result);
    return result;
  }
  EnsureCurlInitialised();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    result.code = CURLE_FAILED_INIT;
    result.message = curl_easy_strerror(CURLE_FAILED_INIT);
    return result;
  }
  CURL* h = curl.get();
  char error_text[CURL_ERROR_SIZE] = {0};
  long connect_ms =
      request.connect_timeout_ms > 0 ? request.connect_timeout_ms : kDefaultConnectTimeoutMs;
  long stall_ms = request.stall_timeout_ms > 0 ? request.stall_timeout_ms : kDefaultStallTimeoutMs;
  Callbacks callbacks;
  callbacks.request = &request;
  callbacks.result = &result;
  callbacks.handle = h;
  callbacks.stall_limit = std::chrono::milliseconds(stall_ms);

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
  // A proxy's answer to CONNECT is no answer of the server.
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, static_cast<long>(kReadBlock));

  SetUpConnection(h, request.url, request.ca_file);

  // The send and receive time-outs: a transfer that moves no byte for that
  // long is given up.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, connect_ms);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnTransferInfo);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &callbacks);

  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &callbacks);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &callbacks);
  curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &OnPrereq);
  curl_easy_setopt(h, CURLOPT_PREREQDATA, &callbacks);
  // The request's header reaches us only in libcurl's verbose mode; nothing is
  // written anywhere.
  curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &OnDebug);
  curl_easy_setopt(h, CURLOPT_DEBUGDATA, &callbacks);
  curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);

  CURLcode code = curl_easy_perform(h);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
  curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &result.proxy_status);
  curl_off_t uploaded = 0;
  curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &uploaded);
  if (code == CURLE_ABORTED_BY_CALLBACK && callbacks.cancelled) {
    MarkStopped(result);
    return result;
  }
  code = JudgeTheAnswer(code, callbacks, request.body.size(), uploaded, error_text, result);
  if (code == CURLE_ABORTED_BY_CALLBACK && callbacks.stalled) {
    result.code = CURLE_OPERATION_TIMEDOUT;
    result.message = std::string(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)) +
                     ": no data moved for " + std::to_string(stall_ms) + " ms";
    return result;
  }
  result.code = static_cast<int>(code);
  result.ok = code == CURLE_OK;
  if (!result.ok) {
    result.message = curl_easy_strerror(code);
    std::string detail = error_text;
    if (!detail.empty() && detail != result.message) result.message += ": " + detail;
    result.proxy_unreachable = FailedToConnectToProxy(request.url, detail);
  }
  return result;
}

}  // namespace kelvane
