// A scripted person in front of the program: records every message box, the
// loading panel, the file-save dialogs and the modal dialogs, and answers from
// a script. The only fake the tests use; everything behind the Ui port is real.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/ui.h"

namespace kelvane::test {

struct ShownMessage {
  std::string caption;
  MsgKind kind;
  std::string text;
};

class FakeUi : public Ui {
 public:
  // Records the box. A question box takes the next answer from `answers`
  // (OK when the queue is empty); the other kinds have only OK and return it.
  // When `on_message` is set it decides the answer instead.
  MsgButton MessageBox(const std::string& caption, MsgKind kind, const std::string& text) override;

  // Recorded in `messages` as a question, answered like one; its text also
  // goes to `destructive_texts`.
  MsgButton AskDestructive(const std::string& caption, const std::string& text) override;
  // Recorded in `save_questions`; answered from `save_choices` (취소 when it
  // is empty: a person who answers nothing stays where the work is).
  SaveChoice AskSaveDiscardCancel(const std::string& caption, const std::string& text) override;

  void ShowLoadingPanel() override;
  void HideLoadingPanel() override;
  void SetLoadingBytes(std::int64_t bytes) override;
  // Recorded as it comes; the received bytes also go to loading_bytes.
  void SetLoadingProgress(const LoadingProgress& progress) override;
  void ProcessEvents() override;

  // Records the proposed path and returns `save_path` (nothing: cancelled).
  std::optional<std::string> SaveFileDialog(const std::string& proposed_path) override;

  // Reopens the dialog, hands it to `on_modal` (the person working in it) and
  // then, if the dialog is still open, closes it as the window's close button
  // would, since a modal dialog returns only once it is closed.
  void ShowModal(Form& dialog) override;

  // The last message box shown; fails the running test when there was none.
  const ShownMessage& LastMessage() const;
  // The texts of every message box, in order.
  std::vector<std::string> MessageTexts() const;
  bool LoadingPanelVisible() const { return loading_shows > loading_hides; }

  // What was shown.
  std::vector<ShownMessage> messages;
  int loading_shows = 0;
  int loading_hides = 0;
  std::vector<std::int64_t> loading_bytes;
  std::vector<LoadingProgress> loading_progress;
  int process_events_calls = 0;
  std::vector<std::string> proposed_paths;
  int modal_count = 0;
  std::vector<std::string> destructive_texts;
  std::vector<std::string> save_questions;

  // The script.
  std::deque<MsgButton> answers;
  std::function<MsgButton(const ShownMessage&)> on_message;
  std::optional<std::string> save_path;
  std::function<void(Form&)> on_modal;
  std::deque<SaveChoice> save_choices;
};

}  // namespace kelvane::test
