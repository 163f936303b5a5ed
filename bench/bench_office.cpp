/*
 * Builds a repeatable account by index arithmetic, starts a kelvane-office child process, and
 * writes the account into that child's SQLite database through a separate connection. The Office
 * constructor returns only once the child has printed its HTTP port, which OfficeSettings then
 * puts into the addresses a client uses. LoadOfficeAccount creates no tables, so they must exist
 * in the database before it runs.
 */
#include "bench_office.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <stdexcept>

#include "shop_data.h"

extern char** environ;

namespace kelvane::bench {

using bench_shop::kBuildings;
using bench_shop::kDongs;
using bench_shop::kGroups;
using bench_shop::kZones;

// Pads with zeros on the left and never cuts: 7 at width 4 gives "0007", while 12345 stays
// "12345".
std::string Padded(int number, int width) {
  std::string digits = std::to_string(number);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

std::string ZoneCodeOf(int zone) { return "A" + Padded(zone, 4); }

// Every value follows from its index alone, so two calls with the same count give equal accounts.
Account MakeAccount(int details) {
  Account account;
  for (int z = 0; z < kZones; ++z) {
    const char* dong = kDongs[z % 6];
    account.zones.push_back({ZoneCodeOf(z + 1), std::string("서울특별시 강남구 ") + dong,
                             "서울특별시", "강남구", dong, ""});
  }
  for (int d = 0; d < details; ++d) {
    // The second value goes up by one after each full round over the zones, so no zone gets the
    // same detail code twice. With 2,000 zones, d = 4001 lands in zone A0002 with code "0003".
    account.details.push_back({"JU" + ZoneCodeOf(d % kZones + 1), Padded(d / kZones + 1, 4),
                               std::string(kBuildings[d % 6]) + " " + std::to_string(d % 30 + 101) +
                                   "동 관리사무소 옆 상가",
                               std::to_string(d % 900 + 1) + "-" + std::to_string(d % 40),
                               std::to_string(d % 9)});
  }
  for (int g = 0; g < 8; ++g) account.groups.push_back({std::to_string(g + 1), kGroups[g]});
  return account;
}

BenchDir::BenchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kelvane-bench-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so `pattern` holds the real folder name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

BenchDir::~BenchDir() {
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

Office::Office(const std::filesystem::path& folder, const std::filesystem::path& data) {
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
                                   data.string()};
  // These pointers lead into the strings of `args`, which must stay unchanged until the spawn; the
  // null pointer ends the list.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int out[2];
  // Close-on-exec drops both pipe ends in the child, while the copy made by dup2 below stays open
  // as its standard output.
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
  // The 100 ms poll brings a silent child back to the deadline check, so the wait ends after about
  // 60 seconds.
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd wait{out[0], POLLIN, 0};
    if (::poll(&wait, 1, 100) <= 0) continue;
    char buffer[512];
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    // End of file arrives here when the child exits early, because the parent has already closed
    // its own write end.
    if (got <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(got));
    std::smatch match;
    if (std::regex_search(seen, match, listening)) {
      http_port_ = std::stoi(match[1]);
      break;
    }
  }
  ::close(out[0]);
  // A port of 0 covers the timeout, the early exit and the failed read alike. Stop is called by
  // hand because a constructor that throws never gets its destructor run.
  if (http_port_ == 0) {
    Stop();
    throw std::runtime_error("kelvane-office did not come up: " + seen);
  }
}

Office::~Office() { Stop(); }

// Resetting pid_ makes a second call harmless, as when the destructor follows an explicit Stop.
// The wait reaps the child and has no time limit.
void Office::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

Settings OfficeSettings(const std::filesystem::path& folder, const Office& office) {
  Settings settings;
  settings.root = folder / "root";
  settings.head_http = "http://127.0.0.1:" + std::to_string(office.http_port());
  settings.db_server = "127.0.0.1:" + std::to_string(office.http_port());
  return settings;
}

// `sql` may hold several statements separated by semicolons; the first failure ends the run. The
// message is copied before SQLite's buffer is freed.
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
  // The running office uses the same file, so a lock it holds is waited out for up to 10 seconds.
  sqlite3_busy_timeout(db, 10000);
  // Takes the write lock at the start, and the office sees none of the changes until COMMIT.
  Exec(db, "BEGIN IMMEDIATE");
  // Clearing the old rows first lets a repeated load replace the account instead of adding to it.
  Exec(db,
       "DELETE FROM zone WHERE account = 'demo'; DELETE FROM detail WHERE account = 'demo';"
       "DELETE FROM address_group WHERE account = 'demo'");
  // Values are bound by position, so each row must list them in the order of the question marks in
  // `sql`.
  auto insert = [&](const std::string& sql, const std::vector<std::vector<std::string>>& rows) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    for (const auto& row : rows) {
      for (std::size_t i = 0; i < row.size(); ++i) {
        sqlite3_bind_text(stmt, static_cast<int>(i) + 1, row[i].c_str(), -1, SQLITE_TRANSIENT);
      }
      if (sqlite3_step(stmt) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
      // A stepped statement must be reset before it accepts the next row's values.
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
  // The names shift here: a detail's part goes into the column `code`, and its own code into
  // `dcode`.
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

}  // namespace kelvane::bench
