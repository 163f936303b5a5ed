// One program per root folder, as the start sees it: the lock of
// platform/instance_lock.h taken before the store is opened, and what a
// second start on the same root tells the operator.
#pragma once

#include <filesystem>
#include <memory>

#include "common/ui.h"
#include "platform/instance_lock.h"

namespace kelvane {

inline constexpr const char* kAlreadyRunning = "기초DB 생성이 이미 실행 중입니다.";

struct RootClaim {
  // False: another start runs on this root; this one must end without
  // touching any file.
  bool go_on = true;
  // Held for the whole run. Empty when the lock could not be taken for a
  // reason other than another start (a root folder that cannot hold the lock
  // file): the run goes on, and the store tells what it cannot write.
  std::unique_ptr<InstanceLock> lock;
};

// Takes the root folder for this run. When another start holds it, tells the
// operator in an information box and brings the running window to the front
// where the desktop allows it.
RootClaim ClaimRootFolder(const std::filesystem::path& root, Ui& ui);

}  // namespace kelvane
