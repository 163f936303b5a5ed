// Zone and detail codes. A zone code is "A" and its number with zeros in front
// up to four digits (A0001 … A9999, then A10000); a detail code is its number
// the same way (0001 … 9999, then 10000). The greatest code of a table is
// always found by its number: as text "A9999" sorts after "A10000" and "9999"
// after "10000", which would hand out a code that exists already.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvane {

class TDMF;

std::string ZoneCode(std::int64_t number);
std::string DetailCode(std::int64_t number);

// True for "A" followed by at least four ASCII digits.
bool IsZoneCode(std::string_view code);

// A query that yields one row with one field: the greatest number among the
// codes of the rows whose PART is the statement's only parameter; NULL (read
// as empty) when there is none. `table` is one of the store's tables ("JIBUN",
// "ROAD", "GROUP"), never a value from outside.
//   zone numbers:   the digits after the "A" of zone rows (PART "JUSO"/"ROAD")
//   detail numbers: the whole code of a zone's detail rows (PART "JUA0001" …)
std::string GreatestZoneNumberSql(std::string_view table);
std::string GreatestDetailNumberSql(std::string_view table);

// Runs those queries on the store with `tag` for the log. 0 when there is no
// such row or the query failed (logged under the tag).
std::int64_t GreatestZoneNumber(TDMF& store, std::string_view table, std::string_view zone_part,
                                std::string_view tag);
std::int64_t GreatestDetailNumber(TDMF& store, std::string_view table, std::string_view part,
                                  std::string_view tag);
// The same for codes that are plain numbers of other kinds (group codes).
std::int64_t GreatestCodeNumber(TDMF& store, std::string_view table, std::string_view part,
                                std::string_view tag);

// The number a MAX(...) field holds: 0 for empty, negative or unreadable text.
std::int64_t NumberFromField(std::string_view text);

}  // namespace kelvane
