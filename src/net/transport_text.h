// What the operator reads when a request could not reach the server. The
// platform's own messages are in English; the operator reads Korean, as the
// system's messages on a Korean PC would be. The transport's text follows for
// whoever helps the shop.
#pragma once

#include <string>

#include "common/ui.h"
#include "net/curl_transfer.h"

namespace kelvane {

// The real cause of a failed transfer, named: the server's name or address,
// the connection, the TLS handshake apart from the certificate, the proxy (its
// name, the connection to it, its refusal or its own answer), a request whose
// body did not go out whole.
std::string TransportErrorText(const TransferResult& result);

// What the program's clients tell of a failed transfer, or "" when it is not
// theirs to tell: it went well, it was stopped (by 취소 or the end of the
// program), or it failed while the reply was read, which the caller has and
// judges.
std::string TransferFailureToTell(const TransferResult& result);

// Info.log's line of a failed transfer, for the support desk: the server and
// path, the transport's own text, its code and the HTTP status. Never the
// body (it may hold a password) nor a user name or password in the address.
std::string TransferFailureLogLine(const std::string& url, const TransferResult& result);

// Shows that text as both clients do: an error box, titled with the
// operation it belongs to ("지번DB본사저장 오류"; "오류" for none).
void ShowTransportError(Ui& ui, const std::string& text, const std::string& operation);
std::string TransportErrorCaption(const std::string& operation);

}  // namespace kelvane
