// Telling a proxy's doing from the server's. Through a proxy, a plain
// http:// request goes to the proxy whole ("POST http://host/path") and the
// proxy may answer it itself; an https:// one goes through a CONNECT tunnel,
// whose refusal libcurl reports apart. And a connection that could not be
// made may have been the one to the proxy.
#pragma once

#include <string>

namespace kelvane {

// What the transfer saw of the final response.
struct ResponseMarks {
  long status = 0;
  // The request went to a proxy in full form, to be passed on.
  bool through_proxy = false;
  // The response asks for the proxy's credentials (Proxy-Authenticate).
  bool proxy_authenticate = false;
};

// The status when the response is the proxy's own answer in place of the
// server's, else 0:
// - 407 with Proxy-Authenticate is a proxy's demand for credentials, also
//   from a proxy that stands in the way unannounced; through a proxy, a 407
//   is its own whatever it carries.
// - 502 and 504 through a proxy: the proxy got no usable answer from the
//   server. A gateway error relayed from behind the head office's own front
//   carries no mark that tells it apart, and it too means that the head
//   office's program gave no answer, so it is told the same way.
// Without a proxy every status is the server's, for the caller to read.
long ProxyOwnStatus(const ResponseMarks& marks);

// Whether a failed connection was the one to a proxy rather than to the
// server of `url`. libcurl names the host and port it could not connect to
// ("Failed to connect to HOST port PORT after ..."): the proxy's when the
// request goes through one. `error_text` is libcurl's error buffer.
bool FailedToConnectToProxy(const std::string& url, const std::string& error_text);

}  // namespace kelvane
