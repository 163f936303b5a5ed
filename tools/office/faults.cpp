/*
 * Turns the --fault arguments into plans and rewrites JSON replies as a plan says. Parse builds
 * the entry list, each entry a plan plus the command it is limited to; For and ForUpdateFile merge
 * the matching entries into a fresh plan and leave the list as it was. ApplyToReply acts on
 * `results`, `records`, `numbers` and `rows_empty`, while the other switches are just carried in
 * the plan. Describe writes a plan back in the names that AddFault reads.
 */
#include "faults.h"

#include "text.h"

namespace kelvane::office {

namespace {

constexpr std::string_view kUpdateFilePrefix = "update/";

// Applies one fault name to `plan`; false when the name is unknown.
bool AddFault(std::string_view name, FaultPlan& plan) {
  // The value of the assignment is returned, so one line both sets the switch and reports the name
  // as known.
  if (name == "slow") return plan.slow = true;
  if (name == "hang") return plan.hang = true;
  if (name == "drip") return plan.drip = true;
  if (name == "html500") return plan.html500 = true;
  if (name == "notjson") return plan.notjson = true;
  if (name == "truncated") return plan.truncated = true;
  if (name == "cut") return plan.cut = true;
  if (name == "numbers") return plan.numbers = true;
  if (name == "rows-empty") return plan.rows_empty = true;
  constexpr std::string_view kResults = "results-";
  constexpr std::string_view kRecords = "records-";
  constexpr std::string_view kBoth = "-records-";
  if (StartsWith(name, kResults)) {
    std::string_view rest = name.substr(kResults.size());
    // "results-0-records-5" leaves "0-records-5" here; the separator is found at 1, which gives
    // results "0" and records "5". Without a separator the whole rest is the results value.
    size_t both = rest.find(kBoth);
    plan.results = std::string(rest.substr(0, both));
    if (both != std::string_view::npos)
      plan.records = std::string(rest.substr(both + kBoth.size()));
    // An empty value makes the fault unknown: "results-" and "results-0-records-" both fail here.
    return !plan.results->empty() && (!plan.records || !plan.records->empty());
  }
  if (StartsWith(name, kRecords)) {
    plan.records = std::string(name.substr(kRecords.size()));
    return !plan.records->empty();
  }
  return false;
}

// Switches add up, but a set `results` or `records` replaces the one merged before it, so the last
// matching --fault decides the value.
void Merge(FaultPlan& into, const FaultPlan& from) {
  into.slow |= from.slow;
  into.hang |= from.hang;
  into.drip |= from.drip;
  into.html500 |= from.html500;
  into.notjson |= from.notjson;
  into.truncated |= from.truncated;
  into.cut |= from.cut;
  into.numbers |= from.numbers;
  into.rows_empty |= from.rows_empty;
  if (from.results) into.results = from.results;
  if (from.records) into.records = from.records;
}

// A value written as a JSON number when the plan asks for numbers and it is one.
Json Member(const std::string& text, bool numbers) {
  long long number = 0;
  // Text that does not parse as an integer stays a text, so "results-abc" together with "numbers"
  // still yields "abc".
  if (numbers && ParseInteger(text, number)) return number;
  return text;
}

}  // namespace

bool FaultPlan::any() const {
  return slow || hang || drip || html500 || notjson || truncated || cut || numbers || rows_empty ||
         results || records;
}

// The order is the fixed one below, not that of the arguments, with commas between the names, as
// in "slow,results-0".
std::string FaultPlan::Describe() const {
  std::string text;
  auto add = [&](bool on, std::string_view name) {
    if (!on) return;
    if (!text.empty()) text += ',';
    text += name;
  };
  add(slow, "slow");
  add(hang, "hang");
  add(drip, "drip");
  add(html500, "html500");
  add(notjson, "notjson");
  add(truncated, "truncated");
  add(cut, "cut");
  add(numbers, "numbers");
  add(rows_empty, "rows-empty");
  if (results) add(true, "results-" + *results);
  if (records) add(true, "records-" + *records);
  return text;
}

std::optional<Faults> Faults::Parse(const std::vector<std::string>& fault_args,
                                    std::string& error) {
  Faults faults;
  for (const std::string& def : fault_args) {
    Entry entry;
    size_t colon = def.find(':');
    // The first colon ends the fault name: "hang:update/a.bin" is "hang" for "update/a.bin". A
    // results or records value therefore cannot contain a colon. Without a colon, substr takes the
    // whole argument and the command stays empty.
    std::string name = def.substr(0, colon);
    if (colon != std::string::npos) {
      entry.command = def.substr(colon + 1);
      const bool update_file = StartsWith(entry.command, kUpdateFilePrefix) &&
                               entry.command.size() > kUpdateFilePrefix.size();
      if (entry.command != "update" && !update_file && !IsCommand(entry.command)) {
        error = "unknown command in --fault " + def;
        return std::nullopt;
      }
    }
    // AddFault may have filled part of the plan before it fails; that does no harm, as the entry
    // and those before it are dropped with the return.
    if (!AddFault(name, entry.plan)) {
      error = "unknown fault " + def;
      return std::nullopt;
    }
    faults.entries_.push_back(std::move(entry));
  }
  return faults;
}

FaultPlan Faults::For(std::string_view command) const {
  FaultPlan plan;
  for (const Entry& entry : entries_) {
    // The comparison is exact, so an entry for "update" or "update/NAME" does not reach a request
    // for another command.
    if (entry.command.empty() || entry.command == command) Merge(plan, entry.plan);
  }
  return plan;
}

FaultPlan Faults::ForUpdateFile(std::string_view name) const {
  const std::string one_file = std::string(kUpdateFilePrefix) + std::string(name);
  FaultPlan plan;
  for (const Entry& entry : entries_) {
    if (entry.command.empty() || entry.command == "update" || entry.command == one_file) {
      Merge(plan, entry.plan);
    }
  }
  return plan;
}

void ApplyToReply(const FaultPlan& plan, Reply& whole) {
  Json& reply = whole.head;
  if (!reply.is_object()) return;
  // The values are set before the number conversion below, so "records-7" with "numbers" is sent
  // as the number 7.
  if (plan.results) reply["results"] = *plan.results;
  if (plan.records) reply["records"] = *plan.records;
  if (plan.numbers) {
    for (const char* member : {"results", "records", "records_detail", "records_group"}) {
      // The test for presence comes first because indexing a missing member of a JSON object would
      // add it.
      if (reply.contains(member) && reply[member].is_string()) {
        reply[member] = Member(reply[member].get<std::string>(), true);
      }
    }
  }
  if (plan.rows_empty) {
    for (const char* member : {"rows", "rows_detail", "rows_group"}) {
      if (reply.contains(member)) reply[member] = Json::array();
    }
    // Large replies keep their row arrays outside `head` as serialised text, so those are emptied
    // separately from the members above.
    for (auto& [name, serialised] : whole.arrays) serialised = "[]";
  }
}

std::string ErrorPage() {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>500 - Internal server "
         "error</title></head>\n<body><h1>Server Error</h1><p>500 - 내부 서버 오류입니다.</p>"
         "</body></html>\n";
}

std::string NotJsonBody() {
  return "Microsoft VBScript runtime error '800a000d'\r\nType mismatch: 'CInt'\r\n"
         "/appdata/kelvane/kelvaneload.asp, line 42\r\n";
}

}  // namespace kelvane::office
