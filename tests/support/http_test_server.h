// A tiny HTTP and HTTPS server on 127.0.0.1 for the transport tests of the two
// HTTP clients, and a test certificate authority made at test time.
//
// Routes (POST):
//   /echo       replies with the raw request body
//   /reply      replies with the body set by SetReply
//   /big        replies with 10,000 bytes
//   /never      never answers (until the server stops)
//   /truncated  announces 10,000 bytes, sends 3,000 and drops the connection
//   /redirect   302 to /echo
//   anything else: 404 with a small HTML page
#pragma once

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kelvane::test {

struct RecordedRequest {
  std::string method;
  std::string path;
  std::string body;
  // The request's header lines as received (names as the client wrote them,
  // in the server's order), without the server's own pseudo-headers.
  std::vector<std::pair<std::string, std::string>> headers;

  // The value of a header (names match without regard to case), or "".
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

// A certificate authority and the certificates it signs, as PEM files.
struct TestCertificates {
  std::filesystem::path ca_cert;      // the authority the client may trust
  std::filesystem::path server_cert;  // signed by it, for 127.0.0.1 and localhost
  std::filesystem::path server_key;
  std::filesystem::path wrong_host_cert;  // signed by it, for another host name only
  std::filesystem::path wrong_host_key;
  std::filesystem::path stranger_cert;  // for 127.0.0.1, signed by an authority nobody trusts
  std::filesystem::path stranger_key;

  // Makes every file in the folder.
  static TestCertificates Make(const std::filesystem::path& folder);
};

inline constexpr std::size_t kBigReplySize = 10000;
inline constexpr const char* kNotFoundPage =
    "<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1></body></html>";

class HttpTestServer {
 public:
  // A plain HTTP server on a free loopback port.
  HttpTestServer();
  // An HTTPS server with the given certificate and key.
  HttpTestServer(const std::filesystem::path& cert, const std::filesystem::path& key);
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" or "https://…"
  std::string BaseUrl() const;

  void SetReply(std::string body);
  RecordedRequest LastRequest() const;
  int RequestCount() const;

 private:
  struct Impl;
  void Start();
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
  bool tls_ = false;
};

}  // namespace kelvane::test
