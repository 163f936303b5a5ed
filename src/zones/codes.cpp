/*
 * Turns numbers into zone and detail codes and finds the greatest number a table already uses.
 * Each lookup goes through RunGreatest, which binds the PART, reads the single field and passes
 * its text to NumberFromField. Nothing is kept between calls, so a caller giving out several codes
 * counts on from the result itself.
 */
#include "zones/codes.h"

#include <charconv>
#include <cstdio>

#include "common/text.h"
#include "store/store.h"

namespace kelvane {

namespace {

// Four is a minimum width, not a limit: 7 gives "0007", while 12345 stays "12345".
std::string Padded(std::int64_t number) {
  char text[32];
  std::snprintf(text, sizeof text, "%04lld", static_cast<long long>(number));
  return text;
}

// GROUP is an SQL keyword, so it is read as a table name only inside quotes.
std::string QuotedTable(std::string_view table) { return "\"" + std::string(table) + "\""; }

std::int64_t RunGreatest(TDMF& store, const std::string& statement, std::string_view part,
                         std::string_view tag) {
  Query query(store);
  if (!store.OpenQuery(query, statement, tag, {std::string(part)})) return 0;
  return NumberFromField(query.Field(0));
}

}  // namespace

std::string ZoneCode(std::int64_t number) { return "A" + Padded(number); }

std::string DetailCode(std::int64_t number) { return Padded(number); }

bool IsZoneCode(std::string_view code) {
  // The length is tested first, so front() is never called on an empty code.
  if (code.size() < 5 || code.front() != 'A') return false;
  for (char c : code.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string GreatestZoneNumberSql(std::string_view table) {
  return "SELECT MAX(CAST(SUBSTR(CODE, 2) AS INTEGER)) FROM " + QuotedTable(table) +
         " WHERE PART = ?";
}

std::string GreatestDetailNumberSql(std::string_view table) {
  return "SELECT MAX(CAST(CODE AS INTEGER)) FROM " + QuotedTable(table) + " WHERE PART = ?";
}

std::int64_t GreatestZoneNumber(TDMF& store, std::string_view table, std::string_view zone_part,
                                std::string_view tag) {
  return RunGreatest(store, GreatestZoneNumberSql(table), zone_part, tag);
}

std::int64_t GreatestDetailNumber(TDMF& store, std::string_view table, std::string_view part,
                                  std::string_view tag) {
  return RunGreatest(store, GreatestDetailNumberSql(table), part, tag);
}

std::int64_t GreatestCodeNumber(TDMF& store, std::string_view table, std::string_view part,
                                std::string_view tag) {
  return RunGreatest(store, GreatestDetailNumberSql(table), part, tag);
}

std::int64_t NumberFromField(std::string_view text) {
  const std::string trimmed = Trim(text);
  std::int64_t value = 0;
  const char* end = trimmed.data() + trimmed.size();
  const auto [stop, error] = std::from_chars(trimmed.data(), end, value);
  // The number must fill the whole text: "12x" stops early, and empty or overflowing text sets the
  // error, so each gives 0.
  if (error != std::errc() || stop != end || value < 0) return 0;
  return value;
}

}  // namespace kelvane
