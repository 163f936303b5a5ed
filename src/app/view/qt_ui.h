// The Ui port of the desktop program: Qt message boxes, the main window's
// loading panel, the file-save dialog, modal dialogs through the registry of
// modal_views.h, and blocking work on a worker thread while the window stays
// alive but takes no input.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "app/view/input_blocker.h"
#include "common/ui.h"

namespace kelvane {

class TmainfView;

class QtUi : public Ui {
 public:
  QtUi();
  ~QtUi() override;
  QtUi(const QtUi&) = delete;
  QtUi& operator=(const QtUi&) = delete;

  // The window whose loading panel the port shows; dialogs and message boxes
  // open over it when no other window of the program is active. When the
  // window goes (replaced, cleared or destroyed), whatever was held back for
  // after a wait is dropped with it.
  void SetMainView(TmainfView* view);
  TmainfView* MainView() const { return view_; }

  MsgButton MessageBox(const std::string& caption, MsgKind kind, const std::string& text) override;
  // 확인 and 취소, with 취소 the default and Escape button.
  MsgButton AskDestructive(const std::string& caption, const std::string& text) override;
  // 저장 (the default button), 저장 안 함 and 취소 (the Escape button).
  SaveChoice AskSaveDiscardCancel(const std::string& caption, const std::string& text) override;
  void ShowLoadingPanel() override;
  void HideLoadingPanel() override;
  void SetLoadingCancellable(bool cancellable) override;
  // Safe from any thread: the count travels to the GUI thread as an event.
  void SetLoadingBytes(std::int64_t bytes) override;
  // Safe from any thread, in the same way.
  void SetLoadingProgress(const LoadingProgress& progress) override;
  void ProcessEvents() override;
  std::optional<std::string> SaveFileDialog(const std::string& proposed_path) override;
  // Runs `work` on a worker thread. Meanwhile the GUI thread turns a local
  // event loop with user input dropped; an exception of `work` is rethrown
  // here. When the application is quitting, waits for the worker without
  // turning the loop.
  void RunBlocking(const std::function<void()>& work) override;
  // A message box or dialog asked for inside a wait is a fault of its
  // caller (asserted in debug builds). Otherwise, so that the person is
  // never trapped: a box that asks nothing is shown once the wait has
  // ended; a question or a dialog is shown at once, with input let through
  // to it (its modality keeps it from the rest of the program).
  void ShowModal(Form& dialog) override;
  bool Waiting() const override { return blocker_.Active(); }
  void WhenNotWaiting(std::function<void()> handler) override;

  bool Blocking() const { return blocker_.Active(); }
  const InputBlocker& Blocker() const { return blocker_; }

 protected:
  // The window that owns dialogs opened now.
  QWidget* DialogParent() const;

 private:
  QPointer<TmainfView> view_;
  // Lives on the GUI thread; queued calls from the worker are addressed to it.
  QObject gui_context_;
  InputBlocker blocker_;
  // The byte count that the next update of the panel shows, and whether an
  // update is on its way to the GUI thread.
  std::atomic<std::int64_t> latest_bytes_{0};
  std::atomic<bool> bytes_posted_{false};
  // The same for the progress with its direction and share.
  std::mutex progress_mutex_;
  LoadingProgress latest_progress_;
  std::atomic<bool> progress_posted_{false};
  // Handlers held back by WhenNotWaiting, and boxes held back by
  // MessageBox, until the outermost wait ends and no handler lets its
  // window repaint (ProcessEvents).
  std::vector<std::function<void()>> after_wait_;
  void RunAfterWait();
  // ProcessEvents lets a handler's window repaint in the middle of its work
  // (the loading panel shown or hidden): what a wait held back must not
  // start there, inside the handler, but once it has returned.
  int processing_events_ = 0;
  bool held_run_deferred_ = false;
  void DropHeldForWindow();
  QMetaObject::Connection view_destroyed_;
  // The close box of the main window during a wait: asks whether to stop
  // the exchange that the panel offers to stop.
  // Asks whether to stop the exchange; `closing` when the operator closed
  // the window, which then closes once the exchange has stopped.
  void AskToStop(QObject* window, bool closing);
  // A question over the program's active window; inside a wait (a fault of
  // its caller) input is let through to it.
  void ExecQuestion(QMessageBox& box);
};

}  // namespace kelvane
