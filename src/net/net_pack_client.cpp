/*
 * Builds one percent-encoded post, runs it through RunTransfer, handed to the Ui when there is
 * one, and gives back the collected body or throws.
 */
#include "net/net_pack_client.h"

#include "common/support_log.h"
#include "net/curl_transfer.h"
#include "net/transport_text.h"

namespace kelvane {

std::string NetPackClient::Post(const std::string& url, const FormFields& fields,
                                int read_timeout_ms) {
  TransferRequest request;
  request.url = url;
  request.body = FormBody(fields, BlankEncoding::Percent20);
  request.headers = {"Content-Type: application/x-www-form-urlencoded", "Cache-Control: no-cache"};
  request.user_agent = kNetPackUserAgent;
  request.ca_file = CaFile;
  request.stall_timeout_ms = read_timeout_ms > 0 ? read_timeout_ms : 0;
  std::string reply;
  request.on_read = [&reply](const char* data, std::size_t size) { reply.append(data, size); };

  TransferResult result;
  // The work refers to this call's locals, and result is read right after it, so RunBlocking must
  // not return before the work is done.
  auto work = [&] { result = RunTransfer(request); };
  if (ui_ != nullptr) {
    ui_->RunBlocking(work);
  } else {
    work();
  }
  // Tested before ok, so that a stop at program end leaves no line in the support log.
  if (result.cancelled) throw TransferStopped(result.code, result.message);
  if (!result.ok) {
    WriteSupportLog(TransferFailureLogLine(request.url, result));
    throw TransportError(result.code, result.message, TransferFailureToTell(result));
  }
  return reply;
}

}  // namespace kelvane
