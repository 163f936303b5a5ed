// A power cut for the program's own file layer (scripts, settings, CSV, the
// atomic replacement, moving a file aside), as the crash VFS makes one below
// SQLite. Through the layer's hooks it follows every file the layer opens and
// every rename it makes; at the Nth sync (a file's or a folder's) the power
// goes: that sync and every later call of the layer fail. Restart() then
// leaves the files as the next start finds them:
// - a file not synced since the layer opened it loses what was written since:
//   a new one is gone, an old one keeps only the bytes it shares with what it
//   held before (a file rewritten in place is torn);
// - a rename that no later sync of its folder covered is undone: its target
//   holds what it held before (or is gone again), its source is back. On
//   Windows a flush of the renamed target after the move covers it too.
// What SQLite writes itself is the crash VFS's to cut, not this one's.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace kelvane::test {

class FileCrash {
 public:
  FileCrash() {
    SetFileFaultHook(
        [this](FileCall call, const std::filesystem::path& file) { return Called(call, file); });
    SetFileMovedHook([this](const std::filesystem::path& from, const std::filesystem::path& to) {
      Moved(from, to);
    });
  }
  ~FileCrash() {
    SetFileFaultHook(nullptr);
    SetFileMovedHook(nullptr);
  }
  FileCrash(const FileCrash&) = delete;
  FileCrash& operator=(const FileCrash&) = delete;

  // From now on the power goes at the nth sync; nothing is remembered of
  // what came before.
  void Arm(int nth_sync) {
    unsynced_.clear();
    renames_.clear();
    targets_before_.clear();
    restart_.clear();
    nth_ = nth_sync;
    syncs_ = 0;
    cut_ = false;
    dark_ = false;
    armed_ = true;
  }
  // Whether the power went at the armed sync.
  bool Cut() const { return cut_; }
  // The syncs met since Arm, the one the power went at among them.
  int Syncs() const { return syncs_; }

  // The power goes now, if it has not yet: every later call fails.
  void PowerOff() {
    if (!armed_ || dark_) return;
    GoDark();
  }

  // The files are left as the next start finds them (the power going now if
  // it has not yet); the layer works normally again after this.
  void Restart() {
    if (!armed_) return;
    PowerOff();
    armed_ = false;
    for (const auto& [file, bytes] : restart_) {
      std::error_code ec;
      if (!bytes) {
        std::filesystem::remove(file, ec);
        continue;
      }
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << *bytes;
      EXPECT_TRUE(out.good()) << "cannot leave " << file << " as a restart finds it";
    }
  }

 private:
  using Bytes = std::optional<std::string>;  // nullopt: no such file

  struct Renamed {
    std::filesystem::path from;
    std::filesystem::path to;
    Bytes target_before;
  };

  static Bytes Read(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static bool SameFolder(const std::filesystem::path& file, const std::filesystem::path& folder) {
    std::error_code ec;
    const std::filesystem::path parent =
        file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    return parent == folder || std::filesystem::equivalent(parent, folder, ec);
  }

  int Called(FileCall call, const std::filesystem::path& file) {
    if (!armed_) return 0;
    if (dark_) return EIO;
    switch (call) {
      case FileCall::kOpen:
        // What it holds now is what it held at its last sync, or earlier.
        if (!unsynced_.count(file)) unsynced_[file] = Read(file);
        return 0;
      case FileCall::kWrite:
        return 0;
      case FileCall::kRename:
        // Asked again while a held target is retried: the first answer
        // holds what was there before.
        if (!targets_before_.count(file)) targets_before_[file] = Read(file);
        return 0;
      case FileCall::kSync:
      case FileCall::kSyncFolder:
        if (++syncs_ == nth_) {
          GoDark();
          cut_ = true;
          return EIO;
        }
        if (call == FileCall::kSync) {
          unsynced_.erase(file);
#ifdef _WIN32
          // NTFS writes a file's new name out with its flushed metadata.
          std::erase_if(renames_, [&](const Renamed& rename) { return rename.to == file; });
#endif
        } else {
          std::erase_if(renames_,
                        [&](const Renamed& rename) { return SameFolder(rename.to, file); });
        }
        return 0;
    }
    return 0;
  }

  void Moved(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (!armed_ || dark_) return;
    Bytes before = targets_before_.count(to) ? targets_before_[to] : Read(to);
    targets_before_.erase(to);
    renames_.push_back({from, to, std::move(before)});
    // The unsynced bytes travel with the file.
    const auto written = unsynced_.find(from);
    if (written != unsynced_.end()) {
      Bytes was = written->second;
      unsynced_.erase(written);
      unsynced_[to] = std::move(was);
    }
  }

  // What each file the layer touched holds after a power cut now.
  void GoDark() {
    std::map<std::filesystem::path, Bytes> view;
    const auto now = [&](const std::filesystem::path& file) -> Bytes& {
      if (!view.count(file)) view[file] = Read(file);
      return view[file];
    };
    for (const auto& [file, before] : unsynced_) now(file);
    std::map<std::filesystem::path, Bytes> unsynced = unsynced_;
    for (auto rename = renames_.rbegin(); rename != renames_.rend(); ++rename) {
      Bytes moved = now(rename->to);
      now(rename->from) = std::move(moved);
      now(rename->to) = rename->target_before;
      const auto written = unsynced.find(rename->to);
      if (written != unsynced.end()) {
        Bytes was = written->second;
        unsynced.erase(written);
        unsynced[rename->from] = std::move(was);
      }
    }
    for (const auto& [file, before] : unsynced) {
      Bytes& bytes = now(file);
      if (!before) {
        bytes.reset();
        continue;
      }
      if (!bytes) continue;  // a rename the folder's sync kept took it away
      std::size_t kept = 0;
      while (kept < before->size() && kept < bytes->size() && (*before)[kept] == (*bytes)[kept]) {
        ++kept;
      }
      bytes->resize(kept);
    }
    restart_ = std::move(view);
    dark_ = true;
  }

  std::map<std::filesystem::path, Bytes> unsynced_;  // what each held when first opened
  std::vector<Renamed> renames_;                     // no folder sync covered them yet
  std::map<std::filesystem::path, Bytes> targets_before_;
  std::map<std::filesystem::path, Bytes> restart_;
  int nth_ = 0;
  int syncs_ = 0;
  bool cut_ = false;
  bool dark_ = false;
  bool armed_ = false;
};

// Runs `operation` with the power going at each of its syncs in turn, and
// once more going only after it ended. `die` is what the program still does
// as it goes down with every call failing (its objects ending); `check(cut)`
// then looks at the files as the next start finds them (`cut`: the power
// went before the operation ended, so whatever it returned was never seen).
// Gives the runs.
template <typename Reset, typename Operation, typename Die, typename Check>
int ForEachPowerCut(FileCrash& crash, Reset reset, Operation operation, Die die, Check check) {
  int runs = 0;
  for (int nth = 1; nth < 200; ++nth) {
    reset();
    crash.Arm(nth);
    operation();
    const bool cut = crash.Cut();
    crash.PowerOff();
    die();
    crash.Restart();
    ++runs;
    SCOPED_TRACE(cut ? "the power goes at sync #" + std::to_string(nth)
                     : "the power goes after the end, " + std::to_string(crash.Syncs()) +
                           " syncs in");
    check(cut);
    if (::testing::Test::HasFailure() || !cut) break;
  }
  return runs;
}

}  // namespace kelvane::test
