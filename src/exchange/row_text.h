// The row texts in which the base DB travels to the head office: each row is
// its fields joined by "|" and closed by "||", the rows one after the other.
// Nothing is escaped, so each field is treated first and the separator
// characters never reach the text. The order of the treatments matters: a
// value of only "*" becomes "x" when stripped and stays "x" when scrubbed
// after it, but would become "" the other way round.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

// Lot-number and road-name zones (JIBUN / ROAD rows of PART "JUSO" / "ROAD").
struct ZoneRowValues {
  std::string code, bigo, sido, gugun, dong, ri;
};
// Group rows of either address system.
struct GroupRowValues {
  std::string code, name;
};
// Lot-number detail rows.
struct JibunDetailValues {
  std::string part, code, bigo, ri, ext1;
};
// Road-name detail rows.
struct RoadDetailValues {
  std::string part, code, bigo, dong, ri, ext1, ext2;
};

// One row of each list, appended to `out` (closed by "||").
void AppendJibunZoneRow(std::string& out, const ZoneRowValues& row);
void AppendRoadZoneRow(std::string& out, const ZoneRowValues& row);
void AppendGroupRow(std::string& out, const GroupRowValues& row);
void AppendJibunDetailRow(std::string& out, const JibunDetailValues& row);
void AppendRoadDetailRow(std::string& out, const RoadDetailValues& row);

// The lists' texts: the rows in the order given.
std::string JibunZoneText(const std::vector<ZoneRowValues>& rows);
std::string RoadZoneText(const std::vector<ZoneRowValues>& rows);
std::string GroupText(const std::vector<GroupRowValues>& rows);

// The lot-number save: the zone request's two texts, then the detail rows in
// batches of 200. `detail_batches` always ends with the text of the last
// detail request (the rows left over, possibly none), so it holds at least
// one text; every text before it holds exactly 200 rows.
inline constexpr std::size_t kJibunDetailBatchRows = 200;
struct JibunSaveTexts {
  std::string zones;
  std::string groups;
  std::vector<std::string> detail_batches;
};
JibunSaveTexts BuildJibunSaveTexts(const std::vector<ZoneRowValues>& zones,
                                   const std::vector<GroupRowValues>& groups,
                                   const std::vector<JibunDetailValues>& details);

// The road-name save's one request: detail rows 1-500 go to param9, 501-1000
// to param11, then param12, param13, param14, and every row from 2501 on to
// param15. All six texts are always there, empty when they hold no row.
inline constexpr std::size_t kRoadDetailFieldRows = 500;
inline constexpr const char* kRoadDetailFields[6] = {"param9",  "param11", "param12",
                                                     "param13", "param14", "param15"};
struct RoadSaveTexts {
  std::string zones;
  std::string groups;
  std::string details[6];
};
RoadSaveTexts BuildRoadSaveTexts(const std::vector<ZoneRowValues>& zones,
                                 const std::vector<GroupRowValues>& groups,
                                 const std::vector<RoadDetailValues>& details);

}  // namespace kelvane
