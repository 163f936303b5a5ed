// Nobody in front of the window: every question is answered OK, nothing is
// shown, and the loading panel's byte count is kept.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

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
  std::string last_message;
  std::int64_t loading_bytes = 0;
};

}  // namespace kelvane
