// The exceptions of a proxy setting, as Windows' Internet Options mean them:
// "<local>;*.example.com;192.168.*" — entries separated by ";" (or blanks),
// "*" standing for any run of characters, "<local>" for every name without a
// dot, letters compared without case. libcurl's own list knows neither the
// wildcards nor "<local>", so the program decides for each request.
#pragma once

#include <string>
#include <string_view>

namespace kelvane {

// The host of a URL ("https://Shop.Example:443/x" gives "shop.example",
// "http://[::1]:80/" gives "::1"), in lower case.
std::string UrlHost(std::string_view url);

// Whether a request to `host` goes direct past the proxy: loopback always,
// else when an entry of `bypass` matches it.
bool BypassesProxy(std::string_view host, std::string_view bypass);

}  // namespace kelvane
