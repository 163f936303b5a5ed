/*
 * Takes the host out of a URL and tests it against the entries of a bypass list. Host and entry
 * are both put in lower case first, so WildcardMatch can compare byte by byte. BypassesProxy wants
 * a bare host as UrlHost returns it: a port or square brackets left on it would be compared as
 * part of the name.
 */
#include "platform/proxy_bypass.h"

#include <cctype>

namespace kelvane {

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool IsLoopback(std::string_view host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// "*" matches any run of characters, itself included none.
bool WildcardMatch(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  // Only the last star is remembered: on a mismatch it takes in one more character and matching
  // resumes after it. "*ab" against "aab" matches the first 'a', fails on 'b', goes back with
  // resume at 1 and then matches "ab" to the end.
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// An entry may name a scheme ("https://*.corp") or a port ("intranet:8080");
// the host part is what is compared.
std::string_view EntryHost(std::string_view entry) {
  if (const auto scheme = entry.find("://"); scheme != std::string_view::npos) {
    entry.remove_prefix(scheme + 3);
  }
  if (!entry.empty() && entry.front() == '[') {
    const auto close = entry.find(']');
    return close == std::string_view::npos ? entry.substr(1) : entry.substr(1, close - 1);
  }
  // One colon is a port; more are an IPv6 address.
  const auto colon = entry.find(':');
  if (colon != std::string_view::npos && entry.find(':', colon + 1) == std::string_view::npos) {
    entry = entry.substr(0, colon);
  }
  return entry;
}

}  // namespace

std::string UrlHost(std::string_view url) {
  if (const auto scheme = url.find("://"); scheme != std::string_view::npos) {
    url.remove_prefix(scheme + 3);
  }
  url = url.substr(0, url.find_first_of("/?#"));
  if (const auto at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
  if (!url.empty() && url.front() == '[') {
    return Lower(url.substr(
        1, url.find(']') == std::string_view::npos ? url.size() - 1 : url.find(']') - 1));
  }
  return Lower(url.substr(0, url.find(':')));
}

bool BypassesProxy(std::string_view host, std::string_view bypass) {
  const std::string name = Lower(host);
  if (IsLoopback(name)) return true;
  std::size_t start = 0;
  while (start < bypass.size()) {
    std::size_t end = bypass.find_first_of("; \t", start);
    if (end == std::string_view::npos) end = bypass.size();
    const std::string entry = Lower(bypass.substr(start, end - start));
    start = end + 1;
    if (entry.empty()) continue;
    if (entry == "<local>") {
      // An IPv6 address has no dot either; the colon test keeps it from passing for a local name.
      if (!name.empty() && name.find('.') == std::string::npos &&
          name.find(':') == std::string::npos) {
        return true;
      }
      continue;
    }
    if (WildcardMatch(EntryHost(entry), name)) return true;
  }
  return false;
}

}  // namespace kelvane
