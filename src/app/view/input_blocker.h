// While an exchange runs on its worker thread, the GUI thread keeps turning
// its event loop so the window repaints and the wheel turns. This filter,
// installed on the application for that time, drops what the person does
// (clicks, keys, the wheel, closing a window, a grid's box toggled through the
// accessibility interface), so no second operation can start and nothing is
// replayed once the exchange ends.
#pragma once

#include <QObject>

namespace kelvane {

class InputBlocker : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Nested uses count; the filter is on while the count is above zero.
  void Acquire();
  void Release();
  bool Active() const { return depth_ > 0; }
  // Input events dropped so far.
  int Dropped() const { return dropped_; }

  static bool IsUserInput(const QEvent& event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int depth_ = 0;
  int dropped_ = 0;
};

}  // namespace kelvane
