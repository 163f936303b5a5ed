// Small HTTP peers on 127.0.0.1 for the transport tests, each bounded in
// time: a proxy that refuses CONNECT, a proxy that tunnels CONNECT, a server
// that answers before it has read the request and then drops it, a server
// that never answers, and a server that answers every request with a set
// body. Nothing leaves the loopback interface: the tunnelling proxy connects
// to a port on 127.0.0.1, whatever host its CONNECT names.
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
    kRefuseConnect,  // answers every request (CONNECT included) with 403 and closes
    kTunnel,         // answers CONNECT with 200 and relays to 127.0.0.1:<tunnel_port>
    kAnswerEarly,    // sends `head` after the request's header, waits, closes unread
    kNeverAnswer,    // reads the request's header and waits until the peer stops
    kReply,          // reads the whole request and answers 200 with `body`
  };

  struct Request {
    std::string line;  // "POST /path HTTP/1.1"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // kReply only
    // The value of a header (names match without regard to case), or "".
    std::string Header(const std::string& name) const;
  };

  // `text`: the head to send early (kAnswerEarly) or the reply body (kReply).
  explicit LoopbackPeer(Mode mode, std::string text = {}, int tunnel_port = 0);
  ~LoopbackPeer();
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  int port() const { return port_; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // "127.0.0.1:<port>", a host with its port.
  std::string HostPort() const { return "127.0.0.1:" + std::to_string(port_); }

  std::vector<Request> Requests() const;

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
