#include "app/view/qt_ui.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <exception>
#include <thread>

#include "app/view/modal_views.h"
#include "app/view/tmainf_view.h"

namespace kelvane {

QtUi::QtUi() = default;

QtUi::~QtUi() {
  while (blocker_.Active()) blocker_.Release();
}

void QtUi::SetMainView(TmainfView* view) { view_ = view; }

QWidget* QtUi::DialogParent() const {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* active = QApplication::activeWindow()) return active;
  return view_.data();
}

MsgButton QtUi::MessageBox(const std::string& caption, MsgKind kind, const std::string& text) {
  QMessageBox box(DialogParent());
  box.setWindowTitle(QString::fromStdString(caption));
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

void QtUi::ShowLoadingPanel() {
  if (view_) view_->ShowLoadingPanel();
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

void QtUi::ProcessEvents() {
  // Repaint only: a click that arrives now waits until the handler that is
  // running has finished, instead of starting a second one inside it.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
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
  blocker_.Acquire();
  std::thread worker([&] {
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
  // exec() returns at once while the application quits; then the worker is
  // only waited for.
  while (!done) {
    if (loop.exec() < 0) break;
  }
  worker.join();
  // The wake-up call may still be queued for the loop that is about to go.
  QCoreApplication::removePostedEvents(&loop);
  blocker_.Release();
  if (failure) std::rethrow_exception(failure);
}

void QtUi::ShowModal(Form& dialog) {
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
