#include "app/view/input_blocker.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include "common/view/grid_widget.h"

namespace kelvane {

void InputBlocker::Acquire() {
  if (depth_++ == 0 && QCoreApplication::instance() != nullptr) {
    QCoreApplication::instance()->installEventFilter(this);
    // The pointer tells the person that a click does nothing now, and that
    // the program works rather than hangs.
    if (qGuiApp != nullptr) QGuiApplication::setOverrideCursor(Qt::BusyCursor);
  }
}

void InputBlocker::Release() {
  if (depth_ == 0) return;
  if (--depth_ == 0 && QCoreApplication::instance() != nullptr) {
    QCoreApplication::instance()->removeEventFilter(this);
    if (qGuiApp != nullptr) QGuiApplication::restoreOverrideCursor();
  }
}

InputBlocker::SuspendScope::SuspendScope(InputBlocker& blocker) : blocker_(blocker) {
  ++blocker_.suspended_;
  // A question asked during the wait takes clicks: the ordinary pointer.
  if (qGuiApp != nullptr) QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
}

InputBlocker::SuspendScope::~SuspendScope() {
  --blocker_.suspended_;
  if (qGuiApp != nullptr) QGuiApplication::restoreOverrideCursor();
}

bool InputBlocker::IsUserInput(const QEvent& event) {
  // A grid's box toggled by a screen reader or UI Automation.
  if (event.type() == GridToggleEvent::EventType()) return true;
  switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::InputMethod:
      return true;
    default:
      return false;
  }
}

bool InputBlocker::Allowed(QObject* watched, const QEvent& event) const {
  if (!allowed_ || !allowed_->isVisible() || !allowed_->isEnabled()) return false;
  const auto* mouse = dynamic_cast<const QMouseEvent*>(&event);
  if (mouse == nullptr) return false;
  if (watched == allowed_.data()) return true;
  // The window gets the press first and hands it to the widget under it.
  QWindow* window = allowed_->window()->windowHandle();
  if (window == nullptr || watched != window) return false;
  const QPoint at = allowed_->mapFromGlobal(mouse->globalPosition().toPoint());
  return allowed_->rect().contains(at);
}

bool InputBlocker::eventFilter(QObject* watched, QEvent* event) {
  if (depth_ > 0 && suspended_ == 0) {
    if (IsUserInput(*event) && !Allowed(watched, *event)) {
      ++dropped_;
      // A key goes to the window first and, dropped there, no further: one
      // wish per press.
      if (event->type() == QEvent::KeyPress && qobject_cast<QWindow*>(watched) != nullptr) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && !key->isAutoRepeat()) emit escapeDropped(watched);
      }
      return true;
    }
    // The person closing a window (its close button, Alt+F4) would end a
    // dialog or the program under the running exchange.
    if (event->type() == QEvent::Close && event->spontaneous()) {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (qobject_cast<QWindow*>(watched) != nullptr || (widget != nullptr && widget->isWindow())) {
        event->ignore();
        ++dropped_;
        emit closeDropped(watched);
        return true;
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kelvane
