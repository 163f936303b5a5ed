/*
 * Turns rows read from the local tables into the delimited texts that the save requests carry.
 * Each row appender treats its fields one by one and writes them in a fixed order, and the list
 * builders run an appender over their rows in the order given. Two builders then assemble a whole
 * save: the lot-number one cuts its details into batches, the road-name one spreads them over six
 * fixed texts. No state is kept between calls.
 */
#include "exchange/row_text.h"

#include <algorithm>

#include "common/global_module.h"
#include "common/text.h"

namespace kelvane {

namespace {

// The treatments of a column's text, named as the lists describe them.
std::string Trimmed(std::string_view text) { return Trim(text); }
std::string Stripped(std::string_view text) { return StripSeparators(text, "x"); }
std::string StrippedScrubbed(std::string_view text) { return StripSpecialChars(Stripped(text)); }
std::string WholeNumber(std::string_view text) { return DigitsOrDefault(text, "0"); }

// An empty value still writes its "|", so the fields after it keep their position: code "01" with
// an empty name gives "01|||".
void Field(std::string& out, std::string_view value) {
  out += value;
  out += '|';
}

// The last field closes the row with "||".
void LastField(std::string& out, std::string_view value) {
  out += value;
  out += "||";
}

}  // namespace

void AppendJibunZoneRow(std::string& out, const ZoneRowValues& row) {
  Field(out, Trimmed(row.code));
  Field(out, Trimmed(row.bigo));
  Field(out, Trimmed(row.sido));
  Field(out, StrippedScrubbed(row.gugun));
  Field(out, StrippedScrubbed(row.dong));
  LastField(out, StrippedScrubbed(row.ri));
}

void AppendRoadZoneRow(std::string& out, const ZoneRowValues& row) {
  Field(out, Trimmed(row.code));
  Field(out, Stripped(row.bigo));
  Field(out, Stripped(row.sido));
  Field(out, Stripped(row.gugun));
  Field(out, Stripped(row.dong));
  LastField(out, Stripped(row.ri));
}

void AppendGroupRow(std::string& out, const GroupRowValues& row) {
  Field(out, Trimmed(row.code));
  LastField(out, StrippedScrubbed(row.name));
}

// The note is trimmed after the other treatments, so blanks they leave at its ends go too; RI is
// trimmed before them.
void AppendJibunDetailRow(std::string& out, const JibunDetailValues& row) {
  Field(out, Trimmed(row.part));
  Field(out, Trimmed(row.code));
  Field(out, Trim(StrippedScrubbed(row.bigo)));
  Field(out, StrippedScrubbed(Trim(row.ri)));
  LastField(out, WholeNumber(row.ext1));
}

void AppendRoadDetailRow(std::string& out, const RoadDetailValues& row) {
  // The table keeps a road name without a township in DONG; the head office
  // wants the township and the road name in their own fields.
  const std::string dong = Trim(row.dong);
  // Trimmed before the test below, so an RI of blanks counts as empty. DONG "A" with RI "B" gives
  // town "A" and road "B"; with RI empty, the town is empty and the road is "A".
  const std::string ri = Trim(row.ri);
  const std::string& town = ri.empty() ? std::string() : dong;
  const std::string& road = ri.empty() ? dong : ri;
  Field(out, Trimmed(row.part));
  Field(out, Trimmed(row.code));
  Field(out, StrippedScrubbed(row.bigo));
  Field(out, StrippedScrubbed(town));
  Field(out, StrippedScrubbed(road));
  // EXT2 goes out before EXT1, the reverse of their order in the struct and the query.
  Field(out, WholeNumber(row.ext2));
  LastField(out, WholeNumber(row.ext1));
}

// Even a row of empty fields leaves its separators, so an empty text means there were no rows;
// SaveJibun relies on this to find nothing to save.
std::string JibunZoneText(const std::vector<ZoneRowValues>& rows) {
  std::string text;
  for (const ZoneRowValues& row : rows) AppendJibunZoneRow(text, row);
  return text;
}

std::string RoadZoneText(const std::vector<ZoneRowValues>& rows) {
  std::string text;
  for (const ZoneRowValues& row : rows) AppendRoadZoneRow(text, row);
  return text;
}

std::string GroupText(const std::vector<GroupRowValues>& rows) {
  std::string text;
  for (const GroupRowValues& row : rows) AppendGroupRow(text, row);
  return text;
}

JibunSaveTexts BuildJibunSaveTexts(const std::vector<ZoneRowValues>& zones,
                                   const std::vector<GroupRowValues>& groups,
                                   const std::vector<JibunDetailValues>& details) {
  JibunSaveTexts texts;
  texts.zones = JibunZoneText(zones);
  texts.groups = GroupText(groups);
  texts.detail_batches.reserve(details.size() / kJibunDetailBatchRows + 1);
  std::string pending;
  std::size_t count = 0;
  for (const JibunDetailValues& row : details) {
    AppendJibunDetailRow(pending, row);
    if (++count == kJibunDetailBatchRows) {
      texts.detail_batches.push_back(std::move(pending));
      // A moved-from string has no guaranteed content, so it is cleared before the next batch is
      // built in it.
      pending.clear();
      count = 0;
    }
  }
  // Pushed even when empty, because SaveJibun names the company only with the last batch: 450 rows
  // give 200, 200 and 50, while 400 give 200, 200 and an empty text.
  texts.detail_batches.push_back(std::move(pending));
  return texts;
}

RoadSaveTexts BuildRoadSaveTexts(const std::vector<ZoneRowValues>& zones,
                                 const std::vector<GroupRowValues>& groups,
                                 const std::vector<RoadDetailValues>& details) {
  RoadSaveTexts texts;
  texts.zones = RoadZoneText(zones);
  texts.groups = GroupText(groups);
  for (std::size_t i = 0; i < details.size(); ++i) {
    // Row index 499 falls in text 0, 500 in text 1 and 2500 in text 5; the cap keeps index 3000
    // and beyond inside the six-element array.
    const std::size_t field = std::min<std::size_t>(i / kRoadDetailFieldRows, 5);
    AppendRoadDetailRow(texts.details[field], details[i]);
  }
  return texts;
}

}  // namespace kelvane
