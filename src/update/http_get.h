// A plain HTTP GET over libcurl that runs in slices: each call to Step moves
// the transfer on for a short while and returns, so that the caller can report
// progress on its own thread between slices while the transfer itself runs
// wherever Ui::RunBlocking puts it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kelvane {

struct GetRequest {
  std::string url;
  std::string user_agent;
  std::string ca_file;  // extra trusted authorities for https; empty: the system's only
  // The connect time-out, and the longest wait for the next bytes of the reply.
  long timeout_ms = 5000;
  // A reply body longer than this fails the transfer (a server must not fill
  // the disk or the memory with more than was announced).
  std::int64_t max_bytes = -1;  // below 0: no limit
  // Receives the body of a 200 reply piece by piece; false stops the transfer.
  std::function<bool(const char* data, std::size_t size)> on_data;
};

struct GetResult {
  bool ok = false;        // a 200 reply read to its end
  bool answered = false;  // the final response's status line came (not a proxy's)
  long status = 0;        // HTTP status, 0 without an answer
  int code = 0;           // CURLcode
  bool too_large = false;
  bool sink_failed = false;  // on_data refused a piece
  bool stopped = false;      // given up because the program is ending
  std::string message;       // the transport's text for a failure
};

class HttpGet {
 public:
  explicit HttpGet(GetRequest request);
  ~HttpGet();
  HttpGet(const HttpGet&) = delete;
  HttpGet& operator=(const HttpGet&) = delete;

  // Runs the transfer for at most `slice`. True once it has ended; result()
  // then tells how. Once the program is ending it ends at once, stopped.
  bool Step(std::chrono::milliseconds slice);
  bool Done() const;
  // Body bytes received so far.
  std::int64_t received() const;
  const GetResult& result() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kelvane
