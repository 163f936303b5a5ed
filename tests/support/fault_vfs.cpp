/*
 * Places a layer between SQLite and the default VFS. Opening a file through the registered
 * sqlite3_vfs builds a ShimFile, whose method table leads to the callbacks below. Callbacks that
 * have an IoCall kind ask FaultVfs::Next first and reach the real file only when it gives
 * SQLITE_OK; the others go straight through, uncounted. The counters and the armed fault belong to
 * the one FaultVfs that made the files, so it must outlive every connection opened through it.
 */
#include "support/fault_vfs.h"

#include <stdexcept>

namespace kelvane::test {

namespace {

constexpr const char* kVfsName = "kelvane-fault";

// A file of the shim: its own header, then the real VFS's file.
struct ShimFile {
  // Must stay the first member: SQLite knows only a sqlite3_file pointer, and the casts below turn
  // that same address back into a ShimFile.
  sqlite3_file base;
  FaultVfs* owner;
  // Points into the same allocation, right behind this struct, so it is never freed on its own.
  sqlite3_file* real;
};

sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<ShimFile*>(file)->real; }
FaultVfs& Owner(sqlite3_file* file) { return *reinterpret_cast<ShimFile*>(file)->owner; }

int Close(sqlite3_file* file) {
  sqlite3_file* real = Real(file);
  return real->pMethods != nullptr ? real->pMethods->xClose(real) : SQLITE_OK;
}

int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  // A fault returns before the real call, so nothing is read and the buffer stays as it was. The
  // other counted callbacks follow the same pattern: a failed write or truncate leaves the real
  // file unchanged.
  if (int rc = Owner(file).Next(IoCall::kRead)) return rc;
  return Real(file)->pMethods->xRead(Real(file), buffer, amount, offset);
}

int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  if (int rc = Owner(file).Next(IoCall::kWrite)) return rc;
  return Real(file)->pMethods->xWrite(Real(file), buffer, amount, offset);
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  if (int rc = Owner(file).Next(IoCall::kTruncate)) return rc;
  return Real(file)->pMethods->xTruncate(Real(file), size);
}

int Sync(sqlite3_file* file, int flags) {
  if (int rc = Owner(file).Next(IoCall::kSync)) return rc;
  return Real(file)->pMethods->xSync(Real(file), flags);
}

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  if (int rc = Owner(file).Next(IoCall::kFileSize)) return rc;
  return Real(file)->pMethods->xFileSize(Real(file), size);
}

int Lock(sqlite3_file* file, int level) {
  if (int rc = Owner(file).Next(IoCall::kLock)) return rc;
  return Real(file)->pMethods->xLock(Real(file), level);
}

// Has no IoCall kind, so releasing a lock is never failed and does not add to the kLock count.
int Unlock(sqlite3_file* file, int level) {
  return Real(file)->pMethods->xUnlock(Real(file), level);
}

int CheckReservedLock(sqlite3_file* file, int* out) {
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
  if (int rc = Owner(file).Next(IoCall::kShmMap)) return rc;
  return Real(file)->pMethods->xShmMap(Real(file), page, size, extend, out);
}

// WAL locks arrive here and not in Lock, so a kLock fault does not touch them.
int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
  return Real(file)->pMethods->xShmLock(Real(file), offset, n, flags);
}

void ShmBarrier(sqlite3_file* file) { Real(file)->pMethods->xShmBarrier(Real(file)); }

int ShmUnmap(sqlite3_file* file, int remove) {
  return Real(file)->pMethods->xShmUnmap(Real(file), remove);
}

// Version 2: no memory-mapped reads, which would pass by xRead.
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

FaultVfs& OwnerOf(sqlite3_vfs* vfs) { return *static_cast<FaultVfs*>(vfs->pAppData); }
// Gives whichever VFS is the default at the moment of the call, so it has to run before the shim
// registers itself; afterwards it would return the shim, which would then forward to itself.
sqlite3_vfs* RealVfs() { return sqlite3_vfs_find(nullptr); }

}  // namespace

std::string IoCallName(IoCall call) {
  switch (call) {
    case IoCall::kOpen:
      return "open";
    case IoCall::kRead:
      return "read";
    case IoCall::kWrite:
      return "write";
    case IoCall::kSync:
      return "sync";
    case IoCall::kTruncate:
      return "truncate";
    case IoCall::kFileSize:
      return "file size";
    case IoCall::kLock:
      return "lock";
    case IoCall::kDelete:
      return "delete";
    case IoCall::kShmMap:
      return "shared memory";
  }
  return "?";
}

int IoErrorCode(IoCall call) {
  switch (call) {
    case IoCall::kOpen:
      return SQLITE_CANTOPEN;
    case IoCall::kRead:
      return SQLITE_IOERR_READ;
    case IoCall::kWrite:
      return SQLITE_FULL;
    case IoCall::kSync:
      return SQLITE_IOERR_FSYNC;
    case IoCall::kTruncate:
      return SQLITE_IOERR_TRUNCATE;
    case IoCall::kFileSize:
      return SQLITE_IOERR_FSTAT;
    case IoCall::kLock:
      return SQLITE_BUSY;
    case IoCall::kDelete:
      return SQLITE_IOERR_DELETE;
    case IoCall::kShmMap:
      return SQLITE_IOERR_SHMMAP;
  }
  // Reached only by a value outside the enum, since each kind returns above.
  return SQLITE_IOERR;
}

FaultVfs::FaultVfs() : real_(RealVfs()) {
  if (real_ == nullptr) throw std::runtime_error("no default VFS");
  vfs_.iVersion = 2;
  // SQLite allocates this many bytes for each file, so there must be room for both headers. If
  // ShimFile takes 24 bytes and the real VFS asks for 120, SQLite allocates 144 and the real file
  // starts at byte 24.
  vfs_.szOsFile = static_cast<int>(sizeof(ShimFile)) + real_->szOsFile;
  vfs_.mxPathname = real_->mxPathname;
  vfs_.zName = kVfsName;
  vfs_.pAppData = this;
  vfs_.xOpen = [](sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags,
                  int* out_flags) {
    FaultVfs& owner = OwnerOf(vfs);
    auto* shim = reinterpret_cast<ShimFile*>(file);
    // Cleared before the fault check: SQLite calls xClose only when the methods are set, so an
    // injected open failure leaves nothing to close.
    shim->base.pMethods = nullptr;
    shim->owner = &owner;
    shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
    // Cleared too, because the test after the real open reads it to learn whether that VFS has a
    // file to be closed.
    shim->real->pMethods = nullptr;
    if (int rc = owner.Next(IoCall::kOpen)) return rc;
    const int rc = owner.real_->xOpen(owner.real_, name, shim->real, flags, out_flags);
    // SQLite closes a file whose methods are set, even after a failed open.
    if (shim->real->pMethods != nullptr) shim->base.pMethods = &kShimMethods;
    return rc;
  };
  vfs_.xDelete = [](sqlite3_vfs* vfs, const char* name, int sync_dir) {
    FaultVfs& owner = OwnerOf(vfs);
    // A fault here leaves the file in place, as the real delete is not reached.
    if (int rc = owner.Next(IoCall::kDelete)) return rc;
    return owner.real_->xDelete(owner.real_, name, sync_dir);
  };
  vfs_.xAccess = [](sqlite3_vfs* vfs, const char* name, int flags, int* out) {
    return OwnerOf(vfs).real_->xAccess(OwnerOf(vfs).real_, name, flags, out);
  };
  vfs_.xFullPathname = [](sqlite3_vfs* vfs, const char* name, int size, char* out) {
    return OwnerOf(vfs).real_->xFullPathname(OwnerOf(vfs).real_, name, size, out);
  };
  vfs_.xDlOpen = [](sqlite3_vfs* vfs, const char* name) {
    return OwnerOf(vfs).real_->xDlOpen(OwnerOf(vfs).real_, name);
  };
  vfs_.xDlError = [](sqlite3_vfs* vfs, int size, char* out) {
    OwnerOf(vfs).real_->xDlError(OwnerOf(vfs).real_, size, out);
  };
  vfs_.xDlSym = [](sqlite3_vfs* vfs, void* handle, const char* symbol) {
    return OwnerOf(vfs).real_->xDlSym(OwnerOf(vfs).real_, handle, symbol);
  };
  vfs_.xDlClose = [](sqlite3_vfs* vfs, void* handle) {
    OwnerOf(vfs).real_->xDlClose(OwnerOf(vfs).real_, handle);
  };
  vfs_.xRandomness = [](sqlite3_vfs* vfs, int size, char* out) {
    return OwnerOf(vfs).real_->xRandomness(OwnerOf(vfs).real_, size, out);
  };
  vfs_.xSleep = [](sqlite3_vfs* vfs, int micros) {
    return OwnerOf(vfs).real_->xSleep(OwnerOf(vfs).real_, micros);
  };
  vfs_.xCurrentTime = [](sqlite3_vfs* vfs, double* out) {
    return OwnerOf(vfs).real_->xCurrentTime(OwnerOf(vfs).real_, out);
  };
  vfs_.xGetLastError = [](sqlite3_vfs* vfs, int size, char* out) {
    return OwnerOf(vfs).real_->xGetLastError(OwnerOf(vfs).real_, size, out);
  };
  vfs_.xCurrentTimeInt64 = [](sqlite3_vfs* vfs, sqlite3_int64* out) {
    return OwnerOf(vfs).real_->xCurrentTimeInt64(OwnerOf(vfs).real_, out);
  };
  // The 1 makes the shim the default VFS. SQLite keeps the address of vfs_ and not a copy, so this
  // object must stay where it is until it is unregistered.
  if (sqlite3_vfs_register(&vfs_, 1) != SQLITE_OK) throw std::runtime_error("VFS not registered");
}

FaultVfs::~FaultVfs() {
  // Has to come before vfs_ goes away, as SQLite's list still points at it. Registering the real
  // VFS again then makes it the default once more.
  sqlite3_vfs_unregister(&vfs_);
  sqlite3_vfs_register(real_, 1);
}

void FaultVfs::Arm(const Fault& fault) {
  for (auto& count : calls_) count = 0;
  fault_ = fault;
  fired_ = false;
  // Stored last, so when faults were off until now, a thread that sees armed_ set also sees the
  // new fault_ and the zeroed counts.
  armed_ = true;
}

void FaultVfs::Disarm() { armed_ = false; }

// The enum value is the index, so kIoCallKinds must grow with IoCall: kShmMap is 8, the last slot
// of 9.
int FaultVfs::Calls(IoCall call) const { return calls_[static_cast<std::size_t>(call)].load(); }

// Decides by the call's own number within its kind. With nth 3, calls 1 and 2 pass and call 3
// fails; call 4 passes again, or fails as well if the fault is persistent. Other kinds are counted
// but never failed.
int FaultVfs::Next(IoCall call) {
  // Counts before looking at armed_, so Calls() keeps rising after Disarm(). Keeping the
  // incremented value gives calls from different threads different numbers, so only one of them
  // can be the nth.
  const int n = ++calls_[static_cast<std::size_t>(call)];
  if (!armed_.load() || fault_.call != call) return SQLITE_OK;
  if (n == fault_.nth || (fault_.persistent && n > fault_.nth)) {
    fired_ = true;
    return fault_.code;
  }
  return SQLITE_OK;
}

}  // namespace kelvane::test
