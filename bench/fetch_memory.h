// Peak resident memory of a fetch, measured in a fresh process so that
// nothing the other benchmarks allocated is counted: the child signs in to a
// running kelvane-office as the demo shop and fetches its base DB once.
#pragma once

#include <filesystem>
#include <optional>

namespace kelvane {

inline constexpr char kPeakDuringFetchFlag[] = "--peak-during-fetch";

struct FetchMemory {
  long before_kb = 0;  // VmRSS with the store open, before the fetch
  long peak_kb = 0;    // VmHWM after it: the most the process ever held
  long reply_bytes = 0;
};

// The child's side: fetches into the store under `root` from the office's
// HTTP port, prints "<before> <peak> <reply bytes>". Returns the exit status.
int ReportPeakDuringFetch(const char* root, const char* http_port);

// The parent's side: runs this program in that mode.
std::optional<FetchMemory> MeasurePeakDuringFetch(const std::filesystem::path& root, int http_port);

}  // namespace kelvane
