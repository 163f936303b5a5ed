// The head-office exchange at the size of a large account: 2,000 zones and
// 200,000 detail addresses.
//
//   BM_Fetch             the whole "기초DB가져오기" from a kelvane-office on
//                        loopback: request, reply, parse, replace in one
//                        transaction, zone and group grids refilled.
//   BM_FetchLowerBound   what no fetch can avoid: a simdjson parse of the same
//                        reply bytes and one transaction of prepared inserts
//                        of the same rows into a fresh table file of the same
//                        schema (same checks, index, WAL and syncs).
//   BM_BuildSaveRequests every request body of a lot-number save: row texts
//                        with their treatments, in batches of 200, encoded.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <simdjson.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/mainf.h"
#include "exchange/row_text.h"
#include "net/envelope.h"
#include "net/web_post.h"
#include "shop_data.h"
#include "store/store.h"
#include "store/tables.h"

extern char** environ;

namespace kelvane {
namespace {

using bench_shop::kBuildings;
using bench_shop::kDongs;
using bench_shop::kGroups;
using bench_shop::kZones;

std::string Padded(int number, int width) {
  std::string digits = std::to_string(number);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

std::string ZoneCodeOf(int zone) { return "A" + Padded(zone, 4); }

// The generated account, the same for every benchmark.
struct Account {
  std::vector<ZoneRowValues> zones;
  std::vector<JibunDetailValues> details;
  std::vector<GroupRowValues> groups;
};

Account MakeAccount(int details) {
  Account account;
  for (int z = 0; z < kZones; ++z) {
    const char* dong = kDongs[z % 6];
    account.zones.push_back({ZoneCodeOf(z + 1), std::string("서울특별시 강남구 ") + dong,
                             "서울특별시", "강남구", dong, ""});
  }
  for (int d = 0; d < details; ++d) {
    account.details.push_back({"JU" + ZoneCodeOf(d % kZones + 1), Padded(d / kZones + 1, 4),
                               std::string(kBuildings[d % 6]) + " " + std::to_string(d % 30 + 101) +
                                   "동 관리사무소 옆 상가",
                               std::to_string(d % 900 + 1) + "-" + std::to_string(d % 40),
                               std::to_string(d % 9)});
  }
  for (int g = 0; g < 8; ++g) account.groups.push_back({std::to_string(g + 1), kGroups[g]});
  return account;
}

// A fresh folder under the temporary folder, removed at the end.
class BenchDir {
 public:
  BenchDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kelvane-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~BenchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The built kelvane-office on free loopback ports, with its own database.
class Office {
 public:
  explicit Office(const std::filesystem::path& folder) {
    std::vector<std::string> args = {KELVANE_OFFICE_PATH,
                                     "--http-port",
                                     "0",
                                     "--https-port",
                                     "0",
                                     "--admin-port",
                                     "0",
                                     "--db",
                                     (folder / "office.db").string(),
                                     "--cert-dir",
                                     (folder / "certs").string(),
                                     "--data",
                                     KELVANE_DATA_DIR};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) throw std::runtime_error("cannot start kelvane-office");
    const std::regex listening(R"(listening http=(\d+))");
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd wait{out[0], POLLIN, 0};
      if (::poll(&wait, 1, 100) <= 0) continue;
      char buffer[512];
      const ssize_t got = ::read(out[0], buffer, sizeof buffer);
      if (got <= 0) break;
      seen.append(buffer, static_cast<std::size_t>(got));
      std::smatch match;
      if (std::regex_search(seen, match, listening)) {
        http_port_ = std::stoi(match[1]);
        break;
      }
    }
    ::close(out[0]);
    if (http_port_ == 0) {
      Stop();
      throw std::runtime_error("kelvane-office did not come up: " + seen);
    }
  }
  ~Office() { Stop(); }

  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  int http_port() const { return http_port_; }

 private:
  pid_t pid_ = -1;
  int http_port_ = 0;
};

void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error != nullptr ? error : "?";
    sqlite3_free(error);
    throw std::runtime_error(message + ": " + sql);
  }
}

// Puts the account straight into the office's database, as a finished save
// would have left it.
void LoadOfficeAccount(const std::filesystem::path& office_db, const Account& account) {
  sqlite3* db = nullptr;
  if (sqlite3_open(office_db.c_str(), &db) != SQLITE_OK) throw std::runtime_error("office db");
  sqlite3_busy_timeout(db, 10000);
  Exec(db, "BEGIN IMMEDIATE");
  Exec(db,
       "DELETE FROM zone WHERE account = 'demo'; DELETE FROM detail WHERE account = 'demo';"
       "DELETE FROM address_group WHERE account = 'demo'");
  auto insert = [&](const std::string& sql, const std::vector<std::vector<std::string>>& rows) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    for (const auto& row : rows) {
      for (std::size_t i = 0; i < row.size(); ++i) {
        sqlite3_bind_text(stmt, static_cast<int>(i) + 1, row[i].c_str(), -1, SQLITE_TRANSIENT);
      }
      if (sqlite3_step(stmt) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
      sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
  };
  std::vector<std::vector<std::string>> rows;
  for (const auto& z : account.zones)
    rows.push_back({z.code, z.bigo, z.sido, z.gugun, z.dong, z.ri});
  insert(
      "INSERT INTO zone (account, system, pending, code, addr, sido, gugun, dong, ri) "
      "VALUES ('demo', 'jibun', 0, ?, ?, ?, ?, ?, ?)",
      rows);
  rows.clear();
  for (const auto& d : account.details) rows.push_back({d.part, d.code, d.bigo, d.ri, d.ext1});
  insert(
      "INSERT INTO detail (account, system, pending, code, dcode, daddr, dbunji, ddong, "
      "dnewdong, dnewbunji, gno) VALUES ('demo', 'jibun', 0, ?, ?, ?, ?, '', '', '', ?)",
      rows);
  rows.clear();
  for (const auto& g : account.groups) rows.push_back({g.code, g.name});
  insert(
      "INSERT INTO address_group (account, system, pending, gno, gname) "
      "VALUES ('demo', 'jibun', 0, ?, ?)",
      rows);
  Exec(db, "COMMIT");
  sqlite3_close(db);
}

// Nobody in front of the window: every question is answered OK.
class BenchUi : public Ui {
 public:
  MsgButton MessageBox(const std::string&, MsgKind kind, const std::string& text) override {
    if (kind != MsgKind::Question) last_message = text;
    return MsgButton::Ok;
  }
  void ShowLoadingPanel() override {}
  void HideLoadingPanel() override {}
  void ProcessEvents() override {}
  std::optional<std::string> SaveFileDialog(const std::string&) override { return {}; }
  void ShowModal(Form& dialog) override { dialog.Close(); }
  std::string last_message;
};

// One office with the account loaded, a store and a signed-in window.
struct FetchSetup {
  explicit FetchSetup(int details) : office(dir.path()), store((dir.path() / "root" / "ROAD")) {
    LoadOfficeAccount(dir.path() / "office.db", MakeAccount(details));
    Settings settings;
    settings.root = dir.path() / "root";
    settings.head_http = "http://127.0.0.1:" + std::to_string(office.http_port());
    settings.db_server = "127.0.0.1:" + std::to_string(office.http_port());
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
  for (auto _ : state) {
    setup.form->ReceiveJibunDB();
    reply_bytes = setup.form->WebPost_Server().ReplyText.size();
    if (setup.form->grd_jibun_master.DataRowCount() != kZones) {
      state.SkipWithError("the zone grid was not refilled");
      break;
    }
  }
  Query query(setup.store);
  setup.store.OpenQuery(query, "SELECT count(*) FROM JIBUN", "Bench: ");
  if (std::stoi(query.Field(0)) != kZones + details) state.SkipWithError("rows missing");
  state.counters["reply_MB"] = static_cast<double>(reply_bytes) / 1e6;
}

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

void BM_FetchLowerBound(benchmark::State& state) {
  const int details = static_cast<int>(state.range(0));
  const std::string reply = OfficeReply(details);
  BenchDir dir;
  const TableDef& jibun = StoreTables()[0];
  const TableDef& group = StoreTables()[2];
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::filesystem::path file = dir.path() / ("JIBUN" + std::to_string(round++) + ".bin");
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    RegisterStoreFunctions(db);
    Exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL");
    Exec(db, CreateTableSql(jibun, "") + ";" + CreateIndexSql(jibun, ""));
    // Like the store, GROUP lives in a file of its own (each file has its PK_SETUP).
    const std::filesystem::path group_file =
        dir.path() / ("GROUP" + std::to_string(round) + ".bin");
    Exec(db, "ATTACH '" + group_file.string() + "' AS group_file");
    Exec(db, "PRAGMA group_file.journal_mode = WAL; PRAGMA group_file.synchronous = FULL");
    Exec(db, CreateTableSql(group, "group_file") + ";" + CreateIndexSql(group, "group_file"));
    state.ResumeTiming();

    simdjson::dom::parser parser;
    simdjson::padded_string input(reply);
    simdjson::dom::element root = parser.parse(input);
    Exec(db, "BEGIN IMMEDIATE");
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
    Exec(db, "COMMIT");

    state.PauseTiming();
    sqlite3_close(db);
    std::filesystem::remove(file);
    state.ResumeTiming();
  }
  state.counters["reply_MB"] = static_cast<double>(reply.size()) / 1e6;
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
