// The lock is flock() on the lock file: held by the open file description,
// released by the kernel when the last descriptor closes, which is at the
// latest when the process dies. O_CLOEXEC keeps programs that this one starts
// from inheriting it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/instance_lock.h"

namespace kelvane {

InstanceLock::Outcome InstanceLock::TryTake(const std::filesystem::path& root,
                                            std::unique_ptr<InstanceLock>& lock,
                                            std::string* error) {
  const std::filesystem::path file = root / kInstanceLockFile;
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);  // a lock file we may only read
  if (fd < 0) {
    if (error != nullptr) *error = file.string() + ": " + std::strerror(errno);
    return Outcome::kFailed;
  }
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int why = errno;
    ::close(fd);
    if (why == EWOULDBLOCK) return Outcome::kHeldElsewhere;
    if (error != nullptr) *error = file.string() + ": " + std::strerror(why);
    return Outcome::kFailed;
  }
  // A lock file that another process removed after it let the lock go is no
  // lock any more: a third process may lock the file made anew at its name.
  struct stat held {};
  struct stat named {};
  if (::fstat(fd, &held) != 0 || ::stat(file.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
      held.st_dev != named.st_dev) {
    ::close(fd);
    return Outcome::kHeldElsewhere;
  }
  lock.reset(new InstanceLock(fd));
  return Outcome::kTaken;
}

InstanceLock::~InstanceLock() { ::close(static_cast<int>(handle_)); }

// Linux desktops leave the choice of the active window to the window
// manager; a second program cannot raise another's window.
bool BringWindowToFront(const std::string&) { return false; }

}  // namespace kelvane
