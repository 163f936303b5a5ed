// One HTTP POST over libcurl, shared by both clients. Runs on the calling
// thread; the clients decide which thread that is.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kelvane {

struct TransferRequest {
  std::string url;
  std::string body;
  std::vector<std::string> headers;  // the request's own header lines
  std::string user_agent;
  std::string referer;  // empty sends none
  std::string ca_file;  // extra trusted authorities; empty: the system's only
  long connect_timeout_ms = 0;
  long stall_timeout_ms = 0;  // the longest wait for the next bytes, either way
  // Called once the connection stands, just before the request goes out.
  std::function<void()> before_send;
  // Called once before the first piece of the body when the reply says how
  // long its body is (Content-Length), so the reader can make room once.
  std::function<void(std::uint64_t size)> on_length;
  // Called as the request's body goes out: the bytes sent so far and the
  // body's size. On the thread of the transfer.
  std::function<void(std::uint64_t sent, std::uint64_t size)> on_upload;
  // Called for every piece of the reply body (at most kReadBlock bytes).
  std::function<void(const char* data, std::size_t size)> on_read;
  // Set from another thread to stop the transfer where it is (the operator
  // pressed 취소); libcurl looks at it at least once a second, and at every
  // piece moved. May be null. The end of the program (program_end.h) stops
  // every transfer the same way, and starts none.
  const std::atomic<bool>* cancel = nullptr;
  // A second such flag, set for the caller's own reason (a fetch whose copy
  // of the PC's data could not be made needs no reply). May be null.
  const std::atomic<bool>* stop = nullptr;
};

struct TransferResult {
  bool ok = false;
  // True once the server began its answer to the whole request: the request
  // went out whole and the status line of the final response came (not a
  // proxy's answer to CONNECT, not an interim 1xx). A failure after that is
  // a failure to read the reply; any other failure is one to connect, to
  // open or to send, which the caller reports.
  bool answered = false;
  int code = 0;         // CURLcode
  std::string message;  // the transport's own text for the failure
  long status = 0;      // HTTP status of the reply
  // The status of a proxy's answer to CONNECT (200: the tunnel stood), or of
  // a proxy's own answer in place of the server's to a plain http:// request
  // (see ProxyOwnStatus). 0: neither.
  long proxy_status = 0;
  // Stopped because `cancel` or `stop` was set or the program is ending: not
  // a failure to tell.
  bool cancelled = false;
  // The server answered (`status`) before the request's body had gone out
  // whole: libcurl stops sending then and may well end without an error.
  bool body_cut_short = false;
  // The connection that could not be made was the one to the proxy.
  bool proxy_unreachable = false;
};

inline constexpr std::size_t kReadBlock = 4096;

// The status code of an HTTP status line ("HTTP/1.1 413 Payload Too Large"),
// or 0 when the header line is none.
long StatusLineCode(const char* line, std::size_t size);

// A generous cap where a caller asked for no time-out, so nothing waits forever.
inline constexpr long kDefaultConnectTimeoutMs = 60'000;
inline constexpr long kDefaultStallTimeoutMs = 300'000;

TransferResult RunTransfer(const TransferRequest& request);

}  // namespace kelvane
