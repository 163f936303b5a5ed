#include "app/single_start.h"

#include "app/mainf.h"
#include "common/global_module.h"

namespace kelvane {

RootClaim ClaimRootFolder(const std::filesystem::path& root, Ui& ui) {
  RootClaim claim;
  switch (InstanceLock::TryTake(root, claim.lock)) {
    case InstanceLock::Outcome::kTaken:
    case InstanceLock::Outcome::kFailed:
      break;
    case InstanceLock::Outcome::kHeldElsewhere:
      claim.go_on = false;
      ShowMessageBox(ui, Tmainf::kCaption, MsgKind::Information, kAlreadyRunning);
      // After the box: its own caption is the running window's.
      BringWindowToFront(Tmainf::kCaption);
      break;
  }
  return claim;
}

}  // namespace kelvane
