// The loop of the power-cut tests: an operation run again and again with the
// power going at its 1st, 2nd, 3rd ... sync point, until a run completes
// without reaching the chosen one (the power then goes right after it has
// returned), and for each point in each variant of what reaches the disk
// (lost, kept, torn): the store dropped without its orderly end, the files
// set as a restart finds them, the store opened fresh and checked.
//
// KELVANE_CRASH_SEED=<n> replays the torn variant's mixes of a failure (its
// message names the seed); KELVANE_CRASH_POINT=<n> runs that point alone.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "support/crash_vfs.h"

namespace kelvane::test {

inline constexpr std::array<CrashVariant, 3> kCrashVariants = {
    CrashVariant::kLost, CrashVariant::kKept, CrashVariant::kTorn};

inline std::uint64_t CrashSeedBase() {
  const char* text = std::getenv("KELVANE_CRASH_SEED");
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : 20261218;
}

inline int OnlyCrashPoint() {
  const char* text = std::getenv("KELVANE_CRASH_POINT");
  return text != nullptr && *text != '\0' ? std::atoi(text) : 0;
}

// How the long loops (the fetch's and the group deletion's few dozen sync
// points) keep CI's time modest: every point in the lost variant (the harsh
// one), the first nine points in every variant, and past them the kept and
// the torn variant each at every fifth point, the two lanes set apart and
// shifted by the seed, so that another seed covers other points. Every
// operation's end runs in every variant, and every other operation has nine
// points or fewer. KELVANE_CRASH_ALL=1 runs every point in every variant.
inline bool SampledCrashPoint(int point, CrashVariant variant) {
  if (std::getenv("KELVANE_CRASH_ALL") != nullptr || point <= 9) return true;
  const int lane = variant == CrashVariant::kKept ? 0 : 2;
  return (point + lane + static_cast<int>(CrashSeedBase() % 5)) % 5 == 0;
}

struct CrashPoint {
  int sync_point = 0;   // where the power was to go
  bool inside = false;  // it went there, inside the operation (else after it)
  int points_met = 0;   // sync points the run met
  CrashVariant variant = CrashVariant::kLost;
  std::uint64_t seed = 0;  // the torn variant's
};

inline std::string Describe(const CrashPoint& point) {
  std::string text = point.inside ? "power cut at sync point " + std::to_string(point.sync_point)
                                  : "power cut after the operation returned (it met " +
                                        std::to_string(point.points_met) + " sync points)";
  text += ", unsynced changes " + CrashVariantName(point.variant);
  if (point.variant == CrashVariant::kTorn) {
    text += " with seed " + std::to_string(point.seed) +
            " (replay: KELVANE_CRASH_SEED=" + std::to_string(CrashSeedBase()) +
            " KELVANE_CRASH_POINT=" + std::to_string(point.sync_point) + ")";
  }
  return text;
}

struct CrashLoop {
  std::string name;              // for the messages
  std::filesystem::path folder;  // what the power cut freezes
  // Puts the data back (nothing recorded).
  std::function<void()> reset;
  // Runs the operation with the cut armed; true when the operator was told
  // it was done.
  std::function<bool()> operation;
  // Drops the store without its orderly end, runs its argument (the files as
  // a restart finds them) and opens the store again.
  std::function<void(const std::function<void()>&)> restart;
  // Looks at the restarted store.
  std::function<void(const CrashPoint&, bool told_done)> check;
  // Whether a point runs in the kept and torn variants too (the lost one
  // always runs, and every variant runs after the operation's end).
  // Empty: every point in every variant.
  std::function<bool(int point, CrashVariant variant)> sampled = SampledCrashPoint;
};

struct CrashLoopResult {
  int runs = 0;
  int sync_points = 0;  // the operation's sync points, met in a run without a cut inside
  std::array<double, 3> seconds{};  // per variant
};

inline CrashLoopResult RunCrashLoop(CrashVfs& vfs, const CrashLoop& loop, int max_points = 400) {
  CrashLoopResult result;
  const std::uint64_t base = CrashSeedBase();
  const int only = OnlyCrashPoint();
  int point = only > 0 ? only : 1;
  for (; point <= max_points; ++point) {
    bool completed = false;
    for (std::size_t v = 0; v < kCrashVariants.size(); ++v) {
      const CrashVariant variant = kCrashVariants[v];
      // A point the operation does not reach is its end, run in every variant.
      if (v > 0 && !completed && only == 0 && loop.sampled && !loop.sampled(point, variant)) {
        continue;
      }
      const auto started = std::chrono::steady_clock::now();
      loop.reset();
      if (::testing::Test::HasFatalFailure()) return result;
      CrashPoint run{point, false, 0, variant, base * 1000003u + static_cast<std::uint64_t>(point)};
      vfs.Arm(loop.folder, point);
      const bool told_done = loop.operation();
      run.inside = vfs.CutAtSyncPoint();
      run.points_met = vfs.SyncPoints();
      vfs.CutNow();
      loop.restart([&] { vfs.Restart(variant, run.seed); });
      ++result.runs;
      {
        SCOPED_TRACE(loop.name + ": " + Describe(run));
        for (const std::string& file : vfs.MovedUnsynced()) {
          ADD_FAILURE() << file << " was renamed with writes not yet synced: a restart can "
                        << "find its new name without them";
        }
        loop.check(run, told_done);
      }
      result.seconds[v] +=
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      if (::testing::Test::HasFailure()) return result;
      if (!run.inside) {
        completed = true;
        result.sync_points = run.points_met;
      }
    }
    if (completed || only > 0) break;
  }
  if (only == 0) {
    EXPECT_LE(point, max_points) << loop.name << " never got past its sync points";
    // An operation that changes the store makes its change durable through
    // at least one sync; a loop that never cut would pass unseen.
    EXPECT_GE(result.sync_points, 1) << loop.name << " met no sync point: nothing was cut";
  }
  std::printf("%s: %d sync points, %d runs; seconds lost %.1f, kept %.1f, torn %.1f\n",
              loop.name.c_str(), result.sync_points, result.runs, result.seconds[0],
              result.seconds[1], result.seconds[2]);
  return result;
}

}  // namespace kelvane::test
