// Small HTTP peers on 127.0.0.1 for the transport tests, each bounded in
// time: a proxy that refuses CONNECT, a proxy that tunnels CONNECT and relays
// plain requests, a server that answers before it has read the request (and
// then drops it, or reads and drops the rest), a server that never answers, a
// server that speaks before it is spoken to, and a server or proxy that
// answers every request with a set body or a set response. Nothing leaves the
// loopback interface: the relaying proxy connects to a port on 127.0.0.1,
// whatever host the request names.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kelvane::test {

class ScopedEnv;

class LoopbackPeer {
 public:
  enum class Mode {
    kRefuseConnect,         // answers every request (CONNECT included) with 403 and closes
    kTunnel,                // answers CONNECT with 200 and relays to 127.0.0.1:<tunnel_port>
                            // (0: the port the request names); a plain request
                            // ("POST http://host/path") is relayed there too
    kAnswerEarly,           // sends `head` after the request's header, waits, closes unread
    kAnswerEarlyThenDrain,  // sends `text` after the request's header, then reads
                            // and drops whatever comes until the client closes
    kNeverAnswer,           // reads the request's header and waits until the peer stops
    kReply,                 // reads the whole request and answers 200 with `body`
    kRespond,               // reads the whole request and sends `text` as the response
    kSpeakFirst,            // sends `text` as soon as a connection comes, waits, closes
  };

  struct Request {
    std::string line;  // "POST /path HTTP/1.1"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // kReply only
    // The value of a header (names match without regard to case), or "".
    std::string Header(const std::string& name) const;
  };

  // `text`: the head to send early (kAnswerEarly), the reply body (kReply) or
  // the bytes to send (kAnswerEarlyThenDrain, kRespond, kSpeakFirst).
  explicit LoopbackPeer(Mode mode, std::string text = {}, int tunnel_port = 0);
  ~LoopbackPeer();
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  int port() const { return port_; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // "127.0.0.1:<port>", a host with its port.
  std::string HostPort() const { return "127.0.0.1:" + std::to_string(port_); }

  std::vector<Request> Requests() const;

  // "HTTP/1.1 <status line>" with a small HTML body, closing the connection;
  // `extra_headers` are whole lines ending in "\r\n".
  static std::string Response(const std::string& status_line,
                              const std::string& extra_headers = {});

  // How long kAnswerEarly waits between its answer and the close.
  static constexpr std::chrono::milliseconds kEarlyCloseDelay{300};
  // No connection is served for longer than this.
  static constexpr std::chrono::seconds kConnectionLimit{30};

 private:
  void Accept();
  void Serve(std::intptr_t socket);
  bool Stopping() const { return stopping_.load(); }

  Mode mode_;
  std::string text_;
  int tunnel_port_;
  // The port of the server a proxy request names; 0 when it names none.
  static int NamedPort(const std::string& line);
  std::intptr_t listener_ = -1;  // a socket on either system
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

// The system's proxy configuration pointed at a proxy on loopback for the
// life of the object: http_proxy and https_proxy set, no_proxy cleared (the
// clients still never use a proxy for localhost and 127.0.0.1, so a test
// reaches a proxied server as 127.0.0.2). Restores what was there.
class ProxyEnvironment {
 public:
  explicit ProxyEnvironment(const std::string& proxy_url);
  ~ProxyEnvironment();
  ProxyEnvironment(const ProxyEnvironment&) = delete;
  ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

 private:
  std::vector<std::unique_ptr<ScopedEnv>> settings_;
};

}  // namespace kelvane::test
