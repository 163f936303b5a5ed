#include "common/view/window_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace kelvane {

WindowPlacement PlaceInArea(const QRect& area, const QMargins& frame, QSize preferred,
                            QSize minimum, bool maximise_when_shrunk) {
  const QSize room = area.size().shrunkBy(frame).expandedTo(QSize(0, 0));
  WindowPlacement placement;
  QSize size = preferred.expandedTo(minimum);
  if (size.width() > room.width() || size.height() > room.height()) {
    size = size.boundedTo(room).expandedTo(minimum);
    placement.maximised = maximise_when_shrunk;
  }
  // Centred in the room left beside the frame; a window larger than the room
  // (its minimum does not fit) starts at the area's top left, so that its
  // title bar and its left edge are reachable and the rest can be moved.
  const int x = area.left() + frame.left() + std::max(0, (room.width() - size.width()) / 2);
  const int y = area.top() + frame.top() + std::max(0, (room.height() - size.height()) / 2);
  placement.client = QRect(QPoint(x, y), size);
  return placement;
}

QMargins FrameOf(const QWidget& window) {
  if (window.windowFlags().testFlag(Qt::FramelessWindowHint)) return {};
  QMargins frame = kExpectedFrame;
  if (const QWindow* handle = window.windowHandle(); handle != nullptr) {
    const QMargins told = handle->frameMargins();
    frame =
        QMargins(std::max(told.left(), frame.left()), std::max(told.top(), frame.top()),
                 std::max(told.right(), frame.right()), std::max(told.bottom(), frame.bottom()));
  }
  return frame;
}

bool FitOnScreen(QWidget& window, QSize preferred, bool maximise_when_shrunk) {
  QScreen* screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    window.resize(preferred);
    return false;
  }
  const WindowPlacement placement =
      PlaceInArea(screen->availableGeometry(), FrameOf(window), preferred,
                  window.minimumSizeHint().expandedTo(window.minimumSize()), maximise_when_shrunk);
  window.setGeometry(placement.client);
  return placement.maximised;
}

}  // namespace kelvane
