// The costs of the zone pages:
//   BM_ShowZone/5000      a click on a zone with 5,000 local details, until the
//                         detail grid is filled (goal 20 ms)
//   BM_CsvExport/5000     "엑셀문서변환" of those 5,000 rows, file on disk (goal 10 ms)
//   BM_CsvPlainWrite/5000 the lower bound of the export: the same bytes written
//                         to a file the plain way
#include <benchmark/benchmark.h>
#include <unistd.h>  // mkdtemp

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/mainf.h"
#include "store/store.h"
#include "zones/csv.h"

namespace kelvane {
namespace {

// Nobody in front of the window: every dialog is answered at once.
class BenchUi : public Ui {
 public:
  MsgButton MessageBox(const std::string&, MsgKind, const std::string&) override {
    return MsgButton::Ok;
  }
  void ShowLoadingPanel() override {}
  void HideLoadingPanel() override {}
  void ProcessEvents() override {}
  std::optional<std::string> SaveFileDialog(const std::string&) override { return save_path; }
  void ShowModal(Form& dialog) override { dialog.Close(); }
  std::string save_path;
};

// A main window over a store with one zone (A0001) of `details` detail rows
// among 20 zones of 100 rows each, so that the zone's rows are found among
// others as in a shop.
class ZoneBench {
 public:
  explicit ZoneBench(int details) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kelvane-zones-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    settings_.root = pattern;
    store_ = std::make_unique<TDMF>(settings_.StoreDir());
    Fill(details);
    form_ = std::make_unique<Tmainf>(*store_, ui_, settings_);
    ui_.save_path = (settings_.root / "zone.csv").string();
    form_->LoadGroup1();
    form_->LoadJibunMaster();
  }
  ~ZoneBench() {
    form_.reset();
    store_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(settings_.root, ignored);
  }
  Tmainf& form() { return *form_; }
  const Settings& settings() const { return settings_; }

 private:
  void Fill(int details) {
    TDMF::Transaction transaction(*store_);
    Query query(*store_);
    const std::string insert =
        "INSERT INTO JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG, RI, EXT1) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
    for (int g = 1; g <= 8; ++g) {
      store_->ExecQuery(query, "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES ('JUSO', ?, ?)",
                        "Bench: ", {std::to_string(g), "그룹" + std::to_string(g)});
    }
    for (int z = 1; z <= 20; ++z) {
      char zone[16];
      std::snprintf(zone, sizeof zone, "A%04d", z);
      store_->ExecQuery(
          query, insert, "Bench: ",
          {"JUSO", zone, "서울특별시 강남구 역삼동", "서울특별시", "강남구", "역삼동", "", ""});
      const int rows = z == 1 ? details : 100;
      for (int d = 1; d <= rows; ++d) {
        char code[16];
        std::snprintf(code, sizeof code, "%04d", d);
        store_->ExecQuery(
            query, "INSERT INTO JIBUN (PART, CODE, BIGO, RI, EXT1) VALUES (?, ?, ?, ?, ?)",
            "Bench: ",
            {"JU" + std::string(zone), code, "래미안 아파트 " + std::to_string(100 + d) + "동",
             std::to_string(100 + d) + "-" + std::to_string(d),
             d % 3 == 0 ? "" : std::to_string(d % 8 + 1)});
      }
    }
    transaction.Commit();
  }

  Settings settings_;
  BenchUi ui_;
  std::unique_ptr<TDMF> store_;
  std::unique_ptr<Tmainf> form_;
};

int ZoneRow(const Tmainf& form) {
  const Grid& zones = form.grd_jibun_master;
  for (int row = zones.FirstDataRow(); row < zones.DataRowsEnd(); ++row) {
    if (zones.Cell(row, jibun_master_col::kCode) == "A0001") return row;
  }
  std::abort();
}

void BM_ShowZone(benchmark::State& state) {
  ZoneBench bench(static_cast<int>(state.range(0)));
  Tmainf& form = bench.form();
  const int row = ZoneRow(form);
  for (auto _ : state) {
    form.grd_jibun_masterClickCell(row, jibun_master_col::kAddress);
    benchmark::DoNotOptimize(form.grd_jibun_detail.RowCount());
  }
  if (form.grd_jibun_detail.DataRowCount() != state.range(0))
    state.SkipWithError("grid not filled");
}
BENCHMARK(BM_ShowZone)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_CsvExport(benchmark::State& state) {
  ZoneBench bench(static_cast<int>(state.range(0)));
  Tmainf& form = bench.form();
  form.grd_jibun_masterClickCell(ZoneRow(form), jibun_master_col::kAddress);
  for (auto _ : state) form.btn_excel_jibunClick();
  const auto size = std::filesystem::file_size(bench.settings().root / "zone.csv");
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_CsvExport)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_CsvPlainWrite(benchmark::State& state) {
  ZoneBench bench(static_cast<int>(state.range(0)));
  Tmainf& form = bench.form();
  form.grd_jibun_masterClickCell(ZoneRow(form), jibun_master_col::kAddress);
  const std::string bytes = GridToCsv(form.grd_jibun_detail);
  const std::string path = (bench.settings().root / "plain.csv").string();
  for (auto _ : state) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
}
BENCHMARK(BM_CsvPlainWrite)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvane
