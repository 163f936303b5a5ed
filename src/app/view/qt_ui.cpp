#include "app/view/qt_ui.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QWindow>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>

#include "app/view/loading_panel.h"
#include "app/view/modal_views.h"
#include "app/view/tmainf_view.h"
#include "common/support_log.h"
#include "platform/view/system_end.h"

namespace kelvane {

namespace {

// What Windows shows beside the program when the session is ended during an
// exchange (the program then stops it and writes its tables).
const QString kSystemEndReason = QStringLiteral(
    "주소 자료를 주고받는 중입니다. 지금 끝내면 작업을 취소하고 자료를 저장한 뒤 종료합니다.");

}  // namespace

QtUi::QtUi() {
  QObject::connect(
      &blocker_, &InputBlocker::closeDropped, &gui_context_,
      [this](QObject* window) { AskToStop(window, /*closing=*/true); }, Qt::QueuedConnection);
  // Escape on the loading panel's window asks to stop the work, as 취소 does;
  // the program stays open.
  QObject::connect(
      &blocker_, &InputBlocker::escapeDropped, &gui_context_,
      [this](QObject* window) { AskToStop(window, /*closing=*/false); }, Qt::QueuedConnection);
}

void QtUi::AskToStop(QObject* window, bool closing) {
  if (!view_ || !Waiting()) return;
  QPushButton* cancel = view_->loadingPanel()->cancelButton();
  const bool main_window = window == static_cast<QObject*>(view_.data()) ||
                           window == static_cast<QObject*>(view_->windowHandle());
  if (!main_window || !cancel->isVisible() || !cancel->isEnabled()) return;
  // The person asked by their own hand: the box takes their input, and the
  // rest of the window stays out of reach behind it.
  const InputBlocker::SuspendScope let_through(blocker_);
  QMessageBox box(view_.data());
  box.setWindowTitle(QStringLiteral("작업 취소"));
  box.setIcon(QMessageBox::Question);
  box.setText(closing
                  ? QStringLiteral("진행 중인 작업을 취소하고 프로그램을 닫으시겠습니까?\n작업을 "
                                   "멈추고 남은 자료를 알려 드린 뒤 프로그램이 닫힙니다.")
                  : QStringLiteral("진행 중인 작업을 취소하시겠습니까?"));
  QPushButton* yes = box.addButton(QStringLiteral("작업 취소"), QMessageBox::AcceptRole);
  QPushButton* no = box.addButton(QStringLiteral("계속 진행"), QMessageBox::RejectRole);
  box.setDefaultButton(no);
  box.setEscapeButton(no);
  box.exec();
  if (box.clickedButton() != yes || !cancel->isEnabled()) return;
  // The operator closed the program: once the exchange has stopped and said
  // what was kept, the window closes by itself, not at a second close.
  if (closing) view_->CloseWhenExchangeEnds();
  cancel->click();
}

QtUi::~QtUi() {
  QObject::disconnect(view_destroyed_);
  while (blocker_.Active()) blocker_.Release();
}

void QtUi::SetMainView(TmainfView* view) {
  if (view_ != nullptr && view != view_.data()) DropHeldForWindow();
  QObject::disconnect(view_destroyed_);
  view_ = view;
  if (view != nullptr) {
    view_destroyed_ =
        QObject::connect(view, &QObject::destroyed, &gui_context_, [this] { DropHeldForWindow(); });
  }
  blocker_.AllowClicksOn(view != nullptr ? view->LoadingCancelButton() : nullptr);
}

void QtUi::DropHeldForWindow() {
  // They act on the window and its form (a click's handler, a box over it),
  // which are going or gone.
  after_wait_.clear();
}

QWidget* QtUi::DialogParent() const {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* active = QApplication::activeWindow()) return active;
  return view_.data();
}

MsgButton QtUi::MessageBox(const std::string& caption, MsgKind kind, const std::string& text) {
  std::optional<InputBlocker::SuspendScope> let_through;
  if (Waiting()) {
    Q_ASSERT_X(false, "QtUi::MessageBox", "a message box asked for inside a wait");
    qWarning("A message box was asked for inside a wait: %s", text.c_str());
    if (kind != MsgKind::Question) {
      after_wait_.push_back([this, caption, kind, text] { MessageBox(caption, kind, text); });
      return MsgButton::Ok;
    }
    let_through.emplace(blocker_);
  }
  QMessageBox box(DialogParent());
  // A box without a title of its own is the program's: the system would
  // otherwise show the executable's name there.
  box.setWindowTitle(QString::fromStdString(caption.empty() ? Tmainf::kCaption : caption));
  box.setText(QString::fromStdString(text));
  switch (kind) {
    case MsgKind::Information:
      box.setIcon(QMessageBox::Information);
      break;
    case MsgKind::Warning:
      box.setIcon(QMessageBox::Warning);
      break;
    case MsgKind::Error:
      box.setIcon(QMessageBox::Critical);
      break;
    case MsgKind::Question:
      box.setIcon(QMessageBox::Question);
      break;
  }
  QPushButton* ok = box.addButton(QStringLiteral("확인"), QMessageBox::AcceptRole);
  QPushButton* cancel = nullptr;
  if (kind == MsgKind::Question) {
    cancel = box.addButton(QStringLiteral("취소"), QMessageBox::RejectRole);
    box.setEscapeButton(cancel);
  } else {
    box.setEscapeButton(ok);
  }
  box.setDefaultButton(ok);
  box.exec();
  return box.clickedButton() == ok ? MsgButton::Ok : MsgButton::Cancel;
}

void QtUi::ExecQuestion(QMessageBox& box) {
  std::optional<InputBlocker::SuspendScope> let_through;
  if (Waiting()) {
    Q_ASSERT_X(false, "QtUi::ExecQuestion", "a question asked inside a wait");
    qWarning("A question was asked inside a wait: %s", qUtf8Printable(box.text()));
    let_through.emplace(blocker_);
  }
  box.exec();
}

MsgButton QtUi::AskDestructive(const std::string& caption, const std::string& text) {
  WriteSupportLog(MessageBoxLogLine(caption, text));
  QMessageBox box(DialogParent());
  box.setWindowTitle(QString::fromStdString(caption.empty() ? Tmainf::kCaption : caption));
  box.setText(QString::fromStdString(text));
  box.setIcon(QMessageBox::Warning);
  QPushButton* ok = box.addButton(QStringLiteral("확인"), QMessageBox::AcceptRole);
  QPushButton* cancel = box.addButton(QStringLiteral("취소"), QMessageBox::RejectRole);
  // Enter and Escape keep the data: only a deliberate 확인 deletes.
  box.setDefaultButton(cancel);
  box.setEscapeButton(cancel);
  ExecQuestion(box);
  return box.clickedButton() == ok ? MsgButton::Ok : MsgButton::Cancel;
}

SaveChoice QtUi::AskSaveDiscardCancel(const std::string& caption, const std::string& text) {
  WriteSupportLog(MessageBoxLogLine(caption, text));
  QMessageBox box(DialogParent());
  box.setWindowTitle(QString::fromStdString(caption));
  box.setText(QString::fromStdString(text));
  box.setIcon(QMessageBox::Question);
  QPushButton* save = box.addButton(QStringLiteral("저장"), QMessageBox::AcceptRole);
  QPushButton* discard = box.addButton(QStringLiteral("저장 안 함"), QMessageBox::DestructiveRole);
  QPushButton* cancel = box.addButton(QStringLiteral("취소"), QMessageBox::RejectRole);
  // Enter saves, as in the system's own programs; neither key loses work.
  box.setDefaultButton(save);
  box.setEscapeButton(cancel);
  ExecQuestion(box);
  if (box.clickedButton() == save) return SaveChoice::Save;
  if (box.clickedButton() == discard) return SaveChoice::Discard;
  return SaveChoice::Cancel;
}

void QtUi::ShowLoadingPanel() {
  if (view_) view_->ShowLoadingPanel();
}

void QtUi::SetLoadingCancellable(bool cancellable) {
  if (view_) view_->loadingPanel()->SetCancellable(cancellable);
}

void QtUi::HideLoadingPanel() {
  if (view_) view_->HideLoadingPanel();
}

void QtUi::SetLoadingBytes(std::int64_t bytes) {
  latest_bytes_ = bytes;
  // One count on its way at a time, which shows the latest when it arrives: a
  // reply of 24 MB is 6,000 reads, and the GUI thread handles every posted
  // event in one go, so a backlog of them would stop its loop for a second.
  if (bytes_posted_.exchange(true)) return;
  QMetaObject::invokeMethod(
      &gui_context_,
      [this] {
        bytes_posted_ = false;
        if (view_) view_->SetLoadingBytes(latest_bytes_);
      },
      Qt::QueuedConnection);
}

void QtUi::SetLoadingProgress(const LoadingProgress& progress) {
  {
    const std::lock_guard<std::mutex> lock(progress_mutex_);
    latest_progress_ = progress;
  }
  // As with the byte count: one update on its way at a time, showing the latest.
  if (progress_posted_.exchange(true)) return;
  QMetaObject::invokeMethod(
      &gui_context_,
      [this] {
        progress_posted_ = false;
        LoadingProgress latest;
        {
          const std::lock_guard<std::mutex> lock(progress_mutex_);
          latest = latest_progress_;
        }
        if (view_) view_->loadingPanel()->SetProgress(latest);
      },
      Qt::QueuedConnection);
}

void QtUi::ProcessEvents() {
  // Repaint only: a click that arrives now waits until the handler that is
  // running has finished, instead of starting a second one inside it.
  // What a wait held back waits too: it is posted again for the next turn of
  // an event loop, which is not inside this call.
  struct Depth {
    int& depth;
    explicit Depth(int& d) : depth(++d) {}
    ~Depth() { --depth; }
  };
  {
    const Depth inside(processing_events_);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  if (processing_events_ == 0 && held_run_deferred_) {
    held_run_deferred_ = false;
    RunAfterWait();
  }
}

std::optional<std::string> QtUi::SaveFileDialog(const std::string& proposed_path) {
  // No question about replacing a file here: the caller asks about the file
  // it will write, whose name may differ from the one chosen.
  const QString chosen =
      QFileDialog::getSaveFileName(DialogParent(), QString(), QString::fromStdString(proposed_path),
                                   QString(), nullptr, QFileDialog::DontConfirmOverwrite);
  if (chosen.isEmpty()) return std::nullopt;
  // The system's own separators, as the operator reads a path.
  return QDir::toNativeSeparators(chosen).toStdString();
}

void QtUi::RunBlocking(const std::function<void()>& work) {
  // Work that is already off the GUI thread (a transfer inside an exchange's
  // own blocking work) runs where it is: a second worker would gain nothing,
  // and an event loop there would turn no window.
  const QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || QThread::currentThread() != app->thread()) {
    work();
    return;
  }
  std::exception_ptr failure;
  std::atomic<bool> done{false};
  QEventLoop loop;
  // Whatever way this ends (the loop throwing included), the worker is
  // joined first and the input let through again after.
  // While it lasts, Windows is told why an end of the session now would cut
  // work short.
  struct Wait {
    QtUi& ui;
    explicit Wait(QtUi& owner) : ui(owner) {
      if (!ui.blocker_.Active()) SetSystemEndReason(ui.view_, kSystemEndReason);
      ui.blocker_.Acquire();
    }
    ~Wait() {
      ui.blocker_.Release();
      if (ui.blocker_.Active()) return;
      SetSystemEndReason(ui.view_, QString());
      ui.RunAfterWait();
    }
  } wait(*this);
  std::thread worker;
  struct Join {
    std::thread& thread;
    ~Join() {
      if (thread.joinable()) thread.join();
    }
  } join{worker};
  try {
    worker = std::thread([&] {
      try {
        work();
      } catch (...) {
        failure = std::current_exception();
      }
      done = true;
      // Wakes the loop; if the loop has not started yet, the queued call is
      // handled once it does.
      QMetaObject::invokeMethod(
          &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
  } catch (const std::system_error&) {
    // No thread to be had: the work runs here, with the window still.
    work();
    return;
  }
  // exec() returns at once while the application quits; then the worker is
  // only waited for.
  while (!done) {
    if (loop.exec() < 0) break;
  }
  worker.join();
  // The wake-up call may still be queued for the loop that is about to go.
  QCoreApplication::removePostedEvents(&loop);
  if (failure) std::rethrow_exception(failure);
}

void QtUi::WhenNotWaiting(std::function<void()> handler) {
  // While a running handler lets its window repaint, another one would start
  // inside it: it waits for the event loop, as during a wait.
  if (Waiting() || processing_events_ > 0) {
    after_wait_.push_back(std::move(handler));
    if (!Waiting()) held_run_deferred_ = true;
    return;
  }
  handler();
}

void QtUi::RunAfterWait() {
  if (after_wait_.empty()) return;
  // From the event loop, after the handler whose wait this was has returned:
  // what was held back starts nothing inside it.
  QMetaObject::invokeMethod(
      &gui_context_,
      [this] {
        if (processing_events_ > 0) {
          held_run_deferred_ = true;
          return;
        }
        std::vector<std::function<void()>> held = std::move(after_wait_);
        after_wait_.clear();
        for (std::size_t i = 0; i < held.size(); ++i) {
          // One of them may start a wait of its own: the rest wait for it.
          if (Waiting()) {
            after_wait_.insert(after_wait_.end(), held.begin() + static_cast<long>(i), held.end());
            return;
          }
          try {
            held[i]();
          } catch (const std::exception& error) {
            WriteSupportLog(std::string("Handler failed: ") + error.what());
            qWarning("A handler held back by a wait failed: %s", error.what());
          }
        }
      },
      Qt::QueuedConnection);
}

void QtUi::ShowModal(Form& dialog) {
  std::optional<InputBlocker::SuspendScope> let_through;
  if (Waiting()) {
    Q_ASSERT_X(false, "QtUi::ShowModal", "a dialog opened inside a wait");
    qWarning("A dialog was opened inside a wait: %s", typeid(dialog).name());
    let_through.emplace(blocker_);
  }
  dialog.ResetClosed();
  const ModalViewFactory* factory = FindModalView(typeid(dialog));
  if (factory == nullptr) {
    qWarning("No view is registered for the dialog %s", typeid(dialog).name());
    dialog.Close();
    return;
  }
  std::unique_ptr<QDialog> view = (*factory)(dialog, DialogParent());
  if (!view) {
    dialog.Close();
    return;
  }
  QPointer<QDialog> shown = view.get();
  // Queued, so that the dialog ends from inside its own modal loop: a form
  // that closes itself while its view is still being shown would otherwise
  // hide the view before the loop starts, and the loop would never end.
  dialog.SetCloseHandler([shown] {
    if (!shown) return;
    QMetaObject::invokeMethod(
        shown.data(),
        [shown] {
          if (shown) shown->done(QDialog::Rejected);
        },
        Qt::QueuedConnection);
  });
  if (!dialog.Closed()) view->exec();
  dialog.SetCloseHandler({});
  if (!dialog.Closed()) dialog.Close();
}

}  // namespace kelvane
