// While an exchange runs on its worker thread, the GUI thread keeps turning
// its event loop so the window repaints and the wheel turns. This filter,
// installed on the application for that time, drops what the person does
// (clicks, keys, the wheel, closing a window, a grid's box toggled through the
// accessibility interface), so no second operation can start and nothing is
// replayed once the exchange ends.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace kelvane {

class InputBlocker : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Nested uses count; the filter is on while the count is above zero.
  void Acquire();
  void Release();
  bool Active() const { return depth_ > 0; }
  // While a SuspendScope lives, input goes through although the filter is
  // on: for a dialog that had to open inside a wait.
  class SuspendScope {
   public:
    explicit SuspendScope(InputBlocker& blocker);
    ~SuspendScope();
    SuspendScope(const SuspendScope&) = delete;
    SuspendScope& operator=(const SuspendScope&) = delete;

   private:
    InputBlocker& blocker_;
  };
  // Input events dropped so far.
  int Dropped() const { return dropped_; }

  static bool IsUserInput(const QEvent& event);

  // Mouse input on this one widget (the loading panel's 취소) goes through
  // while it is visible and enabled.
  void AllowClicksOn(QWidget* widget) { allowed_ = widget; }

 signals:
  // The person closed a window (its close box, Alt+F4) while input was
  // dropped; the close itself was dropped too.
  void closeDropped(QObject* window);
  // The person pressed Escape in a window while input was dropped: as the
  // close box, a wish to stop what is being waited for.
  void escapeDropped(QObject* window);

 public:
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int depth_ = 0;
  int dropped_ = 0;
  int suspended_ = 0;
  QPointer<QWidget> allowed_;
  bool Allowed(QObject* watched, const QEvent& event) const;
};

}  // namespace kelvane
