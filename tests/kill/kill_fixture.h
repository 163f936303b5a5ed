// The operator's operations killed with SIGKILL at random moments, and the
// program started again on the same folder.
//
// Each round copies a prepared root folder, starts the program in a child as
// the entry point builds it (the store on the folder, the main window signed
// in at a kelvane-office on loopback, a person who answers every question with
// OK), marks the moment the operation starts and kills the child a random time
// later. Then the parent starts the store again on the folder and checks that
//   - every table file loads whole: nothing moved aside, nothing rebuilt, the
//     pages pass SQLite's integrity check;
//   - the tables are those before the operation or those after an
//     uninterrupted run of it, never a mix; those after it whenever the
//     child had returned from the operation having done it (the operator
//     had seen it done);
//   - where the operation changes the head office, the office holds the old
//     base DB or the new one, never a mix, and the new one likewise;
//   - the operation run again after the restart completes and gives what an
//     uninterrupted run gives.
// The range of the delays is the time an uninterrupted run takes, measured
// first; kills in the store's work count from its first change. The seed is
// printed; KELVANE_KILL_SEED=<n> repeats the draw (each kill's place in its
// slice of the measured run).
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/mainf.h"
#include "common/settings.h"
#include "login/loginf.h"
#include "store/store.h"
#include "support/fake_ui.h"
#include "support/killed_child.h"
#include "support/office_process.h"
#include "support/store_probe.h"
#include "support/temp_dir.h"

namespace kelvane::test {

namespace fs = std::filesystem;

// Exit codes of a child that failed before it could be killed.
namespace child_exit {
inline constexpr int kOk = 0;
inline constexpr int kNotSignedIn = 20;
inline constexpr int kUnexpectedMessage = 21;
inline constexpr int kNoSuchRow = 22;
inline constexpr int kOperationFailed = 23;
}  // namespace child_exit

// The program as its entry point builds it, on a root folder, pointed at the
// office and signed in there as the demo shop.
class ChildProgram {
 public:
  ChildProgram(const fs::path& root, const OfficeProcess& office)
      : settings_(MakeSettings(root, office)), dm(settings_.StoreDir()), main(dm, ui, settings_) {}

  // The sign-in run of the first timer tick, with the person typing the demo
  // account; true when signed in.
  bool SignIn() {
    ui.on_modal = [](Form& form) {
      auto& login = dynamic_cast<Tloginf&>(form);
      login.FormShow();
      login.txt_id = OfficeProcess::kDemoId;
      login.txt_pass = OfficeProcess::kDemoPassword;
      login.btn_loginClick();
    };
    main.Timer1.SetEnabled(true);
    main.Timer1Timer();
    ui.on_modal = nullptr;
    return main.LoginState == "T" && !main.Closed();
  }

  // Marks kChanging at the first statement that changes the store while
  // armed, so that the parent can tell a kill during the transfer from one
  // during the store's work.
  void WatchChanges(const ChildMarks& marks) {
    watch_ = {&marks, false, false};
    sqlite3_trace_v2(dm.Connection(), SQLITE_TRACE_STMT, &ChildProgram::OnStatement, &watch_);
  }
  void Arm(bool armed) { watch_.armed = armed; }

 private:
  struct Watch {
    const ChildMarks* marks = nullptr;
    bool armed = false;
    bool marked = false;
  };

  static int OnStatement(unsigned, void* context, void* statement, void*) {
    auto* watch = static_cast<Watch*>(context);
    if (watch->armed && !watch->marked &&
        !sqlite3_stmt_readonly(static_cast<sqlite3_stmt*>(statement))) {
      watch->marked = true;
      watch->marks->Mark(child_mark::kChanging);
    }
    return 0;
  }

  static Settings MakeSettings(const fs::path& root, const OfficeProcess& office) {
    Settings settings;
    settings.root = root;
    settings.head_https = office.https_url();
    settings.head_http = office.http_url();
    settings.admin_app = office.admin_url();
    settings.db_server = office.db_server();
    settings.update_url = office.http_url();
    settings.ca_file = office.ca_path().string();
    return settings;
  }

  Settings settings_;
  Watch watch_;

 public:
  FakeUi ui;
  TDMF dm;
  Tmainf main;
};

// One operation of the operator, run by the child once it is signed in.
// Returns a child_exit code: kOk only when the operation did its work and the
// operator was shown nothing but that.
using Operation = std::function<int(ChildProgram&)>;

// Runs the operation in a child on `root`, between the marks, then ends the
// program in order. `kill` as RunInChild.
inline ChildRun RunOperation(const fs::path& root, const OfficeProcess& office,
                             const Operation& operation, std::optional<KillAt> kill) {
  return RunInChild(
      [&](const ChildMarks& marks) {
        ChildProgram program(root, office);
        if (!program.SignIn()) return child_exit::kNotSignedIn;
        program.WatchChanges(marks);
        program.Arm(true);
        marks.Mark(child_mark::kStarted);
        const int result = operation(program);
        marks.Mark(child_mark::kReturned);
        // Written to the pipe, the mark reaches the parent even when the
        // kill comes right after it.
        if (result == child_exit::kOk) marks.Mark(child_mark::kDone);
        program.Arm(false);
        return result;
      },
      kill);
}

// The three tables, whole, in a fixed order; NULL shows as "<null>".
inline Rows DumpTables(TDMF& dm) {
  Rows all;
  for (const char* table : {"JIBUN", "ROAD", "GROUP"}) {
    Rows rows = SelectRows(
        dm, std::string("SELECT '") + table + "', * FROM \"" + table + "\" ORDER BY PART, CODE", {},
        "<null>");
    all.insert(all.end(), rows.begin(), rows.end());
  }
  return all;
}

// What a start of the program on a store folder found.
struct Restarted {
  Rows tables;
  // The tables as the script files alone rebuild them (empty when there were
  // no script files).
  Rows script_tables;
  std::vector<std::string> problems;  // anything that says a file was not whole
};

inline std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The rows of one table in a dump.
inline Rows TableRows(const Rows& dump, const std::string& table) {
  Rows rows;
  for (const auto& row : dump) {
    if (!row.empty() && row[0] == table) rows.push_back(row);
  }
  return rows;
}

// The tables that the script files of the folder rebuild on their own, as
// the store does when the table files are lost. Problems when a script does
// not load whole.
inline Rows TablesFromScripts(const fs::path& store_dir, std::vector<std::string>& problems) {
  TempDir scratch;
  const fs::path copy = scratch.path() / "ROAD";
  fs::create_directories(copy);
  bool any = false;
  for (const TableDef& table : StoreTables()) {
    const fs::path script = store_dir / (std::string(table.name) + ".sql");
    if (!fs::exists(script)) continue;
    fs::copy_file(script, copy / script.filename());
    any = true;
  }
  if (!any) return {};
  Rows tables;
  {
    TDMF dm(copy);
    tables = DumpTables(dm);
  }
  for (const auto& entry : fs::directory_iterator(copy)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".damaged-") != std::string::npos) {
      problems.push_back("a script does not load: " + name);
    }
  }
  return tables;
}

// True when every script file of the folder is byte for byte the one in
// `other` (so it rebuilds what that one rebuilds).
inline bool SameScripts(const fs::path& store_dir, const fs::path& other) {
  for (const TableDef& table : StoreTables()) {
    const std::string name = std::string(table.name) + ".sql";
    if (fs::exists(store_dir / name) != fs::exists(other / name) ||
        ReadText(store_dir / name) != ReadText(other / name)) {
      return false;
    }
  }
  return true;
}

// Starts the store on the folder, as the program does at its start, checks
// that every table loaded from its own file, whole, and ends it in order.
// With `read_scripts`, the script files are looked at first, as the killed
// program left them.
inline Restarted RestartStore(const fs::path& store_dir, bool read_scripts = false) {
  Restarted found;
  if (read_scripts) found.script_tables = TablesFromScripts(store_dir, found.problems);
  const std::string log_before = ReadText(store_dir / "Info.log");
  {
    TDMF dm(store_dir);
    for (const TableDef& table : StoreTables()) {
      if (!dm.IsPersistent(table.name)) {
        found.problems.push_back(std::string(table.name) + " is not on its table file");
        continue;
      }
      Rows check = SelectRows(dm, "PRAGMA \"" + std::string(table.schema) + "\".integrity_check");
      if (check != Rows{{"ok"}}) {
        found.problems.push_back(std::string(table.name) + " fails the integrity check: " +
                                 (check.empty() ? "" : check[0][0]));
      }
    }
    found.tables = DumpTables(dm);
  }
  for (const auto& entry : fs::directory_iterator(store_dir)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".damaged-") != std::string::npos || name.find(".short-") != std::string::npos) {
      found.problems.push_back("moved aside: " + name);
    }
  }
  const std::string log = ReadText(store_dir / "Info.log");
  if (log.size() > log_before.size() &&
      log.find("LoadTables", log_before.size()) != std::string::npos) {
    found.problems.push_back("the start logged: " + log.substr(log_before.size()));
  }
  return found;
}

// Where two dumps part, for a failure message that stays readable.
inline std::string Difference(const Rows& got, const Rows& want) {
  std::ostringstream text;
  text << got.size() << " rows against " << want.size();
  for (std::size_t i = 0; i < got.size() && i < want.size(); ++i) {
    if (got[i] != want[i]) {
      text << "; first difference at row " << i << ":";
      for (const auto& cell : got[i]) text << " [" << cell << "]";
      text << " against";
      for (const auto& cell : want[i]) text << " [" << cell << "]";
      return text.str();
    }
  }
  return text.str();
}

inline void CopyRoot(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::create_directories(to);
  fs::copy(from, to, fs::copy_options::recursive);
}

// The seed of this run: KELVANE_KILL_SEED when set, else a fresh one.
inline std::uint64_t KillSeed() {
  static const std::uint64_t seed = [] {
    if (const char* text = std::getenv("KELVANE_KILL_SEED")) {
      return static_cast<std::uint64_t>(std::strtoull(text, nullptr, 10));
    }
    return (static_cast<std::uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}();
  }();
  return seed;
}

// The kills of the rounds: `rounds` of them spread over the windows (each
// window gets its share of the rounds, each round a random moment of its own
// slice of the window), so that every phase of the operation is hit. A
// window counts from a mark of the child: the store's work from its first
// change, whose moment varies with the transfer before it.
struct Window {
  const char* name;
  char after;  // the mark the window counts from
  double from_ms;
  double to_ms;
};

inline std::vector<KillAt> SpreadKills(const std::vector<Window>& windows, int rounds,
                                       std::mt19937_64& random) {
  std::vector<KillAt> kills;
  const int count = static_cast<int>(windows.size());
  for (int w = 0; w < count; ++w) {
    const int share = rounds / count + (w < rounds % count ? 1 : 0);
    const double width = (windows[w].to_ms - windows[w].from_ms) / share;
    for (int i = 0; i < share; ++i) {
      std::uniform_real_distribution<double> in_slice(windows[w].from_ms + i * width,
                                                      windows[w].from_ms + (i + 1) * width);
      kills.push_back(
          {std::chrono::microseconds(static_cast<std::int64_t>(in_slice(random) * 1000.0)),
           windows[w].after});
    }
  }
  return kills;
}

// Where the kill landed, by the marks the child had written.
inline const char* KillPhase(const ChildRun& run) {
  if (!run.killed) return "ended before the kill";
  if (run.Has(child_mark::kDone)) return "after it returned done";
  if (run.Has(child_mark::kReturned)) return "after it returned";
  if (run.Has(child_mark::kChanging)) return "while it changed the store";
  return "before it changed the store";
}

}  // namespace kelvane::test
