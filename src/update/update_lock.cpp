#include "update/update_lock.h"

#include <memory>
#include <mutex>
#include <system_error>

#include "platform/instance_lock.h"

namespace kelvane {

namespace fs = std::filesystem;

namespace {

struct HeldLock {
  fs::path staging;
  std::unique_ptr<InstanceLock> lock;
};

std::mutex& LockMutex() {
  static std::mutex mutex;
  return mutex;
}

HeldLock& Held() {
  static HeldLock held;
  return held;
}

bool HeldHere(const fs::path& staging) {
  return Held().lock != nullptr && Held().staging == staging;
}

}  // namespace

bool HoldUpdateLock(const fs::path& staging) {
  std::lock_guard<std::mutex> guard(LockMutex());
  std::error_code ignored;
  if (HeldHere(staging)) {
    if (fs::exists(staging / kInstanceLockFile, ignored)) return true;
    // Removed under this process (by hand, or by a cleaner): what it held is
    // no lock any more.
    Held().lock.reset();
    Held().staging.clear();
  }
  fs::create_directories(staging, ignored);
  std::unique_ptr<InstanceLock> lock;
  if (InstanceLock::TryTake(staging, lock) != InstanceLock::Outcome::kTaken) return false;
  Held().staging = staging;
  Held().lock = std::move(lock);
  return true;
}

bool HoldsUpdateLock(const fs::path& staging) {
  std::lock_guard<std::mutex> guard(LockMutex());
  return HeldHere(staging);
}

void EmptyStaging(const fs::path& staging) {
  std::error_code error;
  for (fs::directory_iterator it(staging, error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename() == kInstanceLockFile) continue;
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

bool RemoveStagingUnlessHeld(const fs::path& staging) {
  std::error_code error;
  if (!fs::exists(staging, error)) return true;
  std::unique_ptr<InstanceLock> lock;
  {
    std::lock_guard<std::mutex> guard(LockMutex());
    if (HeldHere(staging)) {
      lock = std::move(Held().lock);
      Held().staging.clear();
    } else {
      switch (InstanceLock::TryTake(staging, lock)) {
        case InstanceLock::Outcome::kTaken:
          break;
        case InstanceLock::Outcome::kHeldElsewhere:
          return false;
        case InstanceLock::Outcome::kFailed:
          // No lock file can be made there (a folder that is not ours to
          // write): nobody can hold it either, and nothing in it can go.
          break;
      }
    }
  }
  EmptyStaging(staging);
  // The lock file goes after the lock: Windows removes no file that is open.
  lock.reset();
  fs::remove(staging / kInstanceLockFile, error);
  fs::remove(staging, error);
  return true;
}

}  // namespace kelvane
