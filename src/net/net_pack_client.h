// The other HTTP client: the one the auto-registration dialog uses. Each
// request is a fresh client; a failure is raised, not reported.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "common/ui.h"
#include "net/form_encoding.h"

namespace kelvane {

// The request did not reach the server or its reply could not be read.
// what() is the transport's own text.
class TransportError : public std::runtime_error {
 public:
  TransportError(int code, const std::string& message, std::string told = {})
      : std::runtime_error(message), code_(code), told_(std::move(told)) {}
  int code() const { return code_; }
  // What the operator is to be told, as the form-post client tells it; empty
  // for a failure while the reply was read, which the caller judges.
  const std::string& told() const { return told_; }

 private:
  int code_;
  std::string told_;
};

// The request was stopped where it was because the program is ending: not a
// failure, and nothing to tell.
class TransferStopped : public TransportError {
 public:
  TransferStopped(int code, const std::string& message) : TransportError(code, message) {}
};

inline constexpr const char* kNetPackUserAgent =
    "Mozilla/5.0 (MSIE 6.0; Windows NT 5.1; WOW64; rv:12.0) Gecko/20100101 Firefox/12.0";

class NetPackClient {
 public:
  // `ui` runs the transfer (RunBlocking); may be null.
  explicit NetPackClient(Ui* ui = nullptr) : ui_(ui) {}

  // Extra trusted certificate authorities (PEM); empty: the system's only.
  std::string CaFile;

  // POSTs the fields (percent-encoded, blanks as "%20") to the URL
  // ("http://host:port/path") and returns the reply body, whatever the status.
  // Follows no redirects, keeps no cookies. Throws TransportError, or
  // TransferStopped once the program is ending.
  std::string Post(const std::string& url, const FormFields& fields, int read_timeout_ms);

 private:
  Ui* ui_;
};

}  // namespace kelvane
