// One program per root folder. A start takes a lock on "<root>/kelvane.lock"
// before it opens the store; a second start on the same root finds it taken.
// The system releases the lock when the process ends, however it ends, so a
// crash never blocks the next start. The lock file itself stays (it holds
// nothing) and is never deleted; where one is (the update's, with its folder),
// a lock is taken only on the file that still has the lock file's name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace kelvane {

inline constexpr const char* kInstanceLockFile = "kelvane.lock";

class InstanceLock {
 public:
  enum class Outcome {
    kTaken,          // this process holds the lock now
    kHeldElsewhere,  // another process holds it
    kFailed,         // the lock file cannot be made or locked (`error` says why)
  };

  // Tries once, without waiting. On kTaken `lock` holds the lock until it is
  // destroyed (or the process ends).
  static Outcome TryTake(const std::filesystem::path& root, std::unique_ptr<InstanceLock>& lock,
                         std::string* error = nullptr);

  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

 private:
  explicit InstanceLock(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;  // a file descriptor, or a Windows file handle
};

// Brings the top window with this caption (UTF-8), alone or followed by a
// blank and more (the main window adds its version and the shop), to the front, where the
// desktop lets a program do that (Windows). Elsewhere it does nothing. False
// when no window was brought forward.
bool BringWindowToFront(const std::string& caption);

}  // namespace kelvane
