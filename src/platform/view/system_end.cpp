#include "platform/view/system_end.h"

#include <utility>

namespace kelvane {

namespace {

std::function<void()>& Stopper() {
  static std::function<void()> stop;
  return stop;
}

}  // namespace

void SetExchangeStopper(std::function<void()> stop) { Stopper() = std::move(stop); }

void StopExchangeForSystemEnd() {
  if (Stopper()) Stopper()();
}

}  // namespace kelvane
