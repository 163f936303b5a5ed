#include "login/loginf.h"

#include <algorithm>
#include <optional>
#include <string>

#include "app/mainf.h"
#include "common/clock.h"
#include "common/global_module.h"
#include "common/settings.h"
#include "common/text.h"
#include "net/envelope.h"
#include "net/reply.h"
#include "net/transport_text.h"
#include "platform/file_system.h"

namespace kelvane {

namespace {

constexpr const char* kEnterId = "아이디를 입력하세요.";
constexpr const char* kEnterPassword = "비밀번호를 입력하세요.";
constexpr const char* kCheckDate = "컴퓨터 날짜 확인 후 사용하세요.";

// The remembered id as it comes back from C_I. The encoded bytes are the id
// in the Korean code page; anything that does not decode to a plain line of
// that code page is treated as no remembered id.
std::string DecodeRememberedId(const std::string& encoded) {
  std::string bytes = UuDecode(Trim(encoded));
  if (std::any_of(bytes.begin(), bytes.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
    return {};
  }
  return Cp949ToUtf8Exact(bytes).value_or(std::string());
}

// The password goes to the sign-in server only over TLS. A plain http://
// address, or a bare host whose port would decide, is refused before anything
// is sent: a wrong setting must not put the password on the wire in clear.
std::optional<std::string> RefusedSignInServer(const Settings& settings, bool admin) {
  const std::string& server = admin ? settings.admin_app : settings.head_https;
  const std::optional<Url> url = ParseUrl(server);
  if (url && url->scheme == "https") return std::nullopt;
  std::string text =
      "로그인 서버 주소가 https://로 시작하지 않아 아이디와 비밀번호를 보내지 "
      "않았습니다.\n설정: ";
  text += admin ? "ADMIN_APP=" : "HEAD_HTTPS=";
  text += server;
  if (!settings.installation_settings.empty()) {
    text += "\n" + PathToUtf8(settings.installation_settings) + "에서 https:// 주소로 고쳐 주세요.";
  }
  return text;
}

// Where nothing named the head office, the sign-in went to the local test
// server's address, which a shop PC does not run: the shop's connection is
// not at fault, the installation is, and the operator is told where the
// servers are set. The transport's own words follow for the support desk.
std::string NoServersText(const Settings& settings, bool admin, const std::string& transport) {
  return "본사 서버 주소가 설정되어 있지 않아 로그인할 수 없습니다.\n"
         "본사에서 받은 설치 프로그램으로 다시 설치하거나, " +
         PathToUtf8(settings.installation_settings) +
         " 파일의 [SERVER] 항목에 본사 서버 주소(HEAD_HTTPS, HEAD_HTTP, ADMIN_APP)를 넣어 "
         "주세요.\n\n(" +
         (admin ? "ADMIN_APP=" + settings.admin_app : "HEAD_HTTPS=" + settings.head_https) +
         ": " + transport + ")";
}

// The values a successful reply hands out, read in full before any of them is
// taken over, so that a row lacking a member changes nothing.
struct Account {
  std::string user_id;
  std::string level;
  std::string company;
  std::string change_ip;
  std::string db_server;
};

}  // namespace

void WipeSecret(std::string& secret) {
  volatile char* bytes = secret.data();
  for (std::size_t i = 0; i < secret.size(); ++i) bytes[i] = '\0';
  secret.clear();
}

Tloginf::Tloginf(Tmainf& main_form)
    : owner(main_form), IniPath(main_form.settings.IniPath()), WebPost1(&main_form.ui) {
  WebPost1.Agent = "WebPost";
  WebPost1.Operation = kCaption;
  // Whoever closes the dialog (a handler, the view, the window's close
  // command), the password does not outlive it. A view that shows the form
  // replaces this handler and calls FormClose itself.
  SetCloseHandler([this] { FormClose(); });
}

Tloginf::~Tloginf() { FormClose(); }

void Tloginf::FormClose() {
  WipeSecret(txt_pass);
  for (int i = 0; i < WebPost1.Items.Count(); ++i) WipeSecret(WebPost1.Items[i].Value);
  WebPost1.Items.Clear();
}

void Tloginf::FormShow() {
  try {
    IniPath = owner.settings.IniPath();
    IniFile ini(IniPath);
    WipeSecret(txt_pass);
    if (ini.Exists()) {
      txt_id = DecodeRememberedId(ini.Read(kIniSection, kIniId, ""));
      focus = Trim(txt_id).empty() ? LoginFocus::Id : LoginFocus::Password;
      if (ini.Read(kIniSection, kIniAdmin, "0") == "1") chk_adm_login = true;
    } else {
      focus = LoginFocus::Id;
      ini.Write(kIniSection, kIniId, "");
      ini.Write(kIniSection, kIniAdmin, "0");
    }
  } catch (...) {
    // A settings file that cannot be read or made leaves the boxes as they are.
    if (focus == LoginFocus::None) focus = LoginFocus::Id;
  }
}

void Tloginf::txt_idKeyDown(int key) {
  if (key == kEnterKey) focus = LoginFocus::Password;
}

void Tloginf::txt_passKeyDown(int key) {
  if (key == kEnterKey) btn_loginClick();
}

void Tloginf::btn_cancelClick() {
  owner.LoginState = "C";
  FormClose();
  Close();
}

void Tloginf::btn_loginClick() {
  // The desktop program drops input while the request runs; this keeps a
  // second sign-in from starting inside the first all the same.
  if (signing_in_) return;
  signing_in_ = true;
  try {
    if (txt_id.empty()) {
      ShowFormMessage(owner.ui, *this, MsgKind::Warning, kEnterId);
      focus = LoginFocus::Id;
    } else if (txt_pass.empty()) {
      ShowFormMessage(owner.ui, *this, MsgKind::Warning, kEnterPassword);
      focus = LoginFocus::Password;
    } else if (SignIn()) {
      RememberAccount();
      owner.LoginState = "T";
      FormClose();
      Close();
    }
  } catch (...) {
    // An unreadable reply ends the attempt quietly; the dialog stays open.
  }
  signing_in_ = false;
}

bool Tloginf::SignIn() {
  const bool admin = chk_adm_login;
  // The boxes hold what the Korean code page can carry; anything else travels
  // as "?", as it would have been typed on the operator's PC.
  std::string id = ToLowerAscii(Trim(ThroughCp949(txt_id)));
  if (const std::optional<std::string> refused = RefusedSignInServer(owner.settings, admin)) {
    ShowMessageBox(owner.ui, kCaption, MsgKind::Error, *refused);
    return false;
  }
  std::string password = Trim(ThroughCp949(txt_pass));
  PrepareRequest(WebPost1, owner.settings, admin ? "login" : "companyload",
                 {{"param1", id}, {"param2", password}}, {}, owner.clock);
  WipeSecret(password);
  if (owner.settings.sign_in_servers_built_in) {
    WebPost1.OnError = [this, admin](TWebPost& post, const std::string& text, int) {
      ShowTransportError(owner.ui, NoServersText(owner.settings, admin, text), post.Operation);
    };
  }
  const bool posted = WebPost1.Post();
  WebPost1.OnError = nullptr;
  // The request held the password; it is not kept once it has been sent.
  for (int i = 0; i < WebPost1.Items.Count(); ++i) WipeSecret(WebPost1.Items[i].Value);
  WebPost1.Items.Clear();
  if (!posted) return false;

  Reply reply = [&] {
    try {
      return Reply::Parse(WebPost1.ReplyText);
    } catch (const ReplyError& error) {
      LogUnreadableReply(WebPost1, WebPost1.ReplyText.size(), error.what());
      throw;
    }
  }();
  const std::string results = Trim(reply.Text("results"));
  const std::string records = Trim(reply.Text("records"));
  const std::string message =
      reply.Has("msg") ? Trim(reply.Text("msg")) : std::string(reply.DecodedText());
  const std::string server_date = Trim(reply.Text("serverdate"));

  if (results == "1" && TextToInt(records) > 0) {
    ReplyRows rows = reply.Rows("rows");
    ReplyRow row = rows[0];
    Account account;
    account.user_id = admin ? ToLowerAscii(Trim(row.Text("centerid"))) : id;
    account.level = Trim(row.Text("level"));
    account.company = Trim(row.Text("company"));
    account.change_ip = Trim(row.Text("changeip"));
    account.db_server = Trim(row.Text("dbserver"));
    owner.UserId = account.user_id;
    owner.UserLevel = account.level;
    owner.Company = account.company;
    owner.ChangeIp = account.change_ip;
    owner.DbServer = account.db_server;
    return true;
  }

  const std::string today = LocalDateDashed(owner.clock);
  ShowMessageBox(owner.ui, kCaption, MsgKind::Information,
                 today != server_date ? std::string(kCheckDate) : message);
  return false;
}

void Tloginf::RememberAccount() {
  try {
    IniFile ini(IniPath);
    ini.Write(kIniSection, kIniId, UuEncode(Utf8ToCp949(owner.UserId)));
    ini.Write(kIniSection, kIniAdmin, chk_adm_login ? "1" : "0");
  } catch (...) {
    // The account is then not remembered; the sign-in stands.
  }
}

}  // namespace kelvane
