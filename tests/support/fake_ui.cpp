/*
 * Records what the code under test shows or asks and replies from scripted fields, so a test fills
 * the script first and reads the records afterwards. Message boxes and destructive questions share
 * one path and one answer queue; save questions have their own. An empty queue or unset callback
 * falls back to a fixed reply.
 */
#include "support/fake_ui.h"

#include <gtest/gtest.h>

namespace kelvane::test {

MsgButton FakeUi::MessageBox(const std::string& caption, MsgKind kind, const std::string& text) {
  messages.push_back({caption, kind, text});
  // Returns before the queue is touched, so scripted answers stay unused while a callback is set.
  if (on_message) return on_message(messages.back());
  if (kind != MsgKind::Question || answers.empty()) return MsgButton::Ok;
  const MsgButton answer = answers.front();
  answers.pop_front();
  return answer;
}

MsgButton FakeUi::AskDestructive(const std::string& caption, const std::string& text) {
  destructive_texts.push_back(text);
  return MessageBox(caption, MsgKind::Question, text);
}

SaveChoice FakeUi::AskSaveDiscardCancel(const std::string& caption, const std::string& text) {
  (void)caption;
  save_questions.push_back(text);
  if (save_choices.empty()) return SaveChoice::Cancel;
  const SaveChoice choice = save_choices.front();
  save_choices.pop_front();
  return choice;
}

void FakeUi::ShowLoadingPanel() { ++loading_shows; }

void FakeUi::HideLoadingPanel() { ++loading_hides; }

void FakeUi::SetLoadingBytes(std::int64_t bytes) { loading_bytes.push_back(bytes); }

void FakeUi::SetLoadingProgress(const LoadingProgress& progress) {
  loading_progress.push_back(progress);
  Ui::SetLoadingProgress(progress);
}

void FakeUi::ProcessEvents() { ++process_events_calls; }

std::optional<std::string> FakeUi::SaveFileDialog(const std::string& proposed_path) {
  proposed_paths.push_back(proposed_path);
  return save_path;
}

void FakeUi::ShowModal(Form& dialog) {
  ++modal_count;
  // A form shown a second time may still be marked closed, which would skip the Close below.
  dialog.ResetClosed();
  if (on_modal) on_modal(dialog);
  if (!dialog.Closed()) dialog.Close();
}

const ShownMessage& FakeUi::LastMessage() const {
  // Static, because the returned reference must outlive the call; ADD_FAILURE does not stop the
  // function.
  static const ShownMessage kNone{"", MsgKind::Information, ""};
  if (messages.empty()) {
    ADD_FAILURE() << "no message box was shown";
    return kNone;
  }
  return messages.back();
}

std::vector<std::string> FakeUi::MessageTexts() const {
  std::vector<std::string> texts;
  texts.reserve(messages.size());
  for (const ShownMessage& message : messages) texts.push_back(message.text);
  return texts;
}

}  // namespace kelvane::test
