// Core stand-ins for the few plain widgets whose state a handler reads or sets:
// the one-shot timer, the progress bar and check boxes. A view mirrors them and
// is told through `changed` when the core touches them.
#pragma once

#include <cstdint>
#include <functional>

namespace kelvane {

struct TimerState {
  int interval_ms = 1000;
  bool enabled = false;
  std::function<void()> changed;
  void SetEnabled(bool on) {
    enabled = on;
    if (changed) changed();
  }
};

struct ProgressBarState {
  bool visible = false;
  std::int64_t maximum = 100;
  std::int64_t position = 0;
  std::function<void()> changed;
  void Set(bool show, std::int64_t max, std::int64_t pos) {
    visible = show;
    maximum = max;
    position = pos;
    if (changed) changed();
  }
};

struct CheckBoxState {
  bool checked = false;
  std::function<void()> changed;
  void SetChecked(bool on) {
    checked = on;
    if (changed) changed();
  }
};

}  // namespace kelvane
