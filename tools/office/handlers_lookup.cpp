// The address-database server: the address catalogue (gugunlist) and the address list of
// a zone (addresslist), both from the data loaded at start-up.
#include "handlers.h"
#include "text.h"

namespace kelvane::office {

namespace {

// "jibun" or "road"; anything else is not a mode.
std::optional<bool> RoadMode(const Form& form) {
  // Blanks around the mode and its case are ignored, so " Road " is true. Callers must test for
  // nothing before they use the value, as false is a valid mode.
  std::string mode = ToLowerAscii(Trim(form.Value("param2")));
  if (mode == "jibun") return false;
  if (mode == "road") return true;
  return std::nullopt;
}

}  // namespace

// Searches the catalogue for towns that match param3. The account, the mode and the search text
// are checked in that order, and the first failure decides the message. A search without a match
// is a success with no rows.
Answer HandleGugunList(OfficeContext& context, const Form& form) {
  auto account = AccountOf(context, form, "param1");
  if (auto* refusal = std::get_if<Refusal>(&account)) return *refusal;
  std::optional<bool> road = RoadMode(form);
  if (!road) return Refusal{msg::kBadRequest};
  std::string text = Trim(form.Value("param3"));
  if (text.empty()) return Refusal{msg::kNoSearchText};
  std::vector<const Town*> towns = context.catalogue.Search(text, *road);
  Json rows = Json::array();
  for (const Town* town : towns) {
    Json row;
    row["sido"] = town->sido;
    row["gugun"] = town->gugun;
    row["dong"] = town->dong;
    row["ri"] = town->ri;
    row["admsrl"] = town->admsrl;
    // `code` and `dongsrl` are cut from `admsrl` by position: "1168010100" gives "11680" and
    // "101". The text needs at least five characters, as substr throws when its start lies past
    // the end.
    row["code"] = town->admsrl.substr(0, 5);
    row["dongsrl"] = town->admsrl.substr(5, 3);
    // `dongtype` is added in road mode alone, "1" for a township and "0" otherwise.
    if (*road) row["dongtype"] = town->township ? "1" : "0";
    rows.push_back(std::move(row));
  }
  Json reply = Success(rows.size());
  reply["rows"] = std::move(rows);
  return reply;
}

Answer HandleAddressList(OfficeContext& context, const Form& form) {
  auto account = AccountOf(context, form, "param1");
  if (auto* refusal = std::get_if<Refusal>(&account)) return *refusal;
  std::optional<bool> road = RoadMode(form);
  if (!road) return Refusal{msg::kBadRequest};
  std::string sido = Trim(form.Value("param3"));
  std::string gugun = Trim(form.Value("param4"));
  std::string dong = Trim(form.Value("param5"));
  // Just `sido` is required here; an empty `gugun` or `dong` is passed on to the catalogue.
  if (sido.empty()) return Refusal{msg::kBadRequest};
  Json rows = Json::array();
  if (*road) {
    for (const ListedComplex& listed : context.catalogue.RoadList(sido, gugun, dong)) {
      Json row;
      // In road mode `ri` carries the road and `bunji` the building, unlike the lot-number rows
      // below, where `bunji` is the lot number and `ri` is not sent.
      row["ri"] = listed.complex->road;
      row["dong"] = listed.township;
      row["bunji"] = listed.complex->building;
      row["apt"] = listed.complex->apt;
      rows.push_back(std::move(row));
    }
  } else {
    // param6 narrows the lot-number list and is not read in road mode.
    std::string ri = Trim(form.Value("param6"));
    for (const ListedComplex& listed : context.catalogue.LotNumberList(sido, gugun, dong, ri)) {
      Json row;
      row["apt"] = listed.complex->apt;
      row["bunji"] = listed.complex->bunji;
      rows.push_back(std::move(row));
    }
  }
  Json reply = Success(rows.size());
  reply["rows"] = std::move(rows);
  return reply;
}

}  // namespace kelvane::office
