// Faults a PC's disk gives, injected where SQLite meets the system: a thin
// VFS over the default one that fails the Nth call of one kind (a write, a
// sync, an open ...) with the code a real disk would give, once or from then
// on (a full disk stays full). SQLite tests itself the same way: an operation
// is run again and again with the fault at the 1st, 2nd, 3rd ... call, until
// it completes without meeting the fault.
//
// While a FaultVfs lives it is the default VFS, so a store opened after it is
// made runs every file through it. Only one lives at a time.
#pragma once

#include <sqlite3.h>

#include <array>
#include <atomic>
#include <string>

namespace kelvane::test {

enum class IoCall {
  kOpen,  // a file opened (a table file, a journal, the WAL)
  kRead,
  kWrite,
  kSync,
  kTruncate,
  kFileSize,
  kLock,    // a lock taken or raised
  kDelete,  // a journal deleted
  kShmMap,  // the WAL's shared memory mapped
};
inline constexpr int kIoCallKinds = 9;

std::string IoCallName(IoCall call);

struct Fault {
  IoCall call = IoCall::kWrite;
  int nth = 1;  // the nth call of this kind after Arm() fails
  int code = SQLITE_IOERR;
  bool persistent = false;  // every later call of the kind fails too
};

// The code a PC gives for the kind of call: SQLITE_FULL for a write to a full
// disk, the matching SQLITE_IOERR_* for an I/O error, SQLITE_CANTOPEN for a
// file held by another program or one the user may not open, SQLITE_BUSY for
// a lock someone else holds.
int IoErrorCode(IoCall call);

class FaultVfs {
 public:
  FaultVfs();
  ~FaultVfs();
  FaultVfs(const FaultVfs&) = delete;
  FaultVfs& operator=(const FaultVfs&) = delete;

  // Counts calls from zero and fails as `fault` says.
  void Arm(const Fault& fault);
  // No more faults; counting goes on.
  void Disarm();
  // Calls of the kind since the last Arm() (or since the VFS was made).
  int Calls(IoCall call) const;
  // Whether the armed fault has been given at least once.
  bool Fired() const { return fired_.load(); }

  // For the shim's callbacks: the code to give for this call, or SQLITE_OK.
  int Next(IoCall call);

 private:
  sqlite3_vfs vfs_{};
  sqlite3_vfs* real_ = nullptr;
  std::array<std::atomic<int>, kIoCallKinds> calls_{};
  std::atomic<bool> armed_{false};
  std::atomic<bool> fired_{false};
  Fault fault_;
};

}  // namespace kelvane::test
