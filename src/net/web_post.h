// TWebPost: the form-post client with which the program talks to its servers.
// One synchronous HTTP POST of name/value pairs; the reply body comes back as
// the bytes received. The same object is reused for many requests in a row.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ui.h"

namespace kelvane {

// One pair of the body.
class TWebPostItem {
 public:
  std::string Name;
  std::string Value;  // UTF-8
};

// The body's pairs, in the order in which they are sent.
class TWebPostItems {
 public:
  TWebPostItem& Add();
  TWebPostItem& Add(std::string name, std::string value);
  void Clear() { items_.clear(); }
  int Count() const { return static_cast<int>(items_.size()); }
  TWebPostItem& operator[](int index) { return items_.at(static_cast<std::size_t>(index)); }
  const TWebPostItem& operator[](int index) const {
    return items_.at(static_cast<std::size_t>(index));
  }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<TWebPostItem> items_;
};

// Where a post goes: TLS or not, and the TCP port.
struct PostTarget {
  bool tls = false;
  int port = 80;
};

// A Port of 0 means 80; 443, 446 and 45626 are TLS, every other port plain
// HTTP. An explicit scheme (`secure`, set from a settings URL) decides TLS
// whatever the port.
PostTarget ResolvePostTarget(int port, std::optional<bool> secure);
bool IsSecurePort(int port);
// The URL that libcurl is given, e.g. "https://host:443/path".
std::string PostUrl(std::string_view server, int port, std::string_view action,
                    std::optional<bool> secure);

class TWebPost {
 public:
  using ErrorEvent = std::function<void(TWebPost& sender, const std::string& text, int code)>;
  using ProgressEvent =
      std::function<void(TWebPost& sender, std::int64_t position, std::int64_t total)>;

  // `ui` shows the error box and runs the transfer (RunBlocking); it may be
  // null for tools, which then see errors only through OnError.
  explicit TWebPost(Ui* ui = nullptr) : ui_(ui) {}

  std::string Agent = "WebPost";
  int Port = 0;  // 0 means 80
  std::string Server;
  std::string Action;  // starts with "/"
  TWebPostItems Items;
  std::string Referer;  // empty sends none
  int TimeOut = 0;      // ms for connecting, sending and receiving; 0 keeps the defaults
  // Set from a settings URL whose scheme decides TLS; unset, the port decides.
  std::optional<bool> Secure;
  // Extra trusted certificate authorities (PEM); empty: the system's only.
  std::string CaFile;
  // When set (from any thread) during a post, the post stops where it is:
  // Post() returns false, tells nothing, and LastCancelled() is true.
  const std::atomic<bool>* Cancel = nullptr;
  // The same for the caller's own reason, beside the operator's Cancel.
  const std::atomic<bool>* Stop = nullptr;
  // The operation the posts belong to ("지번DB본사저장"), named in the title
  // of the error box.
  std::string Operation;
  // A transport step failed. Without a handler the text is shown in an error box.
  ErrorEvent OnError;
  // After every read of the reply: the bytes read so far, and 0. Runs on the
  // thread of the transfer (a worker thread in the desktop program).
  ProgressEvent OnProgress;
  // As the request's body goes out: the bytes sent so far and the body's
  // size. Runs on the thread of the transfer.
  ProgressEvent OnSendProgress;
  // The length of the reply being read, as its Content-Length tells; 0 when
  // it tells none. Readable from the thread of the transfer (OnProgress).
  std::int64_t ReplyLength() const { return reply_length_; }

  // The reply body of the last post, as received. Emptied just before a
  // request is sent; a failure before that leaves the previous reply, a
  // failure while reading leaves what was read.
  std::string ReplyText;

  // Sends the request; true when it was sent and the whole reply was read.
  // An error status of the server is a reply like any other.
  bool Post();
  // Whether the last Post() that failed told the operator why (through
  // OnError or an error box). A failure while the reply was being read is
  // not told, so a caller that needs the whole reply must say it itself.
  bool LastFailureReported() const { return failure_reported_; }
  // Whether the last Post() was stopped through Cancel or Stop.
  bool LastCancelled() const { return cancelled_; }

 private:
  void ReportError(const std::string& text, int code);

  std::int64_t reply_length_ = 0;
  bool failure_reported_ = false;
  bool cancelled_ = false;

  Ui* ui_;
};

// Info.log's line of a reply to `post` that could not be read: which server,
// how long it was, why. Not the reply itself.
void LogUnreadableReply(const TWebPost& post, std::size_t size, const std::string& why);

}  // namespace kelvane
