// The head-office exchange at the size of a large account: 2,000 zones and
// 200,000 detail addresses.
//
//   BM_Fetch             the whole "기초DB가져오기" from a kelvane-office on
//                        loopback: request, reply, parse, replace in one
//                        transaction, zone and group grids refilled. Its
//                        counters split the time: the wait for the office's
//                        reply (the dated copy is written beside it), the
//                        copy's time past the reply, the store's work (parse
//                        and replace) and the rest (the grids refilled).
//   BM_FetchLowerBound   a simdjson parse of the same reply bytes and one
//                        transaction of prepared inserts of the same rows into
//                        fresh table files of the same schema (same checks,
//                        index and syncs, through WAL): no old rows to delete,
//                        nothing to journal.
//   BM_FetchReplaceBound the same over files that already hold the account:
//                        the old rows deleted and the new inserted in one
//                        transaction over both files, through rollback
//                        journals and a super-journal, as the store commits
//                        over several tables so that a power cut keeps both
//                        or neither.
//   BM_OfficeReply       the office's share: the same request and the whole
//                        reply received, nothing done with it.
//   BM_BuildSaveRequests every request body of a lot-number save: row texts
//                        with their treatments, in batches of 200, encoded.
#include <benchmark/benchmark.h>
#include <simdjson.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/mainf.h"
#include "bench_office.h"
#include "bench_ui.h"
#include "exchange/row_text.h"
#include "fetch_memory.h"
#include "net/envelope.h"
#include "net/web_post.h"
#include "shop_data.h"
#include "store/store.h"
#include "store/tables.h"

namespace kelvane {
namespace {

using bench::Account;
using bench::BenchDir;
using bench::Exec;
using bench::LoadOfficeAccount;
using bench::MakeAccount;
using bench::Office;
using bench::OfficeSettings;
using bench_shop::kZones;

// One office with the account loaded, a store and a signed-in window.
struct FetchSetup {
  explicit FetchSetup(int details) : office(dir.path()), store((dir.path() / "root" / "ROAD")) {
    LoadOfficeAccount(dir.path() / "office.db", MakeAccount(details));
    const Settings settings = OfficeSettings(dir.path(), office);
    form = std::make_unique<Tmainf>(store, ui, settings);
    form->UserId = "demo";
  }
  BenchDir dir;
  Office office;
  TDMF store;
  BenchUi ui;
  std::unique_ptr<Tmainf> form;
};

void BM_Fetch(benchmark::State& state) {
  const int details = static_cast<int>(state.range(0));
  FetchSetup setup(details);
  std::size_t reply_bytes = 0;
  // The fetch's three waits, in order: the reply, the copy, the store.
  double reply_ms = 0;
  double copy_ms = 0;
  double store_ms = 0;
  double whole_ms = 0;
  for (auto _ : state) {
    setup.ui.waits_ms.clear();
    const auto start = std::chrono::steady_clock::now();
    setup.form->ReceiveJibunDB();
    whole_ms +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The reply itself is let go once read; the panel counted its bytes.
    reply_bytes = static_cast<std::size_t>(setup.ui.loading_bytes);
    if (setup.form->grd_jibun_master.DataRowCount() != kZones) {
      state.SkipWithError("the zone grid was not refilled");
      break;
    }
    if (setup.ui.waits_ms.size() != 3) {
      state.SkipWithError("the fetch did not wait for a reply, a copy and the store");
      break;
    }
    reply_ms += setup.ui.waits_ms[0];
    copy_ms += setup.ui.waits_ms[1];
    store_ms += setup.ui.waits_ms[2];
  }
  Query query(setup.store);
  setup.store.OpenQuery(query, "SELECT count(*) FROM JIBUN", "Bench: ");
  if (std::stoi(query.Field(0)) != kZones + details) state.SkipWithError("rows missing");
  state.counters["reply_MB"] = static_cast<double>(reply_bytes) / 1e6;
  const double n = static_cast<double>(state.iterations());
  state.counters["reply_wait_ms"] = reply_ms / n;
  state.counters["copy_past_reply_ms"] = copy_ms / n;
  state.counters["store_ms"] = store_ms / n;
  state.counters["rest_ms"] = (whole_ms - reply_ms - copy_ms - store_ms) / n;
}

// Peak resident memory of a fresh process through one fetch of the account,
// against the size of the reply. Goal: at most 3 times the reply.
void BM_FetchPeakMemory(benchmark::State& state) {
  const int details = static_cast<int>(state.range(0));
  BenchDir dir;
  Office office(dir.path());
  LoadOfficeAccount(dir.path() / "office.db", MakeAccount(details));
  std::optional<FetchMemory> memory;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(dir.path() / "root");
    state.ResumeTiming();
    memory = MeasurePeakDuringFetch(dir.path() / "root", office.http_port());
    if (!memory) {
      state.SkipWithError("the fetch in a fresh process failed");
      return;
    }
  }
  const double reply_mb = static_cast<double>(memory->reply_bytes) / 1e6;
  const double peak_mb = static_cast<double>(memory->peak_kb) * 1024 / 1e6;
  state.counters["reply_MB"] = reply_mb;
  state.counters["before_MB"] = static_cast<double>(memory->before_kb) * 1024 / 1e6;
  state.counters["peak_MB"] = peak_mb;
  state.counters["peak_per_reply"] = reply_mb > 0 ? peak_mb / reply_mb : 0;
}

BENCHMARK(BM_FetchPeakMemory)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The reply bytes of the same account, as the office sends them.
std::string OfficeReply(int details) {
  FetchSetup setup(details);
  Settings settings;
  settings.head_http = "http://127.0.0.1:" + std::to_string(setup.office.http_port());
  TWebPost post;
  PrepareRequest(post, settings, "zoneaddresslist", {{"param4", "demo"}});
  if (!post.Post()) throw std::runtime_error("no reply");
  return post.ReplyText;
}

// The table of the store as a bare table: the same fields, the same unique
// index over PART and CODE, no width checks and no NOT NULL.
std::string BareTableSql(const TableDef& table, const std::string& schema) {
  const std::string prefix = schema.empty() ? "" : schema + ".";
  std::string sql = "CREATE TABLE " + prefix + "\"" + std::string(table.name) + "\" (";
  for (std::size_t i = 0; i < table.fields.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += std::string(table.fields[i].name) + " TEXT";
  }
  sql += "); CREATE UNIQUE INDEX " + prefix + std::string(kPrimaryIndex) + " ON \"" +
         std::string(table.name) + "\" (PART, CODE)";
  return sql;
}

// The reply's rows inserted by prepared statements into JIBUN and "GROUP" of
// `db`, straight from the parsed reply.
void InsertReplyRows(sqlite3* db, simdjson::dom::element root) {
  sqlite3_stmt* zone = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG, RI) "
                     "VALUES ('JUSO', ?, ?, ?, ?, ?, ?)",
                     -1, &zone, nullptr);
  auto bind = [](sqlite3_stmt* stmt, int index, simdjson::dom::element value) {
    std::string_view text = value.get_string().value_unsafe();
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
  };
  for (simdjson::dom::element row : root["rows"].get_array()) {
    int i = 1;
    for (const char* name : {"code", "addr", "sido", "gugun", "dong", "ri"}) {
      bind(zone, i++, row[name]);
    }
    sqlite3_step(zone);
    sqlite3_reset(zone);
  }
  sqlite3_finalize(zone);
  sqlite3_stmt* detail = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO JIBUN (PART, CODE, BIGO, RI, EXT1) VALUES (?, ?, ?, ?, ?)",
                     -1, &detail, nullptr);
  for (simdjson::dom::element row : root["rows_detail"].get_array()) {
    int i = 1;
    for (const char* name : {"code", "dcode", "daddr", "dbunji", "gno"}) {
      bind(detail, i++, row[name]);
    }
    sqlite3_step(detail);
    sqlite3_reset(detail);
  }
  sqlite3_finalize(detail);
  sqlite3_stmt* groups = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES ('JUSO', ?, ?)", -1,
                     &groups, nullptr);
  for (simdjson::dom::element row : root["rows_group"].get_array()) {
    bind(groups, 1, row["gno"]);
    bind(groups, 2, row["gname"]);
    sqlite3_step(groups);
    sqlite3_reset(groups);
  }
  sqlite3_finalize(groups);
}

// A JIBUN file with GROUP's file attached, both of the store's schema
// (`checked`) or bare tables, each committing with `journal` and FULL syncs.
sqlite3* OpenBoundFiles(const std::filesystem::path& jibun_file,
                        const std::filesystem::path& group_file, bool checked,
                        const std::string& journal) {
  const TableDef& jibun = StoreTables()[0];
  const TableDef& group = StoreTables()[2];
  const bool fresh = !std::filesystem::exists(jibun_file);
  sqlite3* db = nullptr;
  sqlite3_open(jibun_file.c_str(), &db);
  RegisterStoreFunctions(db);
  Exec(db, "PRAGMA journal_mode = " + journal + "; PRAGMA synchronous = FULL");
  // Like the store, GROUP lives in a file of its own (each file has its PK_SETUP).
  Exec(db, "ATTACH '" + group_file.string() + "' AS group_file");
  Exec(db,
       "PRAGMA group_file.journal_mode = " + journal + "; PRAGMA group_file.synchronous = FULL");
  if (fresh) {
    Exec(db, checked ? CreateTableSql(jibun, "") + ";" + CreateIndexSql(jibun, "")
                     : BareTableSql(jibun, ""));
    Exec(db, checked
                 ? CreateTableSql(group, "group_file") + ";" + CreateIndexSql(group, "group_file")
                 : BareTableSql(group, "group_file"));
  }
  return db;
}

// Parses the reply and, in one transaction, puts its rows in the files of
// `db`; the rows the files held go first when `replace`.
void PutReplyRows(sqlite3* db, const std::string& reply, bool replace) {
  simdjson::dom::parser parser;
  simdjson::padded_string input(reply);
  simdjson::dom::element root = parser.parse(input);
  Exec(db, "BEGIN IMMEDIATE");
  if (replace) Exec(db, "DELETE FROM JIBUN; DELETE FROM \"GROUP\" WHERE PART = 'JUSO'");
  InsertReplyRows(db, root);
  Exec(db, "COMMIT");
}

// The rounds of a bound: each times PutReplyRows over a JIBUN and a GROUP
// file, made fresh or copied from `start`'s pair, opened and closed with the
// timer paused.
void BoundRounds(benchmark::State& state, const std::string& reply, const BenchDir& dir,
                 bool checked, const std::string& journal,
                 const std::pair<std::filesystem::path, std::filesystem::path>* start) {
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::filesystem::path file = dir.path() / ("JIBUN" + std::to_string(round) + ".bin");
    const std::filesystem::path group_file =
        dir.path() / ("GROUP" + std::to_string(round) + ".bin");
    ++round;
    if (start != nullptr) {
      std::filesystem::copy_file(start->first, file);
      std::filesystem::copy_file(start->second, group_file);
    }
    sqlite3* db = OpenBoundFiles(file, group_file, checked, journal);
    state.ResumeTiming();

    PutReplyRows(db, reply, start != nullptr);

    state.PauseTiming();
    sqlite3_close(db);
    std::filesystem::remove(file);
    std::filesystem::remove(group_file);
    state.ResumeTiming();
  }
  state.counters["reply_MB"] = static_cast<double>(reply.size()) / 1e6;
}

// The fetch's bounds: the same parse and the same rows in one transaction,
// into fresh files with tables of the store's schema (`checked`) or bare
// tables, through WAL.
void FetchBound(benchmark::State& state, bool checked) {
  const std::string reply = OfficeReply(static_cast<int>(state.range(0)));
  BenchDir dir;
  BoundRounds(state, reply, dir, checked, "WAL", nullptr);
}

void BM_FetchLowerBound(benchmark::State& state) { FetchBound(state, true); }
void BM_FetchBareBound(benchmark::State& state) { FetchBound(state, false); }

// What a fetch over data already on the PC cannot avoid either: the same
// parse, the old rows deleted and the new ones inserted in one transaction
// over both files, which commits whole across them only through rollback
// journals and a super-journal (as the store's commit over several tables).
// Each round starts from files that hold the same account.
void BM_FetchReplaceBound(benchmark::State& state) {
  const std::string reply = OfficeReply(static_cast<int>(state.range(0)));
  BenchDir dir;
  const std::pair<std::filesystem::path, std::filesystem::path> full{dir.path() / "FULL-JIBUN.bin",
                                                                     dir.path() / "FULL-GROUP.bin"};
  sqlite3* db = OpenBoundFiles(full.first, full.second, true, "truncate");
  PutReplyRows(db, reply, false);
  sqlite3_close(db);
  BoundRounds(state, reply, dir, true, "truncate", &full);
}

// The head office's share of a fetch: the same request, the whole reply
// received and nothing done with it. kelvane-office builds it on the same
// cores as the program runs on; a real head office builds it on its own.
void BM_OfficeReply(benchmark::State& state) {
  const int details = static_cast<int>(state.range(0));
  FetchSetup setup(details);
  Settings settings;
  settings.head_http = "http://127.0.0.1:" + std::to_string(setup.office.http_port());
  std::size_t bytes = 0;
  for (auto _ : state) {
    TWebPost post;
    PrepareRequest(post, settings, "zoneaddresslist", {{"param4", "demo"}});
    if (!post.Post()) {
      state.SkipWithError("no reply");
      break;
    }
    bytes = post.ReplyText.size();
  }
  state.counters["reply_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_BuildSaveRequests(benchmark::State& state) {
  const Account account = MakeAccount(static_cast<int>(state.range(0)));
  const Settings settings;
  FixedClock clock(1700000000);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const JibunSaveTexts texts =
        BuildJibunSaveTexts(account.zones, account.groups, account.details);
    bytes = 0;
    TWebPost post;
    PrepareRequest(post, settings, "zoneaddresssave",
                   {{"param1", "demo"},
                    {"param6", "켈베인 데모점"},
                    {"param7", "127.0.0.1"},
                    {"param8", texts.zones},
                    {"param10", texts.groups}},
                   {}, clock);
    FormFields fields;
    for (const TWebPostItem& item : post.Items) fields.push_back({item.Name, item.Value});
    bytes += FormBody(fields).size();
    for (std::size_t i = 0; i < texts.detail_batches.size(); ++i) {
      FormFields params{{"param1", "demo"}};
      if (i + 1 == texts.detail_batches.size()) params.push_back({"param6", "켈베인 데모점"});
      params.push_back({"param7", "127.0.0.1"});
      params.push_back({"param9", texts.detail_batches[i]});
      bytes += FormBody(EnvelopeFields(*FindCommand("zonedetailsave"), params, clock, 0)).size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["body_MB"] = static_cast<double>(bytes) / 1e6;
}

BENCHMARK(BM_Fetch)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_FetchLowerBound)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_FetchBareBound)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_FetchReplaceBound)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_OfficeReply)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
// The row texts alone, without the form encoding of the bodies.
void BM_BuildSaveTexts(benchmark::State& state) {
  const Account account = MakeAccount(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    JibunSaveTexts texts = BuildJibunSaveTexts(account.zones, account.groups, account.details);
    benchmark::DoNotOptimize(texts);
  }
}

BENCHMARK(BM_BuildSaveTexts)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildSaveRequests)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvane
