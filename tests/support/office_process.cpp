/*
 * Gives tests the platform-neutral side of the office server: its URLs, its log, date values and
 * an HTTP client. Post picks a listener's base URL, encodes the fields and goes through PostForm
 * to Send, where one libcurl handle serves one request. Failed exchanges come back in the reply's
 * error text rather than as exceptions. Restart relies on the Start and Stop written for each
 * system.
 */
#include "support/office_process.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace kelvane::test {

namespace {

std::tm LocalToday() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return local;
}

}  // namespace


std::string OfficeProcess::http_url() const {
  return "http://127.0.0.1:" + std::to_string(http_port_);
}
std::string OfficeProcess::https_url() const {
  return "https://127.0.0.1:" + std::to_string(https_port_);
}
std::string OfficeProcess::admin_url() const {
  return "https://127.0.0.1:" + std::to_string(admin_port_);
}
std::string OfficeProcess::db_server() const { return "127.0.0.1:" + std::to_string(http_port_); }

std::string OfficeProcess::log() const {
  std::ifstream in(log_path(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string OfficeProcess::Key2(long long offset) {
  std::tm today = LocalToday();
  // Packs the date as YYYYMMDD: 7 March 2031 is 20310000 + 300 + 7 = 20310307. The offset is added
  // to that number, not to the calendar, so 1 after 20310331 gives 20310332.
  long long date = (today.tm_year + 1900) * 10000LL + (today.tm_mon + 1) * 100LL + today.tm_mday;
  return std::to_string(date + offset);
}

std::string OfficeProcess::Today() {
  std::tm today = LocalToday();
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", today.tm_year + 1900, today.tm_mon + 1,
                today.tm_mday);
  return text;
}

HttpReply OfficeProcess::Post(OfficeListener listener, const std::string& path,
                              const FormFields& fields, long timeout_ms) const {
  std::string base = listener == OfficeListener::kHeadOffice ? https_url()
                     : listener == OfficeListener::kAdmin    ? admin_url()
                                                             : http_url();
  return PostForm(base + path, FormEncode(fields), ca_path(), timeout_ms);
}

void OfficeProcess::Restart(std::vector<std::string> extra_args) {
  // Stop comes first because Start overwrites the process id and ports of the running server.
  Stop();
  extra_args_ = std::move(extra_args);
  Start();
}

namespace {

size_t Collect(char* data, size_t size, size_t count, void* into) {
  // libcurl may deliver a body in several pieces, and a return other than the full size aborts the
  // transfer.
  static_cast<std::string*>(into)->append(data, size * count);
  return size * count;
}

}  // namespace

HttpReply Send(const HttpRequest& request) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  HttpReply reply;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    reply.error = "curl_easy_init failed";
    return reply;
  }
  char message[CURL_ERROR_SIZE] = "";
  curl_slist* resolve = nullptr;
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Bypasses any proxy named in the environment, such as the one ProxyEnvironment sets.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.timeout_ms);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  // libcurl takes file names as UTF-8 text on every system.
  const std::string ca = request.ca.string();
  if (!ca.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
  if (!request.resolve.empty()) {
    // libcurl keeps a pointer to this list, so it is freed only after the transfer.
    resolve = curl_slist_append(nullptr, request.resolve.c_str());
    curl_easy_setopt(curl, CURLOPT_RESOLVE, resolve);
  }
  if (request.path_as_is) curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
  if (request.method != "GET") {
    // Every other method carries the body, if only an empty one with its Content-Length.
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // The explicit size lets a body hold zero bytes; the data is not copied, so request.body must
    // stay unchanged until the transfer ends.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    if (request.method != "POST") {
      // Changes only the method word; the body set up above is still sent.
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
  }
  CURLcode code = curl_easy_perform(curl);
  if (code != CURLE_OK) {
    // An HTTP status such as 404 is no error here; an empty message buffer falls back to the
    // code's general text.
    reply.error = message[0] != '\0' ? message : curl_easy_strerror(code);
  }
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  curl_slist_free_all(resolve);
  curl_easy_cleanup(curl);
  return reply;
}

HttpReply PostForm(const std::string& url, const std::string& body, const std::filesystem::path& ca,
                   long timeout_ms) {
  HttpRequest request;
  request.url = url;
  request.body = body;
  request.ca = ca;
  request.timeout_ms = timeout_ms;
  return Send(request);
}

std::string FormEncode(const FormFields& fields) {
  static const char kHex[] = "0123456789ABCDEF";
  auto encode = [](const std::string& text) {
    std::string out;
    for (char c : text) {
      // Unsigned, so that bytes above 0x7F index kHex correctly: 0xEA gives 14 and 10, hence %EA.
      auto byte = static_cast<unsigned char>(c);
      if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
          (byte >= '0' && byte <= '9') || c == '*' || c == '-' || c == '.' || c == '_') {
        out.push_back(c);
      } else if (c == ' ') {
        out.push_back('+');
      } else {
        out.push_back('%');
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0x0F]);
      }
    }
    return out;
  };
  std::string body;
  for (const auto& [name, value] : fields) {
    // Even an empty name and value leave "=" in the body, so the next pair still gets its
    // separator.
    if (!body.empty()) body.push_back('&');
    body += encode(name) + "=" + encode(value);
  }
  return body;
}

}  // namespace kelvane::test
