// What the operator reads when a request could not reach the server. The
// platform's own messages are in English; the operator reads Korean, as the
// system's messages on a Korean PC would be. The transport's text follows for
// whoever helps the shop.
#pragma once

#include <string>

namespace kelvane {

// `curl_code` is the libcurl result of the failed transfer, `detail` the
// transport's own text for it, `proxy_status` the status of a proxy's answer
// to CONNECT (0 without a proxy tunnel): a proxy that refused the tunnel is
// named as the cause.
std::string TransportErrorText(int curl_code, const std::string& detail, long proxy_status = 0);

}  // namespace kelvane
