// kelvane-bench: every benchmark of the program. One hidden mode serves the
// memory benchmark, which measures a fresh process of its own.
#include <benchmark/benchmark.h>

#include <cstring>

#include "resident.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], kelvane::kResidentAfterLoadFlag) == 0) {
    return kelvane::ReportResidentAfterLoad(argv[2]);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
