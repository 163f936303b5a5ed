// A loopback port that refuses every connection: bound and never listening,
// and held for the object's life, so that no other program (another test
// run beside this one) can take the port between its choice and the test's
// connection.
#pragma once

#include <cstdint>
#include <string>

namespace kelvane::test {

class RefusingLoopbackPort {
 public:
  RefusingLoopbackPort();
  ~RefusingLoopbackPort();
  RefusingLoopbackPort(const RefusingLoopbackPort&) = delete;
  RefusingLoopbackPort& operator=(const RefusingLoopbackPort&) = delete;

  int port() const { return port_; }
  // "scheme://127.0.0.1:port"
  std::string Url(const char* scheme) const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
  }

 private:
  std::intptr_t socket_ = -1;
  int port_ = 0;
};

}  // namespace kelvane::test
