// Acts on a modal window once it is up, however long the program takes to
// open it. A timer armed before the click guesses that time, and on a slow
// machine it fires before the dialog is there and leaves it open for good;
// this waits for the window's Show instead and acts from the window's own
// event loop.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <utility>

namespace kelvane::test {

class ModalWatch : public QObject {
 public:
  using Action = std::function<void(QWidget*)>;
  using Filter = std::function<bool(QWidget*)>;

  // `act` runs once, on the first modal window shown that `wanted` accepts
  // (every modal window when it is empty).
  explicit ModalWatch(Action act, Filter wanted = {})
      : act_(std::move(act)), wanted_(std::move(wanted)) {
    QApplication::instance()->installEventFilter(this);
  }
  ~ModalWatch() override {
    if (QApplication::instance() != nullptr) QApplication::instance()->removeEventFilter(this);
  }
  ModalWatch(const ModalWatch&) = delete;
  ModalWatch& operator=(const ModalWatch&) = delete;

  // True once the action has run.
  bool Acted() const { return acted_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || armed_ == false) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || !widget->isWindow() || !widget->isModal()) return false;
    if (wanted_ && !wanted_(widget)) return false;
    armed_ = false;
    // Show comes before the window's exec() starts its loop; acting from a
    // queued call lets the loop run first, as a person's click would.
    QTimer::singleShot(0, widget, [this, window = QPointer<QWidget>(widget)] {
      if (window.isNull()) return;
      act_(window.data());
      acted_ = true;
    });
    return false;
  }

 private:
  Action act_;
  Filter wanted_;
  bool armed_ = true;
  bool acted_ = false;
};

// Only windows of this object name.
inline ModalWatch::Filter Named(const char* object_name) {
  return [name = QString::fromLatin1(object_name)](QWidget* window) {
    return window->objectName() == name;
  };
}

}  // namespace kelvane::test
