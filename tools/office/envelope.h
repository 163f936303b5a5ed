// The request envelope as the head office answers it: `key1` picks the command, `key2`
// must match the server's date, and every reply is a JSON object with `results`,
// `records`, `msg` and `serverdate`. Refusals look like the real servers': `results`
// "0", `records` "0" and a Korean `msg`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "account_db.h"
#include "catalogue.h"
#include "form.h"
#include "reply.h"

namespace kelvane::office {

enum class Listener { kHeadOfficeTls, kAdminTls, kPlain };

struct OfficeContext {
  AccountDb& db;
  const Catalogue& catalogue;
  long long key2_offset = 0;
  int http_port = 0;
};

// What a handler answers: a reply, or a refusal with its message.
struct Refusal {
  std::string msg;
};

namespace msg {
inline constexpr char kOk[] = "정상 처리되었습니다.";
inline constexpr char kNoData[] = "서버에 등록된 자료가 없습니다.";
inline constexpr char kBadKey2[] = "인증키가 올바르지 않습니다. 컴퓨터 날짜를 확인하세요.";
inline constexpr char kBadSignIn[] = "아이디 또는 비밀번호가 올바르지 않습니다.";
inline constexpr char kUnknownAccount[] = "등록되지 않은 아이디입니다.";
inline constexpr char kBadRequest[] = "잘못된 요청입니다.";
inline constexpr char kUnknownCommand[] = "알 수 없는 명령입니다.";
inline constexpr char kBadText[] = "올바르지 않은 문자가 포함되어 있습니다.";
inline constexpr char kBadList[] = "자료 형식이 올바르지 않습니다.";
inline constexpr char kNoPermission[] = "필수 정보를 확인 할 수 없습니다. 본사로 문의바랍니다.";
inline constexpr char kNothingToSave[] = "저장할 자료가 없습니다.";
inline constexpr char kNoUpload[] = "진행 중인 저장 작업이 없습니다. 처음부터 다시 저장하세요.";
inline constexpr char kNoSearchText[] = "검색어를 입력하세요.";
inline constexpr char kServerError[] = "서버 오류가 발생했습니다. 잠시 후 다시 시도하세요.";
}  // namespace msg

// A success reply: `results` "1", `records` as given, `msg`, `serverdate`.
Json Success(size_t records);
Json Refuse(std::string_view message);

// Answers one form post that arrived on `listener` at `path`. `form` is nothing when the
// body could not be decoded. With `dry_run` every check is made but the command does not
// run (a switched-on refusal fault must not change data); the reply is then a bare success.
Reply Dispatch(OfficeContext& context, Listener listener, std::string_view path,
               const std::optional<Form>& form, bool dry_run);

// Whether `command` changes stored data.
bool ChangesData(std::string_view command);
bool IsCommand(std::string_view command);

}  // namespace kelvane::office
