// kelvane-bench: every benchmark of the program. Two hidden modes serve the
// memory benchmarks, each of which measures a fresh process of its own.
#include <benchmark/benchmark.h>

#include <cstring>

#include "fetch_memory.h"
#include "resident.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], kelvane::kResidentAfterLoadFlag) == 0) {
    return kelvane::ReportResidentAfterLoad(argv[2]);
  }
  if (argc == 4 && std::strcmp(argv[1], kelvane::kPeakDuringFetchFlag) == 0) {
    return kelvane::ReportPeakDuringFetch(argv[2], argv[3]);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
