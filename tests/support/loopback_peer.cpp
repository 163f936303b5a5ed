#include "support/loopback_peer.h"

#if defined(_WIN32)
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "support/scoped_env.h"

namespace kelvane::test {

namespace {

using Clock = std::chrono::steady_clock;

// The few socket calls the peers need, the same on both systems.
#if defined(_WIN32)
using Socket = SOCKET;
// SOCKET is unsigned, so failures are found by comparing with this and not by testing for a
// negative value.
const Socket kNoSocket = INVALID_SOCKET;
using AddressLength = int;
constexpr int kSendFlags = 0;
void CloseSocket(Socket socket) { ::closesocket(socket); }
int Poll(pollfd* sockets, unsigned count, int ms) { return ::WSAPoll(sockets, count, ms); }
struct SocketsStarted {
  SocketsStarted() {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
  }
  ~SocketsStarted() { ::WSACleanup(); }
};
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
using AddressLength = socklen_t;
// Without it, sending to a client that has hung up would raise SIGPIPE, which by default ends the
// test process.
constexpr int kSendFlags = MSG_NOSIGNAL;
void CloseSocket(Socket socket) { ::close(socket); }
int Poll(pollfd* sockets, unsigned count, int ms) { return ::poll(sockets, count, ms); }
struct SocketsStarted {};
#endif

Socket AsSocket(std::intptr_t handle) { return static_cast<Socket>(handle); }

Socket NewSocket() {
#if defined(_WIN32)
  // Winsock has to be started before the first socket; a static local does it once, also when
  // several threads arrive together.
  static SocketsStarted started;
  return ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
#else
  return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
#endif
}

// send may take just part of the bytes, so it is repeated from where it stopped. An empty string
// counts as sent.
bool SendAll(Socket fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const auto n =
        ::send(fd, bytes.data() + sent, static_cast<int>(bytes.size() - sent), kSendFlags);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

int Receive(Socket fd, char* buffer, std::size_t size) {
  return static_cast<int>(::recv(fd, buffer, static_cast<int>(size), 0));
}

Socket ConnectLoopback(int port) {
  const Socket fd = NewSocket();
  if (fd == kNoSocket) return kNoSocket;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    CloseSocket(fd);
    return kNoSocket;
  }
  return fd;
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::string LoopbackPeer::Request::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (SameNameIgnoringCase(key, name)) return value;
  }
  return "";
}

LoopbackPeer::LoopbackPeer(Mode mode, std::string text, int tunnel_port)
    : mode_(mode), text_(std::move(text)), tunnel_port_(tunnel_port) {
  const Socket listener = NewSocket();
  listener_ = static_cast<std::intptr_t>(listener);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  AddressLength length = sizeof address;
  if (listener == kNoSocket ||
      ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener, 16) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener != kNoSocket) CloseSocket(listener);
    throw std::runtime_error("loopback peer: cannot listen on 127.0.0.1");
  }
  // The address asked for port 0, so the system chose a free one, and getsockname has read it
  // back.
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { Accept(); });
}

// The acceptor is joined before the connections, since it adds to connections_, and the listener
// is closed last, since Accept polls it until it ends.
LoopbackPeer::~LoopbackPeer() {
  stopping_ = true;
  if (acceptor_.joinable()) acceptor_.join();
  for (std::thread& connection : connections_) {
    if (connection.joinable()) connection.join();
  }
  CloseSocket(AsSocket(listener_));
}

std::vector<LoopbackPeer::Request> LoopbackPeer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void LoopbackPeer::Accept() {
  while (!Stopping()) {
    pollfd wait{AsSocket(listener_), POLLIN, 0};
    if (Poll(&wait, 1, 50) <= 0) continue;
    const Socket fd = ::accept(AsSocket(listener_), nullptr, nullptr);
    if (fd == kNoSocket) continue;
    connections_.emplace_back([this, fd] {
      Serve(static_cast<std::intptr_t>(fd));
      CloseSocket(fd);
    });
  }
}

void LoopbackPeer::Serve(std::intptr_t handle) {
  const Socket fd = AsSocket(handle);
  const Clock::time_point deadline = Clock::now() + kConnectionLimit;
  // Waits for `fd` to be readable; false when the peer stops or time is up.
  auto readable = [&](Socket socket) {
    while (!Stopping() && Clock::now() < deadline) {
      pollfd wait{socket, POLLIN, 0};
      if (Poll(&wait, 1, 50) > 0) return true;
    }
    return false;
  };
  // Waits for `time` unless the peer stops first.
  auto linger = [&](std::chrono::milliseconds time) {
    const Clock::time_point until = Clock::now() + time;
    while (!Stopping() && Clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  char buffer[16384];
  if (mode_ == Mode::kSpeakFirst) {
    SendAll(fd, text_);
    linger(kEarlyCloseDelay);
    return;
  }
  std::string received;
  std::size_t head_end = std::string::npos;
  // The blank line may be split between two reads, so the whole buffer is searched again each
  // time.
  while ((head_end = received.find("\r\n\r\n")) == std::string::npos) {
    if (!readable(fd)) return;
    const int n = Receive(fd, buffer, sizeof buffer);
    if (n <= 0) return;
    received.append(buffer, static_cast<std::size_t>(n));
  }
  Request request;
  const std::string head = received.substr(0, head_end);
  std::size_t line_end = head.find("\r\n");
  request.line = head.substr(0, line_end);
  while (line_end != std::string::npos) {
    const std::size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    const std::string line =
        head.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::size_t value = line.find_first_not_of(' ', colon + 1);
    request.headers.emplace_back(line.substr(0, colon),
                                 value == std::string::npos ? "" : line.substr(value));
  }
  // Whatever came after the blank line in the same reads: the start of the body, or of the
  // tunnel's data.
  std::string rest = received.substr(head_end + 4);
  if (mode_ == Mode::kReply || mode_ == Mode::kRespond) {
    // The other modes record the request with an empty body. Without a Content-Length the body
    // counts as empty here too.
    const std::string length_text = request.Header("Content-Length");
    const std::size_t length = length_text.empty() ? 0 : std::stoul(length_text);
    while (rest.size() < length) {
      if (!readable(fd)) return;
      const int n = Receive(fd, buffer, sizeof buffer);
      if (n <= 0) return;
      rest.append(buffer, static_cast<std::size_t>(n));
    }
    request.body = rest.substr(0, length);
  }
  {
    // Recorded before the answer goes out, so a test that has its answer finds the request in
    // Requests().
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }

  switch (mode_) {
    case Mode::kRefuseConnect:
      SendAll(fd, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    case Mode::kReply:
      SendAll(fd,
              "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\n"
              "Content-Length: " +
                  std::to_string(text_.size()) + "\r\nConnection: close\r\n\r\n" + text_);
      return;
    case Mode::kRespond:
      // Here text_ is the whole response, status line included; for kReply it is just the body.
      SendAll(fd, text_);
      return;
    case Mode::kAnswerEarly:
      SendAll(fd, text_);
      // Closing with unread input makes the system send a reset, which can discard an answer the
      // client has not read yet; the pause gives it time.
      linger(kEarlyCloseDelay);
      // Closed with the request's body unread: the client's upload is reset.
      return;
    case Mode::kAnswerEarlyThenDrain:
      SendAll(fd, text_);
      // Read to the client's close, so that no reset takes the answer away.
      while (readable(fd) && Receive(fd, buffer, sizeof buffer) > 0) {
      }
      return;
    case Mode::kSpeakFirst:  // done before any request was read
      return;
    case Mode::kNeverAnswer:
      while (!Stopping() && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      return;
    case Mode::kTunnel:
      break;
  }

  // kTunnel: whatever host the request names, the relay ends on loopback.
  const bool tunnel = request.line.rfind("CONNECT ", 0) == 0;
  // A plain request names its server in full: "POST http://host:port/path HTTP/1.1".
  const std::size_t target = request.line.find(" http://");
  const std::size_t path = target == std::string::npos
                               ? std::string::npos
                               : request.line.find('/', target + std::strlen(" http://"));
  if (!tunnel && path == std::string::npos) {
    SendAll(fd, "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n");
    return;
  }
  // A tunnel_port_ other than 0 overrides the port the request names. When NamedPort gives 0,
  // connecting fails and the client gets the 502.
  const Socket upstream =
      ConnectLoopback(tunnel_port_ != 0 ? tunnel_port_ : NamedPort(request.line));
  if (upstream == kNoSocket) {
    SendAll(fd, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
    return;
  }
  // The server is sent the path alone, so the line above becomes "POST /x HTTP/1.1". The rest of
  // the head follows unchanged, starting with its line break, and the blank line that was cut off
  // earlier is put back.
  const bool started =
      tunnel ? SendAll(fd, "HTTP/1.1 200 Connection established\r\n\r\n")
             : SendAll(upstream, request.line.substr(0, target + 1) + request.line.substr(path) +
                                     head.substr(request.line.size()) + "\r\n\r\n");
  if (!started || (!rest.empty() && !SendAll(upstream, rest))) {
    CloseSocket(upstream);
    return;
  }
  while (!Stopping() && Clock::now() < deadline) {
    pollfd both[2] = {{fd, POLLIN, 0}, {upstream, POLLIN, 0}};
    if (Poll(both, 2, 50) <= 0) continue;
    bool closed = false;
    for (int i = 0; i < 2 && !closed; ++i) {
      if ((both[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const int n = Receive(both[i].fd, buffer, sizeof buffer);
      // 1 - i is the other end. When either end closes, the relay stops in both directions.
      closed = n <= 0 || !SendAll(both[1 - i].fd, std::string(buffer, static_cast<std::size_t>(n)));
    }
    if (closed) break;
  }
  CloseSocket(upstream);
}

int LoopbackPeer::NamedPort(const std::string& line) {
  // "CONNECT host:port HTTP/1.1" or "POST http://host[:port]/path HTTP/1.1".
  std::size_t start = line.find(' ');
  if (start == std::string::npos) return 0;
  ++start;
  const bool plain = line.compare(start, 7, "http://") == 0;
  if (plain) start += 7;
  const std::size_t end = line.find_first_of(plain ? "/ " : " ", start);
  const std::string authority = line.substr(start, end - start);
  const std::size_t colon = authority.rfind(':');
  if (colon == std::string::npos) return plain ? 80 : 0;
  try {
    return std::stoi(authority.substr(colon + 1));
  } catch (const std::exception&) {
    return 0;
  }
}

// `extra_headers` is inserted as it stands, so each of its lines must end in a carriage return and
// line feed. For "404 Not Found" the body is 16 + 13 + 19 = 48 bytes, and that is the
// Content-Length.
std::string LoopbackPeer::Response(const std::string& status_line,
                                   const std::string& extra_headers) {
  const std::string body = "<html><body><h1>" + status_line + "</h1></body></html>";
  return "HTTP/1.1 " + status_line + "\r\n" + extra_headers +
         "Content-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

ProxyEnvironment::ProxyEnvironment(const std::string& proxy_url) {
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                           "no_proxy", "NO_PROXY"}) {
    settings_.push_back(std::make_unique<ScopedEnv>(name, nullptr));
  }
  // http_proxy and https_proxy each get a second entry here, on top of the one from the loop, so
  // the entries must be undone in reverse.
  settings_.push_back(std::make_unique<ScopedEnv>("http_proxy", proxy_url.c_str()));
  settings_.push_back(std::make_unique<ScopedEnv>("https_proxy", proxy_url.c_str()));
}

ProxyEnvironment::~ProxyEnvironment() {
  // The last setting first, so each name gets back what it had.
  while (!settings_.empty()) settings_.pop_back();
}

}  // namespace kelvane::test
