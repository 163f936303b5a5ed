// The store's costs on a full-size shop: 200,000 detail rows.
//   BM_LoadTables    start-up: the tables loaded from their files (goal 0.2 s)
//   BM_SaveTables    end of the program: journals folded, scripts written
//   BM_WriteThrough  one operation changing one row, committed to disk (goal 20 ms)
//   BM_ReadAllDetails reading every detail row once, for scale
//   BM_ResidentAfterLoad memory of a fresh process with the tables loaded
//                    (goal 150 MB resident)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "resident.h"
#include "store/store.h"

namespace kelvane {
namespace {

// One folder per size, filled once per run and removed when the program ends.
class BenchFolder {
 public:
  explicit BenchFolder(int rows) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kelvane-store-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = std::filesystem::path(pattern) / "ROAD";
    Fill(rows);
  }
  ~BenchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_.parent_path(), ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  // Zones of 100 details each, with Korean texts of a usual length.
  void Fill(int rows) {
    TDMF store(path_);
    TDMF::Transaction transaction(store);
    Query query(store);
    const std::string insert =
        "INSERT INTO JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG, RI, EXT1, EXT2, EXT3) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    int zones = (rows + 99) / 100;
    for (int z = 1; z <= zones; ++z) {
      char zone[16];
      std::snprintf(zone, sizeof zone, "A%04d", z);
      store.ExecQuery(query, insert, "Bench: ",
                      {"JUSO", zone, "서울특별시 강남구 역삼동", "서울특별시", "강남구", "역삼동",
                       "", "", "", ""});
      for (int d = 1; d <= 100 && (z - 1) * 100 + d <= rows; ++d) {
        char code[16];
        std::snprintf(code, sizeof code, "%04d", d);
        store.ExecQuery(
            query, insert, "Bench: ",
            {"JU" + std::string(zone), code, "래미안 아파트 " + std::to_string(100 + d) + "동",
             "서울특별시", "강남구", "역삼동", "", std::to_string(d % 8 + 1),
             std::to_string(100 + d) + "-" + std::to_string(d), ""});
      }
    }
    if (!transaction.Commit()) std::abort();
  }

  std::filesystem::path path_;
};

const BenchFolder& FolderWith(int rows) {
  static std::map<int, std::unique_ptr<BenchFolder>> folders;
  auto& folder = folders[rows];
  if (!folder) folder = std::make_unique<BenchFolder>(rows);
  return *folder;
}

void BM_LoadTables(benchmark::State& state) {
  const auto& folder = FolderWith(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto store = std::make_unique<TDMF>(folder.path());
    benchmark::DoNotOptimize(store.get());
    state.PauseTiming();
    if (!store->IsPersistent("JIBUN")) state.SkipWithError("JIBUN was not loaded from its file");
    store.reset();  // the orderly end is measured by BM_SaveTables
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadTables)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_SaveTables(benchmark::State& state) {
  const auto& folder = FolderWith(static_cast<int>(state.range(0)));
  TDMF store(folder.path());
  Query query(store);
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Something in the journal to fold: a zone's details changed.
    store.ExecQuery(query, "UPDATE JIBUN SET EXT3 = ? WHERE PART = 'JUA0001'",
                    "Bench: ", {std::to_string(++round)});
    state.ResumeTiming();
    if (!store.SaveTables()) state.SkipWithError("SaveTables failed");
  }
}
BENCHMARK(BM_SaveTables)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_WriteThrough(benchmark::State& state) {
  const auto& folder = FolderWith(static_cast<int>(state.range(0)));
  TDMF store(folder.path());
  Query query(store);
  int round = 0;
  for (auto _ : state) {
    ++round;
    char zone[16];
    char code[16];
    std::snprintf(zone, sizeof zone, "JUA%04d", round % 2000 + 1);
    std::snprintf(code, sizeof code, "%04d", round % 100 + 1);
    TDMF::Transaction transaction(store);
    bool ok = store.ExecQuery(query, "UPDATE JIBUN SET BIGO = ? WHERE PART = ? AND CODE = ?",
                              "Bench: ", {"고친 이름 " + std::to_string(round), zone, code});
    if (!ok || !transaction.Commit()) state.SkipWithError("the change failed");
  }
}
BENCHMARK(BM_WriteThrough)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_ReadAllDetails(benchmark::State& state) {
  const auto& folder = FolderWith(static_cast<int>(state.range(0)));
  TDMF store(folder.path());
  for (auto _ : state) {
    Query query(store);
    std::size_t bytes = 0;
    int rows = 0;
    store.OpenQuery(query, "SELECT PART, CODE, BIGO, EXT1, EXT2 FROM JIBUN", "Bench: ");
    for (; !query.Eof(); query.Next()) {
      for (int i = 0; i < 5; ++i) bytes += query.Field(i).size();
      ++rows;
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["rows"] = rows;
  }
}
BENCHMARK(BM_ReadAllDetails)->Arg(200000)->Unit(benchmark::kMillisecond);

// The time is that of a process start and load; the figures are the counters.
void BM_ResidentAfterLoad(benchmark::State& state) {
  const auto& folder = FolderWith(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const std::optional<ResidentMemory> memory = MeasureResidentAfterLoad(folder.path());
    if (!memory) {
      state.SkipWithError("the measuring process failed");
      break;
    }
    state.counters["resident_MB"] = static_cast<double>(memory->resident_kb) / 1024.0;
    state.counters["peak_MB"] = static_cast<double>(memory->peak_kb) / 1024.0;
  }
}
BENCHMARK(BM_ResidentAfterLoad)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace kelvane
