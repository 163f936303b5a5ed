/*
 * Routes each request to its handler through one command table and wraps the outcome in the common
 * reply envelope. Dispatch checks the form, the command name, the listener and path, and then
 * key2, and the first check that fails decides the refusal. Only a request that passes them all
 * reaches a handler. Handlers return either a finished reply or a refusal, which is turned into an
 * envelope here.
 */
#include "envelope.h"

#include <cstdio>
#include <exception>

#include "clock.h"
#include "handlers.h"
#include "text.h"

namespace kelvane::office {

namespace {

using Handler = Answer (*)(OfficeContext&, const Form&);

// A command is valid on exactly one listener and path; changes_data is what ChangesData reports to
// callers.
struct Command {
  const char* name;
  Listener listener;
  const char* path;
  bool changes_data;
  Handler handler;
};

constexpr char kLoadPath[] = "/appdata/kelvane/kelvaneload.asp";
constexpr char kEditPath[] = "/appdata/kelvane/kelvaneedit.asp";
constexpr char kEdit2Path[] = "/appdata/kelvane/kelvaneedit2.asp";
constexpr char kAddAddrPath[] = "/appdata/_public/addaddrload.asp";
constexpr char kAdminPath[] = "/app.toran.delivery/app.address.load.php";
constexpr char kAddressDbPath[] = "/app.toran.kr/app.load.php";

const Command kCommands[] = {
    {"companyload", Listener::kHeadOfficeTls, kLoadPath, false, HandleCompanyLoad},
    {"login", Listener::kAdminTls, kAdminPath, false, HandleAdminLogin},
    {"zoneaddresslist", Listener::kPlain, kLoadPath, false, HandleZoneAddressList},
    {"kelvanelist", Listener::kPlain, kLoadPath, false, HandleKelvaneList},
    {"zoneaddresssave", Listener::kPlain, kEdit2Path, true, HandleZoneAddressSave},
    {"zonedetailsave", Listener::kPlain, kEdit2Path, true, HandleZoneDetailSave},
    {"kelvanesave", Listener::kPlain, kEditPath, true, HandleKelvaneSave},
    {"addresslist", Listener::kPlain, kAddressDbPath, false, HandleAddressList},
    {"gugunlist", Listener::kPlain, kAddressDbPath, false, HandleGugunList},
    {"zonemasterlist", Listener::kPlain, kLoadPath, false, HandleZoneMasterList},
    {"zonedetaillist", Listener::kPlain, kLoadPath, false, HandleZoneDetailList},
    {"jibunchangelist", Listener::kPlain, kAddAddrPath, false, HandleJibunChangeList},
    {"jibunchangesave", Listener::kPlain, kEditPath, true, HandleJibunChangeSave},
    {"jibunchangedel", Listener::kPlain, kEditPath, true, HandleJibunChangeDel},
};

const Command* Find(std::string_view name) {
  for (const Command& command : kCommands) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

}  // namespace

// Zero records is still a success: results stays "1" and only the message changes to kNoData.
Json Success(size_t records) {
  Json reply;
  reply["results"] = "1";
  reply["records"] = std::to_string(records);
  reply["msg"] = records > 0 ? msg::kOk : msg::kNoData;
  reply["serverdate"] = ServerDate();
  return reply;
}

Json Refuse(std::string_view message) {
  Json reply;
  reply["results"] = "0";
  reply["records"] = "0";
  reply["msg"] = std::string(message);
  reply["serverdate"] = ServerDate();
  return reply;
}

// An unknown name counts as not changing data, so use IsCommand to tell the two cases apart.
bool ChangesData(std::string_view command) {
  const Command* found = Find(command);
  return found != nullptr && found->changes_data;
}

bool IsCommand(std::string_view command) { return Find(command) != nullptr; }

Reply Dispatch(OfficeContext& context, Listener listener, std::string_view path,
               const std::optional<Form>& form, bool dry_run) {
  if (!form) return Refuse(msg::kBadText);
  std::string key1 = Trim(form->Value("key1"));
  if (key1.empty()) return Refuse(msg::kBadRequest);
  const Command* command = Find(key1);
  if (command == nullptr) return Refuse(msg::kUnknownCommand);
  if (command->listener != listener || path != command->path) return Refuse(msg::kBadRequest);
  long long key2 = 0;
  // Text that is no integer and a number that differs from today's value get the same refusal. The
  // expected value follows the server's local date and so changes at its midnight.
  if (!ParseInteger(Trim(form->Value("key2")), key2) || key2 != ExpectedKey2(context.key2_offset)) {
    return Refuse(msg::kBadKey2);
  }
  // A dry run stops after the checks and answers like a command that found no records, without
  // calling the handler.
  if (dry_run) return Success(0);
  try {
    Answer answer = command->handler(context, *form);
    if (auto* refusal = std::get_if<Refusal>(&answer)) return Refuse(refusal->msg);
    return std::get<Reply>(std::move(answer));
  } catch (const std::exception& error) {
    // The exception text goes to stderr only; the client gets the general server error, still in
    // the normal envelope.
    std::fprintf(stderr, "kelvane-office: %s failed: %s\n", command->name, error.what());
    return Refuse(msg::kServerError);
  }
}

}  // namespace kelvane::office
