// Resident memory of a process that has loaded a store, measured in a fresh
// process so that nothing the other benchmarks allocated is counted.
#pragma once

#include <filesystem>
#include <optional>

namespace kelvane {

inline constexpr char kResidentAfterLoadFlag[] = "--resident-after-load";

struct ResidentMemory {
  long resident_kb = 0;  // VmRSS once the tables are loaded
  long peak_kb = 0;      // VmHWM: the most the process held at any time
};

// The child's side: loads the store in `store_dir`, prints "<VmRSS> <VmHWM>"
// in kB on standard output. Returns the process's exit status.
int ReportResidentAfterLoad(const char* store_dir);

// The parent's side: runs this program in that mode on `store_dir`.
std::optional<ResidentMemory> MeasureResidentAfterLoad(const std::filesystem::path& store_dir);

}  // namespace kelvane
