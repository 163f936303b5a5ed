/*
 * Passes SQLite's file calls on to the default VFS while noting, per path, what a power cut would
 * bring back. Before a write, truncate, create or delete under the armed folder reaches the real
 * file, the old sectors, size or name go into records_; a sync drops what it made durable. Each
 * sync is first counted by SyncPoint, which at the chosen number copies the folder into snapshot_
 * and sets gone_, after which most callbacks return I/O errors. Restart puts the snapshot back and
 * then applies the records to it. The order is Arm, the operation, a cut, dropping the store,
 * Restart; one mutex guards the records and counters.
 */
#include "support/crash_vfs.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/file_system.h"

namespace kelvane::test {

namespace {

constexpr const char* kVfsName = "kelvane-crash";

// A file of the shim: its own header, then the real VFS's file.
struct ShimFile {
  // Must stay the first member: SQLite hands back a sqlite3_file pointer, and Shim() casts it
  // straight to a ShimFile.
  sqlite3_file base;
  CrashVfs* owner;
  sqlite3_file* real;
  // Owned: xOpen allocates it and Close deletes it. A plain pointer, since SQLite supplies raw
  // memory in which no constructor runs.
  std::string* path;  // null for SQLite's temporary files, which a crash takes anyway
  bool syncs_folder;  // a journal made new: its first xSync syncs its folder too
};

ShimFile& Shim(sqlite3_file* file) { return *reinterpret_cast<ShimFile*>(file); }
sqlite3_file* Real(sqlite3_file* file) { return Shim(file).real; }
CrashVfs& Owner(sqlite3_file* file) { return *Shim(file).owner; }

// Gives one spelling per file, so that records_, snapshot_ and Watched() can compare paths as
// strings. weakly_canonical accepts a last part that does not exist yet, such as a journal about
// to be made.
std::string Normal(const char* name) {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::weakly_canonical(PathFromUtf8(name), ec);
  if (ec) path = std::filesystem::path(PathFromUtf8(name)).lexically_normal();
  return PathToUtf8(path);
}

// A file that cannot be opened reads as empty, without an error.
std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::filesystem::path& file, const std::string& bytes) {
  std::error_code ec;
  // An error here is not looked at: if the folder is still missing, the stream fails to open and
  // the check below throws.
  std::filesystem::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot set " + PathToUtf8(file) + " as after the cut");
}

// The real file's size at its first change since its last sync, and the
// durable bytes of every sector in [begin, end) not kept yet.
void KeepBefore(CrashVfs::FileRecord& record, sqlite3_file* real, std::int64_t begin,
                std::int64_t end) {
  // The size is taken once per sync interval, before the first change; later changes must not
  // replace it, or bytes already new would count as durable.
  if (!record.content_pending) {
    sqlite3_int64 size = 0;
    real->pMethods->xFileSize(real, &size);
    record.content_pending = true;
    record.durable_size = size;
    record.old_sectors.clear();
  }
  // Bytes past the durable size have no old content to keep. With a durable size of 1300, a write
  // of 100 bytes at 1000 ends at 1100 and keeps sectors 1 (512 bytes) and 2 (1300 - 1024 = 276
  // bytes).
  end = std::min(end, record.durable_size);
  for (std::int64_t sector = begin / kCrashSector; sector * kCrashSector < end; ++sector) {
    // A second write to the same sector would read the first write's bytes, so the copy kept first
    // stays.
    if (record.old_sectors.count(sector) != 0) continue;
    const std::int64_t start = sector * kCrashSector;
    std::string bytes(
        static_cast<std::size_t>(std::min<std::int64_t>(kCrashSector, record.durable_size - start)),
        '\0');
    // A short read fills the rest with zeros, as the disk would read it.
    real->pMethods->xRead(real, bytes.data(), static_cast<int>(bytes.size()), start);
    record.old_sectors[sector] = std::move(bytes);
  }
}

void PutSector(std::string& bytes, std::int64_t sector, const std::string& sector_bytes) {
  const auto start = static_cast<std::size_t>(sector * kCrashSector);
  // Growing first lets a sector be put back past the present end, as after a truncate; the gap
  // reads as zeros.
  if (bytes.size() < start + sector_bytes.size()) bytes.resize(start + sector_bytes.size(), '\0');
  bytes.replace(start, sector_bytes.size(), sector_bytes);
}

// The bytes as the file's last sync left them.
std::string DurableBytes(std::string bytes, const CrashVfs::FileRecord& record) {
  if (!record.content_pending) return bytes;
  for (const auto& [sector, old] : record.old_sectors) PutSector(bytes, sector, old);
  // Cuts off what was appended since the sync, or gives back the length a truncate took.
  bytes.resize(static_cast<std::size_t>(record.durable_size), '\0');
  return bytes;
}

// Each changed sector old or new, the size old or new; a sector the file grew
// by that did not reach the disk reads as zeros.
std::string TornBytes(std::string bytes, const CrashVfs::FileRecord& record, std::mt19937_64& rng) {
  if (!record.content_pending) return bytes;
  const auto now = static_cast<std::int64_t>(bytes.size());
  // Size and sectors are drawn separately, so a new size can come with old sectors and the other
  // way round.
  const std::int64_t size = (rng() & 1) != 0 ? record.durable_size : now;
  for (const auto& [sector, old] : record.old_sectors) {
    // A sector the file was cut short of has no new bytes: had the cut not
    // reached the disk, its old bytes are there still.
    const bool cut_off = sector * kCrashSector >= now;
    // The random draw stands first in the condition, so each sector uses up one number whether or
    // not it was cut off.
    if ((rng() & 1) != 0 || cut_off) PutSector(bytes, sector, old);
  }
  // Rounds up to the first sector wholly past the durable size. From 700 bytes grown to 2000 it is
  // (700 + 511) / 512 = 2, so sectors 2 and 3 may be zeroed, the last one with 2000 - 1536 = 464
  // bytes. If the old size was drawn, the loop does not run.
  const std::int64_t first_grown = (record.durable_size + kCrashSector - 1) / kCrashSector;
  for (std::int64_t sector = first_grown; sector * kCrashSector < std::min(now, size); ++sector) {
    if ((rng() & 1) != 0) {
      PutSector(bytes, sector,
                std::string(static_cast<std::size_t>(
                                std::min<std::int64_t>(kCrashSector, now - sector * kCrashSector)),
                            '\0'));
    }
  }
  bytes.resize(static_cast<std::size_t>(size), '\0');
  return bytes;
}

// Works after the cut too, without asking PowerGone(): the store has to release its real handles
// before Restart() rewrites the files.
int Close(sqlite3_file* file) {
  delete Shim(file).path;
  Shim(file).path = nullptr;
  sqlite3_file* real = Real(file);
  return real->pMethods != nullptr ? real->pMethods->xClose(real) : SQLITE_OK;
}

// Takes no lock: gone_ is atomic and a read changes no record.
int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  if (Owner(file).PowerGone()) return SQLITE_IOERR_READ;
  return Real(file)->pMethods->xRead(Real(file), buffer, amount, offset);
}

int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  CrashVfs& owner = Owner(file);
  // Held over both the record and the real write, so that a cut on another thread cannot take its
  // snapshot between them.
  std::lock_guard<std::mutex> hold(owner.Lock());
  if (owner.PowerGone()) return SQLITE_IOERR_WRITE;
  if (owner.Recording() && Shim(file).path != nullptr && owner.Watched(*Shim(file).path)) {
    KeepBefore(owner.Record(*Shim(file).path), Real(file), offset, offset + amount);
  }
  return Real(file)->pMethods->xWrite(Real(file), buffer, amount, offset);
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  CrashVfs& owner = Owner(file);
  std::lock_guard<std::mutex> hold(owner.Lock());
  if (owner.PowerGone()) return SQLITE_IOERR_TRUNCATE;
  if (owner.Recording() && Shim(file).path != nullptr && owner.Watched(*Shim(file).path)) {
    CrashVfs::FileRecord& record = owner.Record(*Shim(file).path);
    // This first call fixes durable_size if nothing was pending, and the next one reads it as its
    // end, so the two cannot swap. It also keeps the sector the new end falls in: truncating to
    // 700 keeps sector 1, which starts at 512.
    KeepBefore(record, Real(file), size, size);
    KeepBefore(record, Real(file), size, record.durable_size);
  }
  return Real(file)->pMethods->xTruncate(Real(file), size);
}

int Sync(sqlite3_file* file, int flags) {
  CrashVfs& owner = Owner(file);
  std::lock_guard<std::mutex> hold(owner.Lock());
  if (owner.PowerGone()) return SQLITE_IOERR_FSYNC;
  // Counted before the real sync, so at the cut the record still holds the unsynced changes. Syncs
  // of temporary and unwatched files count as well.
  if (owner.Recording() &&
      owner.SyncPoint("xSync " + (Shim(file).path != nullptr ? *Shim(file).path : "(temporary)"))) {
    return SQLITE_IOERR_FSYNC;
  }
  const int rc = Real(file)->pMethods->xSync(Real(file), flags);
  // A failed sync made nothing durable, so the record stays pending.
  if (rc != SQLITE_OK) return rc;
  ShimFile& shim = Shim(file);
  if (owner.Recording() && shim.path != nullptr && owner.Watched(*shim.path)) {
    CrashVfs::FileRecord& record = owner.Record(*shim.path);
    record.content_pending = false;
    record.old_sectors.clear();
    // Without this a new journal would still count as a name that a restart may lose, even after
    // its first sync.
    if (shim.syncs_folder) owner.FolderSynced(PathFromUtf8(*shim.path).parent_path());
  }
  shim.syncs_folder = false;
  return rc;
}

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  if (Owner(file).PowerGone()) return SQLITE_IOERR_FSTAT;
  return Real(file)->pMethods->xFileSize(Real(file), size);
}

int Lock(sqlite3_file* file, int level) {
  if (Owner(file).PowerGone()) return SQLITE_IOERR_LOCK;
  return Real(file)->pMethods->xLock(Real(file), level);
}

// Has no power check, unlike Lock: after the cut SQLite must still be able to let go of its locks.
int Unlock(sqlite3_file* file, int level) {
  return Real(file)->pMethods->xUnlock(Real(file), level);
}

int CheckReservedLock(sqlite3_file* file, int* out) {
  if (Owner(file).PowerGone()) return SQLITE_IOERR_CHECKRESERVEDLOCK;
  return Real(file)->pMethods->xCheckReservedLock(Real(file), out);
}

int FileControl(sqlite3_file* file, int op, void* arg) {
  return Real(file)->pMethods->xFileControl(Real(file), op, arg);
}

int SectorSize(sqlite3_file* file) { return Real(file)->pMethods->xSectorSize(Real(file)); }

int DeviceCharacteristics(sqlite3_file* file) {
  return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}

int ShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** out) {
  if (Owner(file).PowerGone()) return SQLITE_IOERR_SHMMAP;
  return Real(file)->pMethods->xShmMap(Real(file), page, size, extend, out);
}

int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
  // Only taking a lock fails after the cut; releasing one goes through to the real file.
  if ((flags & SQLITE_SHM_LOCK) != 0 && Owner(file).PowerGone()) return SQLITE_IOERR_SHMLOCK;
  return Real(file)->pMethods->xShmLock(Real(file), offset, n, flags);
}

void ShmBarrier(sqlite3_file* file) { Real(file)->pMethods->xShmBarrier(Real(file)); }

int ShmUnmap(sqlite3_file* file, int remove) {
  return Real(file)->pMethods->xShmUnmap(Real(file), remove);
}

// Version 2: no memory-mapped access, which would pass by xWrite.
const sqlite3_io_methods kShimMethods = {2,
                                         Close,
                                         Read,
                                         Write,
                                         Truncate,
                                         Sync,
                                         FileSize,
                                         Lock,
                                         Unlock,
                                         CheckReservedLock,
                                         FileControl,
                                         SectorSize,
                                         DeviceCharacteristics,
                                         ShmMap,
                                         ShmLock,
                                         ShmBarrier,
                                         ShmUnmap,
                                         nullptr,
                                         nullptr};

// The default VFS the shim stands over (one CrashVfs lives at a time).
sqlite3_vfs* real_vfs = nullptr;

CrashVfs& OwnerOf(sqlite3_vfs* vfs) { return *static_cast<CrashVfs*>(vfs->pAppData); }
// The callbacks pass this to the real VFS as its own first argument, since the shim's pAppData
// points to a CrashVfs and not to what the real VFS keeps there.
sqlite3_vfs* RealOf(sqlite3_vfs*) { return real_vfs; }

}  // namespace

std::string CrashVariantName(CrashVariant variant) {
  switch (variant) {
    case CrashVariant::kLost:
      return "lost";
    case CrashVariant::kKept:
      return "kept";
    case CrashVariant::kTorn:
      return "torn";
  }
  return "?";
}

// The default is looked up before the shim is registered; later the lookup would find the shim
// itself.
CrashVfs::CrashVfs() : real_(sqlite3_vfs_find(nullptr)) {
  if (real_ == nullptr) throw std::runtime_error("no default VFS");
  vfs_.iVersion = 2;
  // SQLite allocates this many bytes per open file: the ShimFile, with the real VFS's file
  // directly behind it.
  vfs_.szOsFile = static_cast<int>(sizeof(ShimFile)) + real_->szOsFile;
  vfs_.mxPathname = real_->mxPathname;
  vfs_.zName = kVfsName;
  vfs_.pAppData = this;
  vfs_.xOpen = [](sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags,
                  int* out_flags) {
    CrashVfs& owner = OwnerOf(vfs);
    sqlite3_vfs* real = RealOf(vfs);
    auto* shim = reinterpret_cast<ShimFile*>(file);
    // Null methods tell SQLite there is nothing to close, so every early return below leaves the
    // file in that state.
    shim->base.pMethods = nullptr;
    shim->owner = &owner;
    shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
    shim->real->pMethods = nullptr;
    shim->path = nullptr;
    shim->syncs_folder =
        (flags & SQLITE_OPEN_CREATE) != 0 &&
        (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL | SQLITE_OPEN_WAL)) != 0;
    std::lock_guard<std::mutex> hold(owner.lock_);
    if (owner.gone_) return SQLITE_IOERR;
    const std::string path = name != nullptr ? Normal(name) : std::string();
    std::error_code ec;
    // Asked before the real xOpen, which may create the file and so hide that the name is new.
    const bool existed = !path.empty() && std::filesystem::exists(PathFromUtf8(path), ec);
    const int rc = real->xOpen(real, name, shim->real, flags, out_flags);
    // SQLite closes a file whose methods are set, even after a failed open.
    if (shim->real->pMethods == nullptr) return rc;
    shim->base.pMethods = &kShimMethods;
    if (path.empty()) return rc;
    shim->path = new std::string(path);
    if (rc == SQLITE_OK && !existed && owner.armed_ && owner.Watched(path)) {
      FileRecord& record = owner.Record(path);
      // The name is new: unless the folder's last sync saw an older file
      // under it, a restart that lost the folder's change finds none.
      if (!record.entry_changed) {
        record.entry_changed = true;
        record.entry_durable = false;
        record.entry_bytes.clear();
      }
      // Durable size 0 marks all of the content as unsynced: if the name survives but no xSync
      // came, the lost variant leaves an empty file.
      record.content_pending = true;
      record.durable_size = 0;
      record.old_sectors.clear();
    }
    return rc;
  };
  vfs_.xDelete = [](sqlite3_vfs* vfs, const char* name, int sync_dir) {
    CrashVfs& owner = OwnerOf(vfs);
    std::lock_guard<std::mutex> hold(owner.lock_);
    if (owner.gone_) return SQLITE_IOERR_DELETE;
    const std::string path = Normal(name);
    const std::filesystem::path file = PathFromUtf8(path);
    std::error_code ec;
    if (owner.armed_ && owner.Watched(path) && std::filesystem::exists(file, ec)) {
      FileRecord& record = owner.Record(path);
      // A name already changed since the folder's sync keeps its first record. A journal made and
      // then deleted in that time stays "not there", so it does not come back.
      if (!record.entry_changed) {
        record.entry_changed = true;
        record.entry_durable = true;
        // Has to happen before the real delete, while the bytes can still be read.
        record.entry_bytes = DurableBytes(ReadAll(file), record);
      }
      // Pending writes go with the file. Restart() relies on this to tell a deleted file from one
      // the program renamed.
      record.content_pending = false;
      record.durable_size = 0;
      record.old_sectors.clear();
    }
    const bool syncs_point = owner.armed_ && sync_dir != 0;
    // While armed, the real VFS only removes the name and FolderSynced stands for the folder sync.
    // The cut can then fall between the two, with the name gone but its removal not yet durable.
    const int rc = RealOf(vfs)->xDelete(RealOf(vfs), name, syncs_point ? 0 : sync_dir);
    if (rc != SQLITE_OK || !syncs_point) return rc;
    if (owner.SyncPoint("xDelete and folder sync " + path)) return SQLITE_IOERR_DIR_FSYNC;
    owner.FolderSynced(file.parent_path());
    return rc;
  };
  vfs_.xAccess = [](sqlite3_vfs* vfs, const char* name, int flags, int* out) {
    if (OwnerOf(vfs).PowerGone()) return SQLITE_IOERR_ACCESS;
    return RealOf(vfs)->xAccess(RealOf(vfs), name, flags, out);
  };
  vfs_.xFullPathname = [](sqlite3_vfs* vfs, const char* name, int size, char* out) {
    return RealOf(vfs)->xFullPathname(RealOf(vfs), name, size, out);
  };
  vfs_.xDlOpen = [](sqlite3_vfs* vfs, const char* name) {
    return RealOf(vfs)->xDlOpen(RealOf(vfs), name);
  };
  vfs_.xDlError = [](sqlite3_vfs* vfs, int size, char* out) {
    RealOf(vfs)->xDlError(RealOf(vfs), size, out);
  };
  vfs_.xDlSym = [](sqlite3_vfs* vfs, void* handle, const char* symbol) {
    return RealOf(vfs)->xDlSym(RealOf(vfs), handle, symbol);
  };
  vfs_.xDlClose = [](sqlite3_vfs* vfs, void* handle) {
    RealOf(vfs)->xDlClose(RealOf(vfs), handle);
  };
  vfs_.xRandomness = [](sqlite3_vfs* vfs, int size, char* out) {
    return RealOf(vfs)->xRandomness(RealOf(vfs), size, out);
  };
  vfs_.xSleep = [](sqlite3_vfs* vfs, int micros) {
    return RealOf(vfs)->xSleep(RealOf(vfs), micros);
  };
  vfs_.xCurrentTime = [](sqlite3_vfs* vfs, double* out) {
    return RealOf(vfs)->xCurrentTime(RealOf(vfs), out);
  };
  vfs_.xGetLastError = [](sqlite3_vfs* vfs, int size, char* out) {
    return RealOf(vfs)->xGetLastError(RealOf(vfs), size, out);
  };
  vfs_.xCurrentTimeInt64 = [](sqlite3_vfs* vfs, sqlite3_int64* out) {
    return RealOf(vfs)->xCurrentTimeInt64(RealOf(vfs), out);
  };
  // Set before registering, since SQLite may call the shim as soon as it is the default.
  real_vfs = real_;
  if (sqlite3_vfs_register(&vfs_, 1) != SQLITE_OK) throw std::runtime_error("VFS not registered");
  SetFileFaultHook([this](FileCall call, const std::filesystem::path& file) {
    std::lock_guard<std::mutex> hold(lock_);
    // Checked before counting, so calls after the cut add no sync points.
    if (gone_) return EIO;
    if (armed_ && call == FileCall::kSync && SyncPoint("the program's file sync")) return EIO;
    if (armed_ && call == FileCall::kSyncFolder) {
      if (SyncPoint("the program's folder sync " + PathToUtf8(file))) return EIO;
      std::error_code ec;
      // Made canonical because FolderSynced compares it with the parent of paths that Normal()
      // produced.
      FolderSynced(std::filesystem::weakly_canonical(file, ec));
    }
    return 0;
  });
}

CrashVfs::~CrashVfs() {
  // The hook captures this object, so it goes first. Files opened through the shim also point to
  // it and must be closed before.
  SetFileFaultHook(nullptr);
  sqlite3_vfs_unregister(&vfs_);
  // Unregistering the default leaves the choice of a new one to SQLite, so the real VFS is named
  // explicitly.
  sqlite3_vfs_register(real_, 1);
}

// A cut_at of 0 is not reached, since the count starts at 1; such a run just counts the sync
// points.
void CrashVfs::Arm(const std::filesystem::path& folder, int cut_at) {
  std::lock_guard<std::mutex> hold(lock_);
  folder_ = std::filesystem::weakly_canonical(folder);
  records_.clear();
  snapshot_.clear();
  cut_at_ = cut_at;
  syncs_ = 0;
  gone_ = false;
  cut_at_sync_ = false;
  armed_ = true;
}

int CrashVfs::SyncPoints() const {
  std::lock_guard<std::mutex> hold(lock_);
  return syncs_;
}

// Takes no lock, so callbacks that already hold the mutex can ask; SyncPoints() and
// CutAtSyncPoint() would deadlock there.
bool CrashVfs::PowerGone() const { return gone_; }

bool CrashVfs::CutAtSyncPoint() const {
  std::lock_guard<std::mutex> hold(lock_);
  return cut_at_sync_;
}

void CrashVfs::CutNow() {
  std::lock_guard<std::mutex> hold(lock_);
  // A cut that came earlier keeps its own snapshot. cut_at_sync_ stays false here, which tells the
  // two kinds of cut apart.
  if (gone_ || !armed_) return;
  TakeSnapshot();
  gone_ = true;
}

// A path not seen before gets a default record: name unchanged and nothing pending, meaning
// durable as it is.
CrashVfs::FileRecord& CrashVfs::Record(const std::string& path) { return records_[path]; }

// The caller holds the lock. With cut_at 3, the first two calls return false and the third takes
// the snapshot and returns true.
bool CrashVfs::SyncPoint(const std::string& what) {
  if (!armed_) return false;
  ++syncs_;
  static const bool trace = std::getenv("KELVANE_CRASH_TRACE") != nullptr;
  if (trace) std::fprintf(stderr, "sync point %d: %s\n", syncs_, what.c_str());
  if (syncs_ != cut_at_) return false;
  TakeSnapshot();
  gone_ = true;
  cut_at_sync_ = true;
  return true;
}

void CrashVfs::FolderSynced(const std::filesystem::path& folder) {
  for (auto& [path, record] : records_) {
    // Covers direct children only, not files in subfolders. Their pending content is left alone,
    // because a folder sync makes names durable and not bytes.
    if (PathFromUtf8(path).parent_path() != folder) continue;
    std::error_code ec;
    record.entry_changed = false;
    record.entry_durable = std::filesystem::exists(PathFromUtf8(path), ec);
    record.entry_bytes.clear();
  }
}

bool CrashVfs::Watched(const std::string& path) const {
  const std::string folder = PathToUtf8(folder_);
  // The separator check keeps a sibling out: folder "/t/a" watches "/t/a/db" but not "/t/ab".
  // Before the first Arm() the folder is empty and nothing is watched.
  return !folder.empty() && path.size() > folder.size() &&
         path.compare(0, folder.size(), folder) == 0 &&
         (path[folder.size()] == '/' || path[folder.size()] == '\\');
}

// Reads the files directly and not through SQLite; the caller holds the lock, so no write through
// the shim runs meanwhile.
void CrashVfs::TakeSnapshot() {
  snapshot_.clear();
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(folder_, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->is_regular_file(ec)) snapshot_[PathToUtf8(it->path())] = ReadAll(it->path());
  }
}

void CrashVfs::Restart(CrashVariant variant, std::uint64_t seed) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!gone_) throw std::logic_error("a restart without a cut");
  // The folder as the power left it: what the program did afterwards never
  // reached the disk.
  std::vector<std::filesystem::path> extra;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(folder_, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const auto at = snapshot_.find(PathToUtf8(it->path()));
    if (at == snapshot_.end()) {
      // Only collected here and removed after the walk, so that the directory does not lose
      // entries while it is being iterated.
      extra.push_back(it->path());
    } else if (ReadAll(it->path()) != at->second) {
      WriteAll(it->path(), at->second);
    }
  }
  for (const auto& file : extra) std::filesystem::remove(file, ec);
  for (const auto& [path, bytes] : snapshot_) {
    if (!std::filesystem::exists(PathFromUtf8(path), ec)) WriteAll(PathFromUtf8(path), bytes);
  }

  moved_unsynced_.clear();
  for (const auto& [path, record] : records_) {
    // xDelete clears content_pending, so a record still pending without a file at the cut means
    // the name went away by some other route than SQLite.
    if (record.content_pending && Watched(path) && snapshot_.count(path) == 0) {
      moved_unsynced_.push_back(path);
    }
  }
  // records_ is sorted by path, so for the same records and files a seed gives the same mix.
  std::mt19937_64 rng(seed);
  for (const auto& [path, record] : records_) {
    // The kept variant needs nothing more: the snapshot already holds every change.
    if (variant == CrashVariant::kKept || !Watched(path)) continue;
    const std::filesystem::path file = PathFromUtf8(path);
    const auto at = snapshot_.find(path);
    const bool exists = at != snapshot_.end();
    // Lost takes the old name without a draw; torn draws once for each changed name.
    const bool old_name =
        record.entry_changed && (variant == CrashVariant::kLost || (rng() & 1) != 0);
    if (old_name) {
      if (record.entry_durable) {
        // Replaces whatever is under the name now. If a file was deleted and made anew since the
        // folder's sync, the older file's durable bytes return.
        WriteAll(file, record.entry_bytes);
      } else {
        std::filesystem::remove(file, ec);
      }
    } else if (exists) {
      WriteAll(file, variant == CrashVariant::kLost ? DurableBytes(at->second, record)
                                                    : TornBytes(at->second, record, rng));
    }
  }
  // Cleared so that changes from this round cannot be applied at a later restart.
  records_.clear();
  snapshot_.clear();
  gone_ = false;
  cut_at_sync_ = false;
  armed_ = false;
}

}  // namespace kelvane::test
