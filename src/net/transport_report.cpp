// Apart from the texts: libcurl's headers bring in <windows.h> on Windows,
// whose MessageBox macro would rename the Ui's method here.
#include "common/support_log.h"
#include "net/transport_text.h"

namespace kelvane {

std::string TransferFailureLogLine(const std::string& url, const TransferResult& result) {
  std::string shown = url;
  const std::size_t scheme = shown.find("://");
  const std::size_t authority = scheme == std::string::npos ? 0 : scheme + 3;
  const std::size_t at = shown.find('@', authority);
  if (at != std::string::npos && at < shown.find('/', authority)) {
    shown.erase(authority, at + 1 - authority);
  }
  return "Transfer: " + shown + ": " + result.message + " (curl " + std::to_string(result.code) +
         ", HTTP " + std::to_string(result.status) + ")";
}

std::string TransportErrorCaption(const std::string& operation) {
  return operation.empty() ? std::string("오류") : operation + " 오류";
}

void ShowTransportError(Ui& ui, const std::string& text, const std::string& operation) {
  const std::string caption = TransportErrorCaption(operation);
  WriteSupportLog(MessageBoxLogLine(caption, text));
  ui.MessageBox(caption, MsgKind::Error, text);
}

}  // namespace kelvane
