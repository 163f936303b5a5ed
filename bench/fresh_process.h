// Measurements taken in a fresh copy of the benchmark program, so that
// nothing the other benchmarks allocated is counted against them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kelvane {

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when it is missing.
long StatusKb(const char* key);

// Runs this program again with `args` and returns what it printed on standard
// output; nothing when it could not be started or did not exit with 0.
std::optional<std::string> RunThisProgram(std::vector<std::string> args);

}  // namespace kelvane
