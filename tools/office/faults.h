// Faults that tests switch on with --fault NAME[:COMMAND]:
//   slow                 wait --fault-delay-ms before answering
//   hang                 accept the request and never answer
//   drip                 answer at once, but send the body in small pieces spread over
//                        --fault-delay-ms, so that bytes keep coming while it lasts
//   html500              an HTML error page with status 500
//   notjson              status 200 with a body that is not JSON
//   truncated            the first half of a valid reply, as a complete HTTP body
//   cut                  a Content-Length of the whole reply, then the connection closes
//                        after half of it
//   numbers              `results` and `records` as JSON numbers instead of texts
//   rows-empty           every row array emptied, the counts left as they were
//   results-V            `results` set to V (a refusal leaves stored data unchanged)
//   records-V            `records` set to V
//   results-V-records-W  both
// COMMAND limits a fault to one `key1` (or "update" for the update files, "update/NAME"
// for the one update file NAME); without it the fault applies to every request. JSON
// rewriting does not apply to update files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "envelope.h"

namespace kelvane::office {

struct FaultPlan {
  bool slow = false;
  bool hang = false;
  bool drip = false;
  bool html500 = false;
  bool notjson = false;
  bool truncated = false;
  bool cut = false;
  bool numbers = false;
  bool rows_empty = false;
  std::optional<std::string> results;
  std::optional<std::string> records;

  bool any() const;
  // The reply is a refusal: a command that changes data must not run.
  bool refuses() const { return results.has_value() && *results != "1"; }
  std::string Describe() const;
};

class Faults {
 public:
  // Parses the --fault values; on an error returns nothing and says why in `error`.
  static std::optional<Faults> Parse(const std::vector<std::string>& fault_args,
                                     std::string& error);
  FaultPlan For(std::string_view command) const;
  // The plan of an update file: the faults for every request, for "update" and for
  // "update/NAME".
  FaultPlan ForUpdateFile(std::string_view name) const;

 private:
  struct Entry {
    FaultPlan plan;
    std::string command;  // empty: every request
  };
  std::vector<Entry> entries_;
};

// Rewrites `results`, `records` and the row arrays of a reply as the plan says.
void ApplyToReply(const FaultPlan& plan, Reply& reply);

// The bodies of the html500 and notjson faults.
std::string ErrorPage();
std::string NotJsonBody();

}  // namespace kelvane::office
