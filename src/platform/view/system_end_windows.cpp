#include <windows.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QWidget>
#include <string>

#include "platform/view/system_end.h"

namespace kelvane {

namespace {

// Windows ends the process soon after a top-level window has answered
// WM_ENDSESSION, so the tables are written before the answer.
class SessionEndFilter : public QObject, public QAbstractNativeEventFilter {
 public:
  explicit SessionEndFilter(std::function<void()> write_tables_now)
      : write_tables_now_(std::move(write_tables_now)) {
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~SessionEndFilter() override {
    if (QCoreApplication::instance() != nullptr) {
      QCoreApplication::instance()->removeNativeEventFilter(this);
    }
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* /*result*/) override {
    if (type != "windows_generic_MSG") return false;
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message == WM_ENDSESSION && msg->wParam == TRUE && !written_) {
      written_ = true;
      // The exchange's worker holds the store until its step ends: stopped,
      // it lets go at once, and the tables are written in time.
      StopExchangeForSystemEnd();
      if (write_tables_now_) write_tables_now_();
      QCoreApplication::exit(0);
    }
    return false;  // Qt answers the message as usual
  }

 private:
  std::function<void()> write_tables_now_;
  bool written_ = false;
};

}  // namespace

std::unique_ptr<QObject> WatchForSystemEnd(std::function<void()> write_tables_now) {
  return std::make_unique<SessionEndFilter>(std::move(write_tables_now));
}

void SetSystemEndReason(QWidget* window, const QString& reason) {
  // A window without its system window yet (never shown) has nothing to
  // give a reason for; asking for its handle would make one.
  if (window == nullptr || window->internalWinId() == 0) return;
  const auto handle = reinterpret_cast<HWND>(window->internalWinId());
  if (reason.isEmpty()) {
    ::ShutdownBlockReasonDestroy(handle);
    return;
  }
  const std::wstring text = reason.toStdWString();
  ::ShutdownBlockReasonCreate(handle, text.c_str());
}

}  // namespace kelvane
