// The base DB of an account: fetch (zoneaddresslist, kelvanelist) and save
// (zoneaddresssave + zonedetailsave batches for lot-number data, kelvanesave for
// road-name data).
#include "handlers.h"
#include "row_text.h"
#include "text.h"

namespace kelvane::office {

namespace {

// Shared by both fetch commands. Rows are written to JSON text as the database visits them, so
// this function does not first collect the whole base DB as row structures. `system` decides both
// which data is visited and which members a row gets.
Answer Fetch(OfficeContext& context, const Form& form, AddressSystem system) {
  auto account = AccountOf(context, form, "param4");
  if (auto* refusal = std::get_if<Refusal>(&account)) return *refusal;
  const bool road = system == AddressSystem::kRoad;
  RowArrayWriter zones, details, groups;
  BaseDbVisitor visitor;
  visitor.zone = [&](const ZoneRow& zone) {
    // Road-name zones go out without `ri`; the lot-number branch adds it.
    if (road) {
      zones.Row({{"code", zone.code},
                 {"addr", zone.addr},
                 {"sido", zone.sido},
                 {"gugun", zone.gugun},
                 {"dong", zone.dong}});
    } else {
      zones.Row({{"code", zone.code},
                 {"addr", zone.addr},
                 {"sido", zone.sido},
                 {"gugun", zone.gugun},
                 {"dong", zone.dong},
                 {"ri", zone.ri}});
    }
  };
  visitor.detail = [&](const DetailRow& detail) {
    // Road-name details carry `ddong`, `dnewdong` and `dnewbunji` where lot-number details carry
    // `dbunji`. The other members are the same in both.
    if (road) {
      details.Row({{"code", detail.code},
                   {"dcode", detail.dcode},
                   {"daddr", detail.daddr},
                   {"ddong", detail.ddong},
                   {"dnewdong", detail.dnewdong},
                   {"dnewbunji", detail.dnewbunji},
                   {"gno", detail.gno}});
    } else {
      details.Row({{"code", detail.code},
                   {"dcode", detail.dcode},
                   {"daddr", detail.daddr},
                   {"dbunji", detail.dbunji},
                   {"gno", detail.gno}});
    }
  };
  visitor.group = [&](const GroupRow& group) {
    groups.Row({{"gno", group.gno}, {"gname", group.gname}});
  };
  // The callbacks capture the writers and `road` by reference, so the visitor must not be used
  // after this function returns.
  context.db.Visit(std::get<Account>(account).id, system, visitor);

  // The three counts are read before Finish, which consumes the writers. The arrays are attached
  // to the reply as finished text, apart from the members of `head`.
  Reply reply(Success(zones.rows()));
  reply.head["records_detail"] = std::to_string(details.rows());
  reply.head["records_group"] = std::to_string(groups.rows());
  reply.AddArray("rows", std::move(zones).Finish());
  reply.AddArray("rows_detail", std::move(details).Finish());
  reply.AddArray("rows_group", std::move(groups).Finish());
  return reply;
}

// The account of a save request, which must carry the account's `changeip` as the
// sign-in handed it out.
std::variant<Account, Refusal> SavingAccount(OfficeContext& context, const Form& form) {
  auto account = AccountOf(context, form, "param1");
  if (auto* found = std::get_if<Account>(&account)) {
    // The sent value is trimmed but otherwise has to equal the stored one exactly. An unknown
    // account does not get this far and keeps the refusal from AccountOf.
    if (Trim(form.Value("param7")) != found->changeip) return Refusal{msg::kNoPermission};
  }
  return account;
}

// CODE|BIGO|SIDO|GUGUN|DONG|RI. Lot-number zones send BIGO and SIDO only trimmed; every
// other text field may be the "x" of an empty value.
std::optional<std::vector<ZoneRow>> ReadZones(std::string_view text, AddressSystem system) {
  // Six fields are asked for in both systems. Nothing means a malformed list, which callers must
  // tell apart from a well-formed list without rows.
  std::optional<Rows> rows = ParseRowText(text, 6);
  if (!rows) return std::nullopt;
  const bool road = system == AddressSystem::kRoad;
  std::vector<ZoneRow> zones;
  for (const auto& f : *rows) {
    // Filled by position, so the order must follow ZoneRow. With "x" as BIGO, a road-name zone
    // gets an empty `addr`, while a lot-number zone keeps the "x" as its text.
    zones.push_back({Trim(f[0]), road ? Unmark(f[1]) : Trim(f[1]), road ? Unmark(f[2]) : Trim(f[2]),
                     Unmark(f[3]), Unmark(f[4]), Unmark(f[5])});
  }
  return zones;
}

// CODE|NAME
std::optional<std::vector<GroupRow>> ReadGroups(std::string_view text) {
  std::optional<Rows> rows = ParseRowText(text, 2);
  if (!rows) return std::nullopt;
  std::vector<GroupRow> groups;
  for (const auto& f : *rows) groups.push_back({Trim(f[0]), Unmark(f[1])});
  return groups;
}

// PART|CODE|BIGO|RI|EXT1
std::optional<std::vector<DetailRow>> ReadLotNumberDetails(std::string_view text) {
  std::optional<Rows> rows = ParseRowText(text, 5);
  if (!rows) return std::nullopt;
  std::vector<DetailRow> details;
  for (const auto& f : *rows) {
    // The three empty texts hold the places that ReadRoadDetails fills with town, road name and
    // EXT2; EXT1 comes last in both, so the two functions must change together when DetailRow
    // does.
    details.push_back({Trim(f[0]), Trim(f[1]), Unmark(f[2]), Unmark(f[3]), "", "", "", Trim(f[4])});
  }
  return details;
}

// PART|CODE|BIGO|town|road name|EXT2|EXT1
bool ReadRoadDetails(std::string_view text, std::vector<DetailRow>& details) {
  // Rows are appended to `details`, so one vector can collect several fields. The parse comes
  // first, so a malformed text adds nothing.
  std::optional<Rows> rows = ParseRowText(text, 7);
  if (!rows) return false;
  for (const auto& f : *rows) {
    // The fourth place, which holds RI in lot-number details, stays empty. EXT2 comes before EXT1
    // in the request and keeps that order here.
    details.push_back({Trim(f[0]), Trim(f[1]), Unmark(f[2]), "", Unmark(f[3]), Unmark(f[4]),
                       Trim(f[5]), Trim(f[6])});
  }
  return true;
}

// The group count is a parameter because callers take it from the parsed request, not from the
// upload state.
Json SaveReply(const UploadState& state, size_t groups) {
  Json reply = Success(state.zones);
  reply["records_detail"] = std::to_string(state.details);
  reply["records_group"] = std::to_string(groups);
  return reply;
}

}  // namespace

Answer HandleZoneAddressList(OfficeContext& context, const Form& form) {
  return Fetch(context, form, AddressSystem::kLotNumber);
}

Answer HandleKelvaneList(OfficeContext& context, const Form& form) {
  return Fetch(context, form, AddressSystem::kRoad);
}

// First step of a lot-number save: it sends zones and groups and opens the upload that
// HandleZoneDetailSave then fills. Both lists are checked before the upload is opened, so a
// refused request does not open one.
Answer HandleZoneAddressSave(OfficeContext& context, const Form& form) {
  auto account = SavingAccount(context, form);
  if (auto* refusal = std::get_if<Refusal>(&account)) return *refusal;
  auto zones = ReadZones(form.Value("param8"), AddressSystem::kLotNumber);
  auto groups = ReadGroups(form.Value("param10"));
  if (!zones || !groups) return Refusal{msg::kBadList};
  // Zones are required, whereas an empty group list is accepted.
  if (zones->empty()) return Refusal{msg::kNothingToSave};
  UploadState state =
      context.db.OpenLotNumberUpload(std::get<Account>(account).id, *zones, *groups);
  return SaveReply(state, groups->size());
}

Answer HandleZoneDetailSave(OfficeContext& context, const Form& form) {
  auto account = SavingAccount(context, form);
  if (auto* refusal = std::get_if<Refusal>(&account)) return *refusal;
  const std::string& id = std::get<Account>(account).id;
  // The last request of a save is the one that carries the company name.
  const bool last = form.Has("param6");
  auto details = ReadLotNumberDetails(form.Value("param9"));
  if (!details) {
    // A bad batch breaks the account's upload as well as being refused, since a save completed
    // without these rows would be short.
    context.db.BreakLotNumberUpload(id);
    return Refusal{msg::kBadList};
  }
  std::optional<UploadState> state = context.db.AppendLotNumberDetails(id, *details, last);
  // Details need an upload to go to; without one the client is told to start the save again from
  // its zones.
  if (!state) return Refusal{msg::kNoUpload};
  // The counts come from the upload state, not from the size of this batch.
  Json reply = Success(state->zones);
  reply["records_detail"] = std::to_string(state->details);
  return reply;
}

// Saves road-name data in a single request, so there is no upload to open or finish. ReplaceRoad
// is called after every field has been parsed; a refusal before that leaves the stored road data
// as it was.
Answer HandleKelvaneSave(OfficeContext& context, const Form& form) {
  auto account = SavingAccount(context, form);
  if (auto* refusal = std::get_if<Refusal>(&account)) return *refusal;
  auto zones = ReadZones(form.Value("param8"), AddressSystem::kRoad);
  auto groups = ReadGroups(form.Value("param10"));
  if (!zones || !groups) return Refusal{msg::kBadList};
  if (zones->empty()) return Refusal{msg::kNothingToSave};
  BaseDb data{*zones, {}, *groups};
  // The details are spread over six fields, and param10 is missing from the run because it holds
  // the groups. The rows are joined in the order listed here.
  for (const char* field : {"param9", "param11", "param12", "param13", "param14", "param15"}) {
    if (!ReadRoadDetails(form.Value(field), data.details)) return Refusal{msg::kBadList};
  }
  context.db.ReplaceRoad(std::get<Account>(account).id, data);
  // These are the counts of the parsed request: two zones, five details over the six fields and
  // one group answer "2", "5" and "1".
  return SaveReply(UploadState{data.zones.size(), data.details.size()}, data.groups.size());
}

}  // namespace kelvane::office
