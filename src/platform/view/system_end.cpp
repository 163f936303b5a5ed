/*
 * Keeps one stop function for the whole process; at the system's end the program is marked as
 * ending before that function is called.
 */
#include "platform/view/system_end.h"

#include <utility>

#include "common/program_end.h"

namespace kelvane {

namespace {

std::function<void()>& Stopper() {
  static std::function<void()> stop;
  return stop;
}

}  // namespace

void SetExchangeStopper(std::function<void()> stop) { Stopper() = std::move(stop); }

void StopExchangeForSystemEnd() {
  MarkProgramEnding();
  if (Stopper()) Stopper()();
}

}  // namespace kelvane
