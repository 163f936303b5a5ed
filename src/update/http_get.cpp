/*
 * Drives one GET through a libcurl multi handle on the thread that calls Step. The constructor
 * prepares the handles; Step then alternates a turn of the transfer, a look for its end and a
 * short wait until the transfer is over or the slice is used up. OnBody and OnHeader run inside
 * that turn and leave their findings in State, which Step and the Finish methods read. Once done
 * is set, Step changes nothing more.
 */
#include "update/http_get.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "common/program_end.h"
#include "net/curl_transfer.h"
#include "platform/connection.h"

namespace kelvane {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Global set-up must come before any handle is made; call_once makes constructors on other threads
// wait until it is through.
void EnsureCurlInitialised() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// libcurl keeps raw pointers to this object and to its error_text, so it must stay at one address
// for as long as the easy handle exists.
struct HttpGet::State {
  GetRequest request;
  GetResult result;
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  char error_text[CURL_ERROR_SIZE] = {0};
  std::int64_t received = 0;
  bool done = false;
  bool started = false;
  // Restarts whenever a byte arrives; the transfer is given up when nothing
  // came for the time-out.
  SteadyClock::time_point last_activity;
  // The value of received when last_activity was last moved; Step compares the two once a turn, so
  // the callbacks need no clock.
  std::int64_t received_at_last_activity = 0;

  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* state = static_cast<State*>(user);
    const std::size_t total = size * count;
    state->result.answered = true;
    long status = 0;
    curl_easy_getinfo(state->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) return total;  // an error page is never handed on
    // Tested before the piece is handed on, so on_data never gets bytes past the limit: with a
    // limit of 100 and 90 received, a piece of 20 fails the transfer, while one of 10 passes.
    if (state->request.max_bytes >= 0 &&
        state->received + static_cast<std::int64_t>(total) > state->request.max_bytes) {
      state->result.too_large = true;
      return CURL_WRITEFUNC_ERROR;
    }
    if (state->request.on_data && !state->request.on_data(data, total)) {
      state->result.sink_failed = true;
      return CURL_WRITEFUNC_ERROR;
    }
    state->received += static_cast<std::int64_t>(total);
    return total;
  }

  // Only the final response's status line makes an answer: not a proxy's
  // answer to CONNECT (suppressed), not an interim 1xx.
  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    if (StatusLineCode(data, size * count) >= 200)
      static_cast<State*>(user)->result.answered = true;
    return size * count;
  }

  // A transfer can succeed and the request still fail: a 404 read to its end has code 0, the
  // message "HTTP 404" and ok false. libcurl's detail text is added only where it says more than
  // the general one.
  void Finish(CURLcode code) {
    done = true;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.status);
    result.code = static_cast<int>(code);
    if (code != CURLE_OK) {
      result.message = curl_easy_strerror(code);
      const std::string detail = error_text;
      if (!detail.empty() && detail != result.message) result.message += ": " + detail;
    } else if (result.status != 200) {
      result.message = "HTTP " + std::to_string(result.status);
    }
    result.ok = code == CURLE_OK && result.status == 200;
  }

  // The code is the one libcurl has for an aborted transfer; the stopped flag is what tells this
  // end from a fault of the connection.
  void FinishStopped() {
    done = true;
    result.code = CURLE_ABORTED_BY_CALLBACK;
    result.message = "stopped: the program is ending";
    result.stopped = true;
    result.ok = false;
  }

  void FinishTimedOut() {
    done = true;
    result.code = CURLE_OPERATION_TIMEDOUT;
    result.message = std::string(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)) + ": no data for " +
                     std::to_string(request.timeout_ms) + " ms";
    result.ok = false;
  }
};

HttpGet::HttpGet(GetRequest request) : state_(std::make_unique<State>()) {
  EnsureCurlInitialised();
  State& s = *state_;
  s.request = std::move(request);
  s.multi = curl_multi_init();
  s.easy = curl_easy_init();
  // With done set here, the first Step returns true and result() tells of the failure; the
  // destructor frees whichever handle was made.
  if (s.multi == nullptr || s.easy == nullptr) {
    s.done = true;
    s.result.code = CURLE_FAILED_INIT;
    s.result.message = curl_easy_strerror(CURLE_FAILED_INIT);
    return;
  }
  CURL* h = s.easy;
  // Step applies the same fallback of 5000 for its silence limit; change both together.
  const long timeout = s.request.timeout_ms > 0 ? s.request.timeout_ms : 5000;
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, s.error_text);
  // Keeps libcurl from using signals for its time-outs, which do not go with several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_URL, s.request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, s.request.user_agent.c_str());
  // A redirect is not followed: a 301 ends the transfer as "HTTP 301".
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeout);
  SetUpConnection(h, s.request.url, s.request.ca_file);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &State::OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &s);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &State::OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &s);
  curl_multi_add_handle(s.multi, h);
}

// The easy handle leaves the multi handle before either is freed. State goes last, as a member, so
// the buffers libcurl points to outlive both handles.
HttpGet::~HttpGet() {
  State& s = *state_;
  if (s.multi != nullptr && s.easy != nullptr) curl_multi_remove_handle(s.multi, s.easy);
  if (s.easy != nullptr) curl_easy_cleanup(s.easy);
  if (s.multi != nullptr) curl_multi_cleanup(s.multi);
}

bool HttpGet::Step(std::chrono::milliseconds slice) {
  State& s = *state_;
  if (s.done) return true;
  const SteadyClock::time_point now0 = SteadyClock::now();
  // The silence clock starts with the first Step, so time spent between construction and that call
  // is not held against the server.
  if (!s.started) {
    s.started = true;
    s.last_activity = now0;
  }
  const SteadyClock::time_point deadline = now0 + slice;
  const auto timeout =
      std::chrono::milliseconds(s.request.timeout_ms > 0 ? s.request.timeout_ms : 5000);
  for (;;) {
    // Looked at between the turns of the transfer, none of which waits
    // longer than 100 ms.
    if (ProgramEnding()) {
      s.FinishStopped();
      return true;
    }
    int running = 0;
    curl_multi_perform(s.multi, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(s.multi, &left)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == s.easy) {
        s.Finish(message->data.result);
        return true;
      }
    }
    const SteadyClock::time_point now = SteadyClock::now();
    if (s.received != s.received_at_last_activity) {
      s.received_at_last_activity = s.received;
      s.last_activity = now;
    }
    // The connect time-out is libcurl's; this one covers a server that
    // accepted the connection and then went quiet.
    if (now - s.last_activity >= timeout + std::chrono::milliseconds(250)) {
      s.FinishTimedOut();
      return true;
    }
    // Tested after a turn of the transfer, so even a slice of zero moves it on.
    if (now >= deadline) return false;
    const auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    // Less than a millisecond left rounds down to 0 and is raised to 1, so the loop does not spin;
    // 250 left waits 100 at most, then looks for the program's end again.
    curl_multi_poll(s.multi, nullptr, 0, static_cast<int>(std::clamp<long long>(remaining, 1, 100)),
                    nullptr);
  }
}

bool HttpGet::Done() const { return state_->done; }
std::int64_t HttpGet::received() const { return state_->received; }
const GetResult& HttpGet::result() const { return state_->result; }

}  // namespace kelvane
