#include "net/transport_text.h"

#include <curl/curl.h>

namespace kelvane {

namespace {

const char* KoreanText(int code) {
  switch (static_cast<CURLcode>(code)) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "서버 이름 또는 주소를 확인할 수 없습니다. 인터넷 연결과 서버 설정을 확인해 주십시오.";
    case CURLE_COULDNT_CONNECT:
      return "서버에 연결할 수 없습니다. 인터넷 연결을 확인하시고 잠시 후 다시 시도해 주십시오.";
    case CURLE_OPERATION_TIMEDOUT:
      return "서버의 응답이 없어 작업을 중단했습니다. 잠시 후 다시 시도해 주십시오.";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return "서버의 보안 인증서를 확인할 수 없어 연결하지 않았습니다. 본사로 문의바랍니다.";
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

}  // namespace

std::string TransportErrorText(int curl_code, const std::string& detail, long proxy_status) {
  std::string text = proxy_status >= 300
                         ? "프록시 서버가 서버로의 연결을 허용하지 않았습니다(응답 " +
                               std::to_string(proxy_status) +
                               "). 인터넷 연결 설정을 확인해 주십시오."
                         : std::string(KoreanText(curl_code));
  if (!detail.empty()) text += "\n\n(" + detail + ")";
  return text;
}

}  // namespace kelvane
