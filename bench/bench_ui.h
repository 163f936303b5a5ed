// Nobody in front of the window: every question is answered OK, nothing is
// shown, and the loading panel's byte count is kept.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/form.h"
#include "common/ui.h"

namespace kelvane {

class BenchUi : public Ui {
 public:
  MsgButton MessageBox(const std::string&, MsgKind kind, const std::string& text) override {
    if (kind != MsgKind::Question) last_message = text;
    return MsgButton::Ok;
  }
  void ShowLoadingPanel() override {}
  void HideLoadingPanel() override {}
  void SetLoadingBytes(std::int64_t bytes) override { loading_bytes = bytes; }
  void ProcessEvents() override {}
  std::optional<std::string> SaveFileDialog(const std::string&) override { return {}; }
  void ShowModal(Form& dialog) override { dialog.Close(); }
  // Runs the work in place, as a test's port does, and keeps how long each
  // wait of the window lasted, in order: what a benchmark's time was spent
  // waiting for.
  void RunBlocking(const std::function<void()>& work) override {
    const auto start = std::chrono::steady_clock::now();
    struct Record {
      BenchUi& ui;
      std::chrono::steady_clock::time_point start;
      ~Record() {
        ui.waits_ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
      }
    } record{*this, start};
    work();
  }
  std::string last_message;
  std::int64_t loading_bytes = 0;
  std::vector<double> waits_ms;
};

}  // namespace kelvane
