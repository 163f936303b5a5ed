// How a transfer reaches its server on this system: through the system's
// proxy setting (loopback never through a proxy), with certificates always
// checked (chain, dates, host name) against the system's authorities and the
// extra ones in `ca_file`.
#pragma once

#include <curl/curl.h>

#include <string>

namespace kelvane {

void SetUpConnection(CURL* handle, const std::string& url, const std::string& ca_file);

}  // namespace kelvane
