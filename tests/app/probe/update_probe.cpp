// A stand-in for the program in the update's step tests: small, runnable on
// both systems, with the program's own update code. The tests copy it as the
// installed program and as the staged new one (told apart by bytes appended
// to each copy, which neither system's loader reads).
//
//   update_probe --end-of-main <log> <the update, as a hand-over names it>
//       what main does at its end with a pending update; the program starts
//       again as "update_probe --ran <log>"
//   update_probe --kelvane-finish-update ...
//       the new program's side of the hand-over, as main runs it
//   update_probe --ran <log>
//       a start of the installed program: removes the update's leftovers as
//       main does and appends a line to <log>
//
// KELVANE_PROBE_STEP="<step>:<file>:<fail|kill>" fails that step, or ends the
// process there at once as a kill would.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

#include "platform/file_system.h"
#include "update/update_apply.h"
#include "update/update_handover.h"

namespace {

void KillThisProcess() {
#ifdef _WIN32
  ::TerminateProcess(::GetCurrentProcess(), 137);
#else
  ::raise(SIGKILL);
#endif
}

void SetStepFromEnvironment() {
  const char* text = std::getenv("KELVANE_PROBE_STEP");
  if (text == nullptr || *text == '\0') return;
  const std::string request = text;
  const std::size_t first = request.find(':');
  const std::size_t second = request.rfind(':');
  if (first == std::string::npos || second == first) return;
  const std::string step = request.substr(0, first);
  const std::string file = request.substr(first + 1, second - first - 1);
  const bool kill = request.substr(second + 1) == "kill";
  kelvane::SetUpdateStepHook([=](kelvane::UpdateStep at, const std::string& at_file) {
    if (kelvane::UpdateStepName(at) != step || at_file != file) return true;
    if (kill) KillThisProcess();
    return false;
  });
}

}  // namespace

int main() {
  const std::vector<std::string> arguments = kelvane::ProgramArguments();
  SetStepFromEnvironment();
  if (const std::optional<int> finished = kelvane::FinishHandedOverUpdate(arguments)) {
    return *finished;
  }
  if (arguments.size() >= 3 && arguments[1] == "--ran") {
    kelvane::RemoveUpdateLeftovers(kelvane::ProgramPath().parent_path());
    std::FILE* log = kelvane::OpenStdioFile(kelvane::PathFromUtf8(arguments[2]), "ab");
    if (log == nullptr) return 3;
    std::fputs("ran\n", log);
    std::fclose(log);
    return 0;
  }
  if (arguments.size() >= 3 && arguments[1] == "--end-of-main") {
    std::vector<std::string> handed = {arguments[0], kelvane::kFinishUpdateOption};
    handed.insert(handed.end(), arguments.begin() + 3, arguments.end());
    const std::optional<kelvane::HandedOverUpdate> update = kelvane::ParseFinisherArguments(handed);
    if (!update) return 2;
    kelvane::PutUpdateInPlaceAndRestart(update->update, {arguments[0], "--ran", arguments[2]});
    return 0;
  }
  return 4;
}
