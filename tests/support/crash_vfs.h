// A power cut, as SQLite's own crash tests make one (test6.c): a thin VFS
// over the default one through which the store's files go. Writes reach the
// real file, but the first write to a sector (512 bytes) since the file's
// last xSync keeps the bytes that were there, and the first change since
// then keeps the file's size: what a restart would find had the power gone
// before the next sync. A file made, or deleted, since its folder was last
// synced is recorded too (a deleted file's durable bytes kept, so that it
// can come back).
//
// What syncs what:
//   - xSync of a file makes its writes durable (its kept bytes are dropped).
//   - A folder sync makes every name made or removed in that folder durable.
//     SQLite's unix VFS syncs the folder itself inside the first xSync of a
//     journal, a WAL or a super-journal it opened to create: that xSync
//     counts as one sync point, covering the file and its folder. xDelete
//     with syncDir (the super-journal's removal, a transaction's commit over
//     several files) removes the name and syncs the folder: one sync point.
//   - The program's own file syncs and folder syncs (through its file hook:
//     the scripts, the kept copies, the folder after a rename or a journal
//     switch) are sync points too, a folder sync covering the names made and
//     removed through SQLite in that folder. The program's own writes and
//     renames are not modelled (its file layer has a crash model of its
//     own, tests/support/file_crash.h), and a file SQLite wrote that the program renamed away
//     before its writes were synced is reported (MovedUnsynced), since its
//     new name could come back without them.
//
// At the Nth sync point the power goes: that sync does not happen, the files
// are taken as they are at that moment, and every later call through the VFS
// (and every file call of the program's layer) fails with an I/O error.
// After the operation has returned and its store has been dropped, Restart()
// sets the folder to what a restart finds, in one of three variants: every
// unsynced change lost, every one kept, or torn (per sector, old or new, and
// per name and size, old or new, from a seed).
//
// While a CrashVfs lives it is the default VFS and owns the program's file
// hook. Only one lives at a time, and no FaultVfs beside it.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kelvane::test {

enum class CrashVariant {
  kLost,  // every write, size change, creation and removal since its sync is undone
  kKept,  // every one reached the disk
  kTorn,  // a seeded mix: each sector, each size and each name old or new
};

std::string CrashVariantName(CrashVariant variant);

inline constexpr int kCrashSector = 512;

class CrashVfs {
 public:
  CrashVfs();
  ~CrashVfs();
  CrashVfs(const CrashVfs&) = delete;
  CrashVfs& operator=(const CrashVfs&) = delete;

  // From now on every file under `folder` counts as durable as it is, and
  // changes are recorded; the power goes at sync point `cut_at` (from 1).
  void Arm(const std::filesystem::path& folder, int cut_at);
  // Sync points met since Arm(), the cut's included.
  int SyncPoints() const;
  // Whether the power has gone (at a sync point, or by CutNow()).
  bool PowerGone() const;
  // Whether it went at a sync point, inside the operation.
  bool CutAtSyncPoint() const;
  // The power goes now, unless it has gone already.
  void CutNow();
  // The folder as a restart finds it: as it was at the cut (whatever the
  // program did afterwards is undone), then the variant applied. Calls work
  // again afterwards and nothing is recorded until the next Arm().
  void Restart(CrashVariant variant, std::uint64_t seed);
  // Files SQLite wrote that were gone from their name at the cut without
  // SQLite deleting them (the program renamed them) while writes to them
  // were not yet synced: a restart could find them under their new name
  // without those writes, which this VFS cannot show. Set by Restart().
  const std::vector<std::string>& MovedUnsynced() const { return moved_unsynced_; }

  // For the shim's callbacks, under the lock.
  struct FileRecord {
    // The name: whether a file was under it at the folder's last sync, and
    // (changed since) that file's durable bytes.
    bool entry_changed = false;
    bool entry_durable = true;
    std::string entry_bytes;
    // The file under the name now: its size at its last sync and the
    // durable bytes of each sector written or cut off since.
    bool content_pending = false;
    std::int64_t durable_size = 0;
    std::map<std::int64_t, std::string> old_sectors;
  };
  std::mutex& Lock() { return lock_; }
  bool Recording() const { return armed_; }
  FileRecord& Record(const std::string& path);
  // A sync point (`what` names it for KELVANE_CRASH_TRACE=1): true when the
  // power goes at it (it has gone then).
  bool SyncPoint(const std::string& what);
  void FolderSynced(const std::filesystem::path& folder);
  bool Watched(const std::string& path) const;

 private:
  void TakeSnapshot();

  sqlite3_vfs vfs_{};
  sqlite3_vfs* real_ = nullptr;
  mutable std::mutex lock_;
  std::atomic<bool> armed_{false};
  std::atomic<bool> gone_{false};
  bool cut_at_sync_ = false;
  int cut_at_ = 0;
  int syncs_ = 0;
  std::filesystem::path folder_;
  std::map<std::string, FileRecord> records_;
  // Every file under the folder at the cut, by its path.
  std::map<std::string, std::string> snapshot_;
  std::vector<std::string> moved_unsynced_;
};

}  // namespace kelvane::test
