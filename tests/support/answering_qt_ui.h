// The program's own Ui with nobody in front of it: every question, the
// destructive ones too, is answered 확인, and the texts of the other boxes
// are kept for the test to read.
#pragma once

#include <string>
#include <vector>

#include "app/view/qt_ui.h"

namespace kelvane::test {

class AnsweringQtUi : public QtUi {
 public:
  MsgButton MessageBox(const std::string&, MsgKind kind, const std::string& text) override {
    if (kind != MsgKind::Question) told.push_back(text);
    return MsgButton::Ok;
  }
  MsgButton AskDestructive(const std::string&, const std::string&) override {
    return MsgButton::Ok;
  }
  std::vector<std::string> told;
};

}  // namespace kelvane::test
