// The rounds of one operation: measured uninterrupted first, then killed at
// random moments, each kill followed by a restart and the operation again.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kill_fixture.h"

namespace kelvane::test {

struct KillScenario {
  std::string name;
  const OfficeProcess* office = nullptr;
  fs::path before_root;  // the root folder as it is before the operation
  Operation operation;
  int rounds = 8;
  // Kills are spread over the transfer, the store's work and the end apart,
  // when the operation changes the store after a transfer.
  bool split_at_change = false;
  // The office as it must be before every run from `before_root`, and how to
  // read the part of it that the operation changes (both optional).
  std::function<void()> reset_office;
  std::function<Rows()> office_state;
};

class KillRounds {
 public:
  explicit KillRounds(KillScenario scenario)
      : s_(std::move(scenario)), random_(KillSeed() ^ std::hash<std::string>{}(s_.name)) {}

  void Run() {
    std::printf("[ kill     ] %s: seed %llu (KELVANE_KILL_SEED repeats it)\n", s_.name.c_str(),
                static_cast<unsigned long long>(KillSeed()));
    ASSERT_NO_FATAL_FAILURE(Measure());
    const std::vector<KillAt> kills = SpreadKills(Windows(), s_.rounds, random_);
    for (std::size_t i = 0; i < kills.size(); ++i) Round(static_cast<int>(i), kills[i]);
    std::ostringstream phases;
    for (const auto& [phase, count] : phases_) phases << "; " << phase << ": " << count;
    std::printf("[ kill     ] %s: uninterrupted %.1f ms (store changes from %.1f ms)%s\n",
                s_.name.c_str(), returned_ms_, changing_ms_, phases.str().c_str());
  }

  // How many kills landed in the phase (KillPhase's names).
  int Kills(const std::string& phase) const {
    auto found = phases_.find(phase);
    return found == phases_.end() ? 0 : found->second;
  }

 private:
  fs::path Root(const std::string& name) const { return work_.path() / name; }

  std::string Context(int round, const ChildRun& run) const {
    std::ostringstream text;
    text << s_.name << " round " << round << ", seed " << KillSeed() << ": " << run.Describe()
         << ", " << KillPhase(run);
    return text.str();
  }

  Rows OfficeState() const { return s_.office_state ? s_.office_state() : Rows{}; }
  void ResetOffice() const {
    if (s_.reset_office) s_.reset_office();
  }

  // Runs the operation to its end on the root; fails the test (and returns
  // false) unless it completed.
  bool RunWhole(const fs::path& root, const std::string& what, ChildRun* out = nullptr) {
    ChildRun run = RunOperation(root, *s_.office, s_.operation, std::nullopt);
    const bool completed = run.exit_code == child_exit::kOk && run.Has(child_mark::kStarted) &&
                           run.Has(child_mark::kReturned);
    EXPECT_TRUE(completed) << s_.name << ", " << what << ": " << run.Describe();
    if (out != nullptr) *out = run;
    return completed;
  }

  // The tables after a start on the root; fails the test (and clears `whole`)
  // when a file did not load whole, or when a script file rebuilds its table
  // as none of `script_states` holds it (no check when there are none).
  Rows RestartedTables(const fs::path& root, const std::string& what, bool* whole = nullptr,
                       const std::vector<const Rows*>& script_states = {}) {
    // Scripts as the template's rebuild the state before: known already.
    const bool read_scripts =
        !script_states.empty() && !SameScripts(root / "ROAD", s_.before_root / "ROAD");
    Restarted restarted = RestartStore(root / "ROAD", read_scripts);
    for (const std::string& problem : restarted.problems) {
      ADD_FAILURE() << s_.name << ", " << what << ": " << problem;
    }
    if (whole != nullptr && !restarted.problems.empty()) *whole = false;
    // Each script is written whole at an orderly end, table by table.
    const std::vector<const char*> tables = read_scripts
                                                ? std::vector<const char*>{"JIBUN", "ROAD", "GROUP"}
                                                : std::vector<const char*>{};
    for (const char* table : tables) {
      const Rows scripted = TableRows(restarted.script_tables, table);
      bool known = false;
      std::ostringstream against;
      for (const Rows* state : script_states) {
        known = known || scripted == TableRows(*state, table);
        against << "\n  against a state: " << Difference(scripted, TableRows(*state, table));
      }
      EXPECT_TRUE(known) << s_.name << ", " << what << ": " << table << ".sql holds a mix"
                         << against.str();
    }
    return restarted.tables;
  }

  // The states before, after one run and after a second run, and how long an
  // uninterrupted run takes.
  void Measure() {
    CopyRoot(s_.before_root, Root("before"));
    before_ = RestartedTables(Root("before"), "before");
    ResetOffice();
    office_before_ = OfficeState();

    CopyRoot(s_.before_root, Root("measure"));
    ChildRun run;
    ASSERT_TRUE(RunWhole(Root("measure"), "uninterrupted run", &run));
    returned_ms_ = run.MsTo(child_mark::kReturned);
    changing_ms_ = run.MsTo(child_mark::kChanging);
    bool whole = true;
    after_ = RestartedTables(Root("measure"), "after one run", &whole);
    office_after_ = OfficeState();
    ChildRun second;
    ASSERT_TRUE(RunWhole(Root("measure"), "second run", &second));
    after_twice_ = RestartedTables(Root("measure"), "after two runs", &whole);
    // The first run is the cold one; a second that did the same work (it
    // changed the store too) tells the warm times the rounds will see.
    if (run.Has(child_mark::kChanging) && second.Has(child_mark::kChanging)) {
      returned_ms_ = std::min(returned_ms_, second.MsTo(child_mark::kReturned));
      changing_ms_ = std::min(changing_ms_, second.MsTo(child_mark::kChanging));
    }
    ASSERT_TRUE(whole);
    if (s_.office_state) {
      ASSERT_NE(office_before_, office_after_) << s_.name << ": the office is not changed";
    } else {
      ASSERT_NE(before_, after_) << s_.name << ": the operation changes nothing to check";
    }
  }

  std::vector<Window> Windows() const {
    // A little past the return, so that the end of the program is hit too.
    const double end = returned_ms_ * 1.15 + 2.0;
    if (s_.split_at_change && changing_ms_ > 0.0) {
      return {{"transfer", child_mark::kStarted, 0.0, changing_ms_},
              {"store", child_mark::kChanging, 0.0, returned_ms_ - changing_ms_},
              {"end", child_mark::kStarted, returned_ms_, end}};
    }
    return {{"whole", child_mark::kStarted, 0.0, end}};
  }

  void Round(int round, const KillAt& kill) {
    const fs::path root = Root("round-" + std::to_string(round));
    ResetOffice();
    CopyRoot(s_.before_root, root);
    const ChildRun run = RunOperation(root, *s_.office, s_.operation, kill);
    const std::string context = Context(round, run);
    ++phases_[KillPhase(run)];
    // Killed, or done before the kill came; anything else is the child's own
    // failure.
    if (!run.killed) {
      ASSERT_EQ(run.exit_code, child_exit::kOk) << context;
    }

    const Rows tables = RestartedTables(root, context, nullptr, {&before_, &after_});
    const bool was_before = tables == before_;
    // Once the operator has seen the operation done, nothing may take it back.
    const bool done = run.Has(child_mark::kDone);
    EXPECT_TRUE(was_before || tables == after_)
        << context << "\n  against before: " << Difference(tables, before_)
        << "\n  against after: " << Difference(tables, after_);
    EXPECT_FALSE(done && was_before && before_ != after_)
        << context << ": the operation had returned done, and the restart finds its change lost";
    if (s_.office_state) {
      const Rows office = OfficeState();
      EXPECT_TRUE(office == office_before_ || office == office_after_)
          << context
          << ": the office holds a mix\n  against before: " << Difference(office, office_before_)
          << "\n  against after: " << Difference(office, office_after_);
      EXPECT_FALSE(done && office != office_after_)
          << context << ": the operation had returned done, and the office holds the old data: "
          << Difference(office, office_after_);
    }

    // The program works on: the same operation, run again, completes.
    if (!RunWhole(root, context + ", run again after the restart")) return;
    const Rows& want = was_before ? after_ : after_twice_;
    const Rows again = RestartedTables(root, context + ", after the run again");
    EXPECT_EQ(again, want) << context
                           << ", run again after the restart: " << Difference(again, want);
    if (s_.office_state) {
      const Rows office = OfficeState();
      EXPECT_EQ(office, office_after_)
          << context << ", run again after the restart: " << Difference(office, office_after_);
    }
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  KillScenario s_;
  std::mt19937_64 random_;
  TempDir work_;
  Rows before_, after_, after_twice_, office_before_, office_after_;
  double returned_ms_ = 0.0;
  double changing_ms_ = -1.0;
  std::map<std::string, int> phases_;
};

}  // namespace kelvane::test
