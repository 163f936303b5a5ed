#include "net/web_post.h"

#include <iostream>
#include <new>

#include "common/support_log.h"
#include "net/curl_transfer.h"
#include "net/form_encoding.h"
#include "net/reply.h"
#include "net/transport_text.h"

namespace kelvane {

namespace {

constexpr std::uint64_t kMaxReservedReply = std::uint64_t{1} << 30;

}  // namespace

TWebPostItem& TWebPostItems::Add() { return items_.emplace_back(); }

TWebPostItem& TWebPostItems::Add(std::string name, std::string value) {
  TWebPostItem& item = items_.emplace_back();
  item.Name = std::move(name);
  item.Value = std::move(value);
  return item;
}

bool IsSecurePort(int port) { return port == 443 || port == 446 || port == 45626; }

PostTarget ResolvePostTarget(int port, std::optional<bool> secure) {
  PostTarget target;
  target.port = port == 0 ? 80 : port;
  target.tls = secure.has_value() ? *secure : IsSecurePort(port);
  return target;
}

std::string PostUrl(std::string_view server, int port, std::string_view action,
                    std::optional<bool> secure) {
  PostTarget target = ResolvePostTarget(port, secure);
  std::string url = target.tls ? "https://" : "http://";
  bool ipv6 = server.find(':') != std::string_view::npos;
  if (ipv6) url += '[';
  url += server;
  if (ipv6) url += ']';
  url += ':';
  url += std::to_string(target.port);
  if (action.empty() || action.front() != '/') url += '/';
  url += action;
  return url;
}

bool TWebPost::Post() {
  failure_reported_ = false;
  cancelled_ = false;
  TransferRequest request;
  request.cancel = Cancel;
  request.stop = Stop;
  request.url = PostUrl(Server, Port, Action, Secure);
  request.headers = {"Content-Type: application/x-www-form-urlencoded"};
  request.user_agent = Agent;
  request.referer = Referer;
  request.ca_file = CaFile;
  if (TimeOut > 0) {
    request.connect_timeout_ms = TimeOut;
    request.stall_timeout_ms = TimeOut;
  }
  std::int64_t total = 0;
  request.before_send = [this] { ReplyText.clear(); };
  // Room for the whole reply at once, and for the parser's padding after it,
  // so a reply of tens of megabytes is never copied while it grows. A length
  // beyond any reply is not believed; the text then grows as it comes.
  reply_length_ = 0;
  request.on_length = [this](std::uint64_t length) {
    reply_length_ = static_cast<std::int64_t>(length);
    if (length > kMaxReservedReply) return;
    try {
      ReplyText.reserve(static_cast<std::size_t>(length) + Reply::kParsePadding);
    } catch (const std::bad_alloc&) {
    }
  };
  if (OnSendProgress) {
    request.on_upload = [this](std::uint64_t sent, std::uint64_t size) {
      OnSendProgress(*this, static_cast<std::int64_t>(sent), static_cast<std::int64_t>(size));
    };
  }
  request.on_read = [this, &total](const char* data, std::size_t size) {
    total += static_cast<std::int64_t>(size);
    if (OnProgress) OnProgress(*this, total, 0);
    ReplyText.append(data, size);
  };

  TransferResult result;
  auto work = [&] {
    // Encoded where the transfer runs: a save's body is tens of megabytes.
    FormFields fields;
    fields.reserve(static_cast<std::size_t>(Items.Count()));
    for (const TWebPostItem& item : Items) fields.push_back({item.Name, item.Value});
    request.body = FormBody(fields, BlankEncoding::Plus);
    fields = FormFields();
    result = RunTransfer(request);
    // The read that returns nothing ends the reply.
    if (result.ok && OnProgress) OnProgress(*this, total, 0);
  };
  if (ui_ != nullptr) {
    ui_->RunBlocking(work);
  } else {
    work();
  }
  if (result.ok) return true;
  // The operator who stopped it is told by whoever let them stop it.
  cancelled_ = result.cancelled;
  if (cancelled_) return false;
  WriteSupportLog(TransferFailureLogLine(request.url, result));
  // A failure while reading the reply is not reported; the caller has what was
  // read. Every failure to connect, to open or to send is.
  ReportError(TransferFailureToTell(result), result.code);
  return false;
}

void LogUnreadableReply(const TWebPost& post, std::size_t size, const std::string& why) {
  WriteSupportLog("Reply: " + PostUrl(post.Server, post.Port, post.Action, post.Secure) +
                  " sent a reply that cannot be read (" + std::to_string(size) + " bytes): " + why);
}

void TWebPost::ReportError(const std::string& text, int code) {
  if (text.empty()) return;
  failure_reported_ = true;
  if (OnError) {
    OnError(*this, text, code);
  } else if (ui_ != nullptr) {
    ShowTransportError(*ui_, text, Operation);
  } else {
    std::cerr << text << '\n';
  }
}

}  // namespace kelvane
