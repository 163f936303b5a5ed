/*
 * Holds a bound, non-listening Winsock TCP socket on loopback, the constructor's WSAStartup being
 * matched by one WSACleanup, on failure or in the destructor.
 */
#include <winsock2.h>

#include <stdexcept>

#include "support/loopback_port.h"

namespace kelvane::test {

RefusingLoopbackPort::RefusingLoopbackPort() {
  WSADATA data;
  ::WSAStartup(MAKEWORD(2, 2), &data);
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  int length = sizeof address;
  if (s == INVALID_SOCKET ||
      ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // A constructor that throws gets no destructor call, so the socket and the Winsock reference
    // are given back here.
    if (s != INVALID_SOCKET) ::closesocket(s);
    ::WSACleanup();
    throw std::runtime_error("no loopback port could be bound");
  }
  socket_ = static_cast<std::intptr_t>(s);
  port_ = ntohs(address.sin_port);
}

RefusingLoopbackPort::~RefusingLoopbackPort() {
  ::closesocket(static_cast<SOCKET>(socket_));
  ::WSACleanup();
}

}  // namespace kelvane::test
