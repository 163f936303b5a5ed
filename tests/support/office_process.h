// Runs the built kelvane-office for a test: free loopback ports, a fresh database,
// certificate folder and update folder in a temporary folder, stopped and removed at the
// end. Also a small libcurl client for tests that talk to the server directly.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace kelvane::test {

struct HttpReply;

// The paths of the request envelope's commands.
namespace office_path {
inline constexpr char kLoad[] = "/appdata/kelvane/kelvaneload.asp";
inline constexpr char kEdit[] = "/appdata/kelvane/kelvaneedit.asp";
inline constexpr char kEdit2[] = "/appdata/kelvane/kelvaneedit2.asp";
inline constexpr char kAddAddr[] = "/appdata/_public/addaddrload.asp";
inline constexpr char kAdmin[] = "/app.toran.delivery/app.address.load.php";
inline constexpr char kAddressDb[] = "/app.toran.kr/app.load.php";
inline constexpr char kUpdate[] = "/smartupdate/kelvane/";
}  // namespace office_path

enum class OfficeListener { kHeadOffice, kAdmin, kHttp };

using FormFields = std::vector<std::pair<std::string, std::string>>;

class OfficeProcess {
 public:
  static constexpr const char* kDemoId = "demo";
  static constexpr const char* kDemoPassword = "demo";
  static constexpr const char* kAdminId = "admin";

  // Starts the server and waits until it listens; `extra_args` are added to the command
  // line, e.g. {"--fault", "notjson:zoneaddresslist"}. Throws std::runtime_error with the
  // server's log when it does not come up.
  explicit OfficeProcess(std::vector<std::string> extra_args = {});
  ~OfficeProcess();
  OfficeProcess(const OfficeProcess&) = delete;
  OfficeProcess& operator=(const OfficeProcess&) = delete;

  // Stops the server (SIGTERM, then SIGKILL after a grace time).
  void Stop();
  // Stops it and starts it again on the same database, CA and update folder, with
  // `extra_args` instead of the earlier ones. The ports may change.
  void Restart(std::vector<std::string> extra_args = {});
  bool running() const { return running_; }

  int http_port() const { return http_port_; }
  int https_port() const { return https_port_; }
  int admin_port() const { return admin_port_; }
  std::string http_url() const;   // "http://127.0.0.1:<http port>"
  std::string https_url() const;  // "https://127.0.0.1:<https port>"
  std::string admin_url() const;  // "https://127.0.0.1:<admin port>"
  std::string db_server() const;  // "127.0.0.1:<http port>", as the sign-in hands it out

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path ca_path() const { return cert_dir() / "ca.pem"; }
  std::filesystem::path cert_dir() const { return folder() / "certs"; }
  std::filesystem::path db_path() const { return folder() / "office.db"; }
  std::filesystem::path update_dir() const { return folder() / "update"; }
  std::filesystem::path log_path() const { return folder() / "office.log"; }
  // Everything the server has written to standard error so far.
  std::string log() const;

  // Posts `fields`, percent-encoded, to `path` on one of the listeners; HTTPS is checked
  // against the server's CA.
  HttpReply Post(OfficeListener listener, const std::string& path, const FormFields& fields,
                 long timeout_ms = 10000) const;

  // The key2 the server expects today with `offset`.
  static std::string Key2(long long offset = 0);
  // Today's local date as "YYYY-MM-DD", the server's `serverdate`.
  static std::string Today();

 private:
  void Start();

  // The server's folder: a temporary folder of the test's own on Linux; on
  // Windows one the supervisor made on the Linux side (office_process_windows.cpp).
  std::unique_ptr<TempDir> own_folder_;
  std::filesystem::path folder_;
  std::vector<std::string> extra_args_;
  long long pid_ = -1;  // the child's pid; on Windows the supervisor's number for it
  int stdout_fd_ = -1;
  bool running_ = false;
  int http_port_ = 0;
  int https_port_ = 0;
  int admin_port_ = 0;
};

struct HttpRequest {
  std::string method = "POST";
  std::string url;
  std::string body;
  std::filesystem::path ca;  // trusted CA for https URLs
  long timeout_ms = 10000;
  // "host:port:127.0.0.1" to reach a host name that only the test knows.
  std::string resolve;
  // Send the path as written ("../" included) instead of normalising it.
  bool path_as_is = false;
};

struct HttpReply {
  long status = 0;
  std::string body;
  std::string error;  // libcurl's message when the exchange failed, else empty
  bool ok() const { return error.empty(); }
};

HttpReply Send(const HttpRequest& request);
HttpReply PostForm(const std::string& url, const std::string& body,
                   const std::filesystem::path& ca = {}, long timeout_ms = 10000);
// application/x-www-form-urlencoded: blank -> "+", letters, digits and "*-._" as they
// are, every other byte as %XX.
std::string FormEncode(const FormFields& fields);

}  // namespace kelvane::test
