// The auto-added address registration: the head-office copy of the lot-number zones and
// details to choose from, and the registered addresses, which live five days.
#include "clock.h"
#include "handlers.h"
#include "row_text.h"
#include "text.h"

namespace kelvane::office {

// Loads the account's lot-number data and answers with its zones alone; the details are asked for
// separately by zone code through HandleZoneDetailList. An account without zones gets a success
// with no rows.
Answer HandleZoneMasterList(OfficeContext& context, const Form& form) {
  auto account = AccountOf(context, form, "param4");
  if (auto* refusal = std::get_if<Refusal>(&account)) return *refusal;
  BaseDb data = context.db.Load(std::get<Account>(account).id, AddressSystem::kLotNumber);
  Json rows = Json::array();
  for (const ZoneRow& zone : data.zones) {
    rows.push_back(Json{{"addr", zone.addr},
                        {"sido", zone.sido},
                        {"gugun", zone.gugun},
                        {"dong", zone.dong},
                        {"ri", zone.ri},
                        {"code", zone.code}});
  }
  Json reply = Success(rows.size());
  reply["rows"] = std::move(rows);
  return reply;
}

Answer HandleZoneDetailList(OfficeContext& context, const Form& form) {
  auto account = AccountOf(context, form, "param4");
  if (auto* refusal = std::get_if<Refusal>(&account)) return *refusal;
  // param6 holds master codes, each followed by "|"; a detail's owner is "JU" + code.
  std::vector<std::string> owners;
  // "12|JU34|" gives the owners "JU12" and "JU34". Empty pieces, such as the one after a closing
  // "|", are passed over.
  for (const std::string& piece : Split(form.Value("param6"), '|')) {
    std::string code = Trim(piece);
    if (code.empty()) continue;
    // A code that already carries the prefix is taken as it is, so it does not become "JUJU34" and
    // miss its details.
    owners.push_back(StartsWith(code, "JU") ? code : "JU" + code);
  }
  // A request that names no zone is refused before the database is asked.
  if (owners.empty()) return Refusal{msg::kBadRequest};
  std::vector<DetailRow> details =
      context.db.LotNumberDetailsOf(std::get<Account>(account).id, owners);
  Json rows = Json::array();
  for (const DetailRow& detail : details) {
    rows.push_back(Json{{"gno", detail.gno},
                        {"daddr", detail.daddr},
                        {"dbunji", detail.dbunji},
                        {"code", detail.code},
                        {"dcode", detail.dcode}});
  }
  Json reply = Success(rows.size());
  // The count goes out twice, as `records` through Success and as `records_detail`, while the rows
  // appear under `rows_detail` and not under `rows`.
  reply["records_detail"] = std::to_string(rows.size());
  reply["rows_detail"] = std::move(rows);
  return reply;
}

Answer HandleJibunChangeList(OfficeContext& context, const Form& form) {
  auto account = AccountOf(context, form, "param4");
  if (auto* refusal = std::get_if<Refusal>(&account)) return *refusal;
  Json rows = Json::array();
  // The current time is handed to the database along with the account because registrations
  // expire. An account with none left gets a success with no rows.
  for (const Registration& row :
       context.db.Registrations(std::get<Account>(account).id, NowSeconds())) {
    rows.push_back(Json{{"dong", row.dong},
                        {"ri", row.ri},
                        {"apt", row.apt},
                        {"bunji", row.bunji},
                        {"sido", row.sido},
                        {"gugun", row.gugun},
                        {"gno", row.gno}});
  }
  Json reply = Success(rows.size());
  reply["rows"] = std::move(rows);
  return reply;
}

// Registers several lot numbers of one place: param6 to param9 give the place, param11 the rows.
// Everything is parsed before Register is called, so a malformed list stores nothing.
Answer HandleJibunChangeSave(OfficeContext& context, const Form& form) {
  auto account = AccountOf(context, form, "param4");
  if (auto* refusal = std::get_if<Refusal>(&account)) return *refusal;
  Registration place;
  place.sido = Trim(form.Value("param6"));
  place.gugun = Trim(form.Value("param7"));
  place.dong = Trim(form.Value("param8"));
  place.ri = Trim(form.Value("param9"));
  // `gugun` and `ri` may be empty, but a place without `sido` or `dong` is refused.
  if (place.sido.empty() || place.dong.empty()) return Refusal{msg::kBadRequest};
  // bunji|apt|gno||
  std::optional<Rows> list = ParseRowText(form.Value("param11"), 3);
  if (!list) return Refusal{msg::kBadList};
  std::vector<Registration> rows;
  for (const auto& f : *list) {
    // Each row starts as a copy of the place, so the list needs to carry just the three fields
    // that differ.
    Registration row = place;
    row.bunji = Unmark(f[0]);
    row.apt = Unmark(f[1]);
    row.gno = Trim(f[2]);
    if (row.bunji.empty()) continue;  // an address without a lot number cannot be added
    rows.push_back(std::move(row));
  }
  // The list may have held rows that were all skipped for want of a lot number; this is refused
  // and not answered as a success with zero records.
  if (rows.empty()) return Refusal{msg::kNothingToSave};
  // `records` is the count that Register returns, which need not be the number of rows sent.
  return Success(context.db.Register(std::get<Account>(account).id, rows, NowSeconds()));
}

// Removes registrations by place and lot number. `apt` and `gno` are not part of the key, so the
// client does not send them here.
Answer HandleJibunChangeDel(OfficeContext& context, const Form& form) {
  auto account = AccountOf(context, form, "param4");
  if (auto* refusal = std::get_if<Refusal>(&account)) return *refusal;
  // sido|gugun|dong|ri|bunji||
  std::optional<Rows> list = ParseRowText(form.Value("param11"), 5);
  // A list that cannot be parsed and a list without rows get different messages, and neither
  // reaches the database.
  if (!list) return Refusal{msg::kBadList};
  if (list->empty()) return Refusal{msg::kBadRequest};
  std::vector<RegistrationKey> keys;
  for (const auto& f : *list) {
    // The key is filled by position, so the order of these five fields must match both the request
    // and RegistrationKey.
    keys.push_back({Unmark(f[0]), Unmark(f[1]), Unmark(f[2]), Unmark(f[3]), Unmark(f[4])});
  }
  return Success(context.db.Unregister(std::get<Account>(account).id, keys));
}

}  // namespace kelvane::office
