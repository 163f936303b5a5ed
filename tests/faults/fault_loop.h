// The loop of the I/O fault tests: an operation run again and again with a
// fault at its 1st, 2nd, 3rd ... call of one kind, until a run completes
// without meeting the fault, and checked after every run.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/fault_vfs.h"
#include "support/file_faults.h"

namespace kelvane::test {

// The faults a shop PC meets. Each kind fails once; those a disk keeps
// giving (a full disk stays full, a failing disk goes on failing, a file
// stays held) also fail from then on. A lock that someone else holds for good
// is left out: each statement would wait out the store's busy time-out,
// which the store's own tests cover.
inline std::vector<Fault> FaultKinds() {
  std::vector<Fault> kinds;
  const std::vector<std::pair<IoCall, int>> once = {
      {IoCall::kWrite, SQLITE_FULL},
      {IoCall::kWrite, SQLITE_IOERR_WRITE},
      {IoCall::kSync, SQLITE_IOERR_FSYNC},
      {IoCall::kRead, SQLITE_IOERR_READ},
      {IoCall::kOpen, SQLITE_CANTOPEN},
      {IoCall::kLock, SQLITE_IOERR_LOCK},
      {IoCall::kLock, SQLITE_BUSY},
      {IoCall::kTruncate, SQLITE_IOERR_TRUNCATE},
      {IoCall::kFileSize, SQLITE_IOERR_FSTAT},
      {IoCall::kDelete, SQLITE_IOERR_DELETE},
      {IoCall::kShmMap, SQLITE_IOERR_SHMMAP},
  };
  const std::vector<std::pair<IoCall, int>> for_good = {
      {IoCall::kWrite, SQLITE_FULL},      {IoCall::kSync, SQLITE_IOERR_FSYNC},
      {IoCall::kRead, SQLITE_IOERR_READ}, {IoCall::kOpen, SQLITE_CANTOPEN},
      {IoCall::kLock, SQLITE_IOERR_LOCK}, {IoCall::kDelete, SQLITE_IOERR_DELETE},
  };
  for (const auto& [call, code] : once) kinds.push_back({call, 1, code, false});
  for (const auto& [call, code] : for_good) kinds.push_back({call, 1, code, true});
  return kinds;
}

inline std::string Describe(const Fault& fault) {
  return IoCallName(fault.call) + " #" + std::to_string(fault.nth) + " fails with " +
         sqlite3_errstr(fault.code) + " (" + std::to_string(fault.code) + ")" +
         (fault.persistent ? ", and every later one" : "");
}

struct FaultRun {
  Fault fault;
  bool fired = false;  // the operation met the fault
};

// What the operation under the faults does with the store.
enum class StoreUse {
  // It changes the store (its rows, or its table files as the end folds the
  // journals into them): each change is written and synced through the
  // store's files before it counts as kept, so it meets a write and a sync.
  // One that did not would escape those faults unseen (a store that wrote
  // past the fault VFS would pass every loop).
  kChanges,
  // It only reads: it may meet no write or sync at all, and no read either
  // when the rows are in the connection's cache; but it goes through the
  // store's files (a lock, the journal's index), so it meets some fault.
  kReadsOnly,
};

struct FaultedOperation {
  std::string name;  // for the failure messages
  StoreUse use = StoreUse::kChanges;
};

// Whether `operation` must meet a fault of this call kind at all.
inline bool MustMeet(const FaultedOperation& operation, IoCall call) {
  return operation.use == StoreUse::kChanges && (call == IoCall::kWrite || call == IoCall::kSync);
}

// For each kind of fault and each of the operation's calls of that kind:
// `reset` puts the data back (no fault armed), `operation` runs with the
// fault armed, then `check` looks at what happened (no fault armed). Stops a
// kind at the first run that did not meet its fault. A write or sync fault
// that an operation changing the store never met fails the test, and so
// does an operation that met no fault at all. Returns the runs made.
inline int ForEachFailurePoint(FaultVfs& vfs, const FaultedOperation& faulted,
                               const std::vector<Fault>& kinds, const std::function<void()>& reset,
                               const std::function<void()>& operation,
                               const std::function<void(const FaultRun&)>& check,
                               int max_points = 5000) {
  int runs = 0;
  bool met_any = false;
  for (Fault fault : kinds) {
    for (fault.nth = 1; fault.nth <= max_points; ++fault.nth) {
      reset();
      if (::testing::Test::HasFatalFailure()) return runs;
      vfs.Arm(fault);
      operation();
      vfs.Disarm();
      ++runs;
      const FaultRun run{fault, vfs.Fired()};
      {
        SCOPED_TRACE(Describe(fault));
        check(run);
      }
      if (::testing::Test::HasFailure()) return runs;
      met_any = met_any || run.fired;
      if (!run.fired) {
        if (fault.nth == 1 && MustMeet(faulted, fault.call)) {
          ADD_FAILURE() << faulted.name << " changes the store but never met the fault "
                        << Describe(fault) << ": it made no " << IoCallName(fault.call)
                        << " call through the store's files";
          return runs;
        }
        break;
      }
    }
    EXPECT_LE(fault.nth, max_points) << "the operation never got past " << Describe(fault);
  }
  EXPECT_TRUE(met_any) << faulted.name << " met none of the faults: it made no call through the "
                       << "store's files";
  return runs;
}

// Each call kind, with the error a PC gives for it: a full disk for writes
// and syncs, a file held by another program or the user's rights for opens
// and renames, a failing disk for a folder's sync.
inline std::vector<FileFault> FileFaultKinds() {
  std::vector<FileFault> kinds;
  for (bool persistent : {false, true}) {
    kinds.push_back({FileCall::kOpen, 1, EACCES, persistent});
    kinds.push_back({FileCall::kWrite, 1, ENOSPC, persistent});
    kinds.push_back({FileCall::kWrite, 1, EIO, persistent});
    kinds.push_back({FileCall::kSync, 1, EIO, persistent});
    kinds.push_back({FileCall::kRename, 1, EACCES, persistent});
    kinds.push_back({FileCall::kSyncFolder, 1, EIO, persistent});
#ifdef _WIN32
    // What antivirus, the indexer or Excel holding the file give on Windows:
    // a sharing violation (32) and access denied (5), each once (the
    // replacement tries again) or for good.
    kinds.push_back({FileCall::kRename, 1, kSystemErrorFault + 32, persistent});
    kinds.push_back({FileCall::kRename, 1, kSystemErrorFault + 5, persistent});
#endif
  }
  return kinds;
}

// Like ForEachFailurePoint, for the file layer.
template <typename Reset, typename Operation, typename Check>
int ForEachFileFailurePoint(FileFaults& faults, Reset reset, Operation operation, Check check) {
  int runs = 0;
  for (FileFault fault : FileFaultKinds()) {
    for (fault.nth = 1; fault.nth < 100; ++fault.nth) {
      reset();
      faults.Arm(fault);
      operation();
      faults.Disarm();
      ++runs;
      SCOPED_TRACE(FileCallName(fault.call) + " #" + std::to_string(fault.nth) + " fails (" +
                   (fault.error >= kSystemErrorFault
                        ? "system error " + std::to_string(fault.error - kSystemErrorFault)
                        : "errno " + std::to_string(fault.error)) +
                   ")" + (fault.persistent ? " for good" : ""));
      check(fault, faults.Fired());
      if (::testing::Test::HasFailure()) return runs;
      if (!faults.Fired()) break;
    }
  }
  return runs;
}

}  // namespace kelvane::test
