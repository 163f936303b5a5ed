// The turning wheel at the bottom of the loading panel. Drawn, not a picture,
// so it stays sharp at any scale and needs no resource.
#pragma once

#include <QTimer>
#include <QWidget>

namespace kelvane {

class WaitAnimator : public QWidget {
  Q_OBJECT

 public:
  explicit WaitAnimator(QWidget* parent = nullptr);

  void Start();
  void Stop();
  bool Running() const { return timer_.isActive(); }
  // Steps taken since construction; tests use it to see the wheel turn.
  int Frame() const { return frame_; }

  QSize sizeHint() const override { return {28, 28}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  static constexpr int kSpokes = 12;
  QTimer timer_;
  int frame_ = 0;
};

}  // namespace kelvane
