/*
 * Draws a wheel of spokes that a timer turns by one step every 80 ms. Start and Stop only switch
 * the timer; each tick advances frame_ and asks for a repaint, and paintEvent derives the picture
 * from frame_ and from whether the timer runs.
 */
#include "app/view/wait_animator.h"

#include <QPainter>
#include <algorithm>

namespace kelvane {

WaitAnimator::WaitAnimator(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("wait_animator"));
  setAccessibleName(QStringLiteral("처리 중"));
  timer_.setInterval(80);
  connect(&timer_, &QTimer::timeout, this, [this] {
    ++frame_;
    update();
  });
}

void WaitAnimator::Start() {
  // Starting a running timer would begin its interval anew and delay the next step.
  if (!timer_.isActive()) timer_.start();
}

void WaitAnimator::Stop() { timer_.stop(); }

void WaitAnimator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const int side = std::min(width(), height());
  painter.translate(width() / 2.0, height() / 2.0);
  const double outer = side / 2.0 - 1.5;
  const double inner = outer * 0.45;
  QPen pen(QColor(0x1f, 0x4e, 0xa0));
  pen.setWidthF(std::max(2.0, side / 10.0));
  pen.setCapStyle(Qt::RoundCap);
  // The spoke at the head of the turn is darkest; the ones behind it fade.
  const int head = frame_ % kSpokes;
  for (int i = 0; i < kSpokes; ++i) {
    // Adding kSpokes keeps the remainder from going negative: head 1 and spoke 11 give (1 - 11 +
    // 12) % 12 = 2.
    const int behind = (head - i + kSpokes) % kSpokes;
    QColor color = pen.color();
    color.setAlphaF(Running() ? std::max(0.12, 1.0 - behind / double(kSpokes)) : 0.25);
    pen.setColor(color);
    painter.setPen(pen);
    painter.save();
    painter.rotate(i * 360.0 / kSpokes);
    painter.drawLine(QPointF(0, -inner), QPointF(0, -outer));
    painter.restore();
  }
}

}  // namespace kelvane
