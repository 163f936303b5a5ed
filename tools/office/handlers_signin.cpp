// companyload (head-office sign-in) and login (administrator-app sign-in).
#include "handlers.h"
#include "password.h"
#include "text.h"

namespace kelvane::office {

namespace {

std::string DbServerOf(const OfficeContext& context, const Account& account) {
  if (!account.dbserver.empty()) return account.dbserver;
  return "127.0.0.1:" + std::to_string(context.http_port);
}

Json SignedIn(const OfficeContext& context, const Account& account, bool with_center) {
  Json row;
  if (with_center) row["centerid"] = account.id;
  row["level"] = account.level;
  row["company"] = account.company;
  row["changeip"] = account.changeip;
  row["dbserver"] = DbServerOf(context, account);
  Json reply = Success(1);
  reply["rows"] = Json::array({row});
  return reply;
}

// An unknown id costs as much time as a wrong password, so answer times do not tell
// which ids exist.
void SpendVerifyTime(std::string_view password) {
  static const std::string dummy = HashPassword("kelvane-office: no such account");
  VerifyPassword(dummy, password);
}

// True when `password` opens `hash`; a missing account still spends the time.
bool PasswordMatches(const std::string* hash, std::string_view password) {
  if (hash == nullptr) {
    SpendVerifyTime(password);
    return false;
  }
  return VerifyPassword(*hash, password);
}

}  // namespace

std::variant<Account, Refusal> AccountOf(OfficeContext& context, const Form& form,
                                         const char* field) {
  std::string id = ToLowerAscii(Trim(form.Value(field)));
  if (id.empty()) return Refusal{msg::kUnknownAccount};
  std::optional<Account> account = context.db.FindAccount(id);
  if (!account) return Refusal{msg::kUnknownAccount};
  return *account;
}

Answer HandleCompanyLoad(OfficeContext& context, const Form& form) {
  std::string id = ToLowerAscii(Trim(form.Value("param1")));
  std::string password = form.Value("param2");
  // One message for an unknown id and a wrong password, so ids cannot be probed.
  if (id.empty() || password.empty()) return Refusal{msg::kBadSignIn};
  std::optional<Account> account = context.db.FindAccount(id);
  if (!PasswordMatches(account ? &account->password_hash : nullptr, password)) {
    return Refusal{msg::kBadSignIn};
  }
  return SignedIn(context, *account, false);
}

Answer HandleAdminLogin(OfficeContext& context, const Form& form) {
  std::string id = ToLowerAscii(Trim(form.Value("param1")));
  std::string password = form.Value("param2");
  if (id.empty() || password.empty()) return Refusal{msg::kBadSignIn};
  std::optional<Administrator> administrator = context.db.FindAdministrator(id);
  if (!PasswordMatches(administrator ? &administrator->password_hash : nullptr, password)) {
    return Refusal{msg::kBadSignIn};
  }
  std::optional<Account> center = context.db.FindAccount(administrator->centerid);
  if (!center) return Refusal{msg::kUnknownAccount};
  return SignedIn(context, *center, true);
}

}  // namespace kelvane::office
