/*
 * Turns the outcome of a failed transfer into the Korean text shown to the operator.
 * TransferFailureToTell decides whether there is anything to say and hands the rest to
 * TransportErrorText. That function looks at the flags for a cut body and for the proxy first, and
 * falls back to the libcurl code through KoreanText. The functions keep no state, so each text
 * depends on the given result alone.
 */
#include "net/transport_text.h"

#include <curl/curl.h>

#include <string_view>

namespace kelvane {

namespace {

constexpr const char* kCertificate =
    "서버의 보안 인증서를 확인할 수 없어 연결하지 않았습니다. 본사로 문의바랍니다.";

// Schannel (the Windows build) reports some certificate faults found during the
// handshake as a failed handshake; its own error names them.
bool NamesACertificateFault(std::string_view detail) {
  // Marks ending in an underscore are prefixes: "SEC_E_CERT_" also finds SEC_E_CERT_EXPIRED. The
  // search is case-sensitive and matches anywhere in the text.
  for (std::string_view mark : {"SEC_E_CERT_", "SEC_E_UNTRUSTED_ROOT", "SEC_E_WRONG_PRINCIPAL",
                                "CRYPT_E_REVOKED", "CERT_E_"}) {
    if (detail.find(mark) != std::string_view::npos) return true;
  }
  return false;
}

std::string KoreanText(int code, const std::string& detail) {
  switch (static_cast<CURLcode>(code)) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return "서버 이름 또는 주소를 확인할 수 없습니다. 인터넷 연결과 서버 설정을 확인해 주십시오.";
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "프록시 서버의 이름을 확인할 수 없습니다. 인터넷 연결 설정(프록시)을 확인해 "
             "주십시오.";
    case CURLE_COULDNT_CONNECT:
      return "서버에 연결할 수 없습니다. 인터넷 연결을 확인하시고 잠시 후 다시 시도해 주십시오.";
    case CURLE_OPERATION_TIMEDOUT:
      return "서버의 응답이 없어 작업을 중단했습니다. 잠시 후 다시 시도해 주십시오.";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return kCertificate;
    case CURLE_SSL_CACERT_BADFILE:
      return "신뢰할 인증 기관 파일(CA_FILE)을 읽을 수 없어 연결하지 않았습니다. 설정을 확인해 "
             "주십시오.";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
      // These codes alone don't tell a rejected certificate from a failed handshake, so the
      // transport's text decides; without this check a bad certificate would send the operator to
      // the address settings.
      if (NamesACertificateFault(detail)) return kCertificate;
      return "서버와 보안 연결(TLS)을 맺지 못했습니다. 서버 주소 설정을 확인하시고, 계속되면 "
             "본사로 문의바랍니다.";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      return "서버와의 연결이 끊어졌습니다. 잠시 후 다시 시도해 주십시오.";
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return "서버 주소 설정이 올바르지 않습니다. 본사로 문의바랍니다.";
    default:
      return "서버와 통신하는 중 오류가 발생했습니다.";
  }
}

// A proxy's refusal of the tunnel, or its own answer in the server's place.
std::string ProxyAnswerText(long status) {
  const std::string answer = "(응답 " + std::to_string(status) + ")";
  switch (status) {
    case 407:
      return "프록시 서버가 인증을 요구하여 서버에 연결하지 못했습니다" + answer +
             ". 인터넷 연결 설정(프록시)을 확인해 주십시오.";
    case 502:
      return "프록시 서버가 서버에 연결하지 못했습니다" + answer +
             ". 잠시 후 다시 시도해 주십시오.";
    case 504:
      return "프록시 서버가 서버의 응답을 기다리다 중단했습니다" + answer +
             ". 잠시 후 다시 시도해 주십시오.";
    default:
      return "프록시 서버가 서버로의 연결을 허용하지 않았습니다" + answer +
             ". 인터넷 연결 설정을 확인해 주십시오.";
  }
}

}  // namespace

std::string TransportErrorText(const TransferResult& result) {
  std::string text;
  // The order matters: the first cause that holds hides those below it, and the libcurl code, the
  // least specific, comes last. A proxy status below 300, such as 200 for an opened tunnel, is no
  // refusal and falls through.
  if (result.body_cut_short) {
    text = "서버가 요청을 끝까지 받지 않고 응답했습니다(응답 " + std::to_string(result.status) +
           "). 보낸 내용이 서버에 다 전달되지 않았습니다.";
  } else if (result.proxy_status >= 300) {
    text = ProxyAnswerText(result.proxy_status);
  } else if (result.proxy_unreachable) {
    text = "프록시 서버에 연결할 수 없습니다. 인터넷 연결 설정(프록시)을 확인해 주십시오.";
  } else {
    text = KoreanText(result.code, result.message);
  }
  // Skipped for an empty message, which would leave a bare "()" under the text.
  if (!result.message.empty()) text += "\n\n(" + result.message + ")";
  return text;
}

std::string TransferFailureToTell(const TransferResult& result) {
  // TWebPost::ReportError takes "" as nothing to tell: it shows no box and leaves
  // failure_reported_ false.
  if (result.ok || result.answered || result.cancelled || result.message.empty()) return "";
  return TransportErrorText(result);
}

}  // namespace kelvane
