// Whether a top-level window lies where the operator can use it: its title
// bar and every one of its buttons on the available area of its screen.
#pragma once

#include <QAbstractButton>
#include <QRect>
#include <QString>
#include <QWidget>
#include <QtTest>

#include "common/view/window_fit.h"

namespace kelvane::test {

// Where a window's title bar lies, the frame the window system draws being
// as large as the largest of Windows' and the platform's.
inline QRect TitleBarOf(const QWidget& window) {
  const QMargins frame = FrameOf(window);
  const QRect client = window.geometry();
  return QRect(client.left() - frame.left(), client.top() - frame.top(),
               client.width() + frame.left() + frame.right(), frame.top());
}

// Every visible button of the window, the title bar and the window's client
// area's top left corner lie on the screen's available area.
inline void CheckOnScreen(const QWidget& window, const QRect& area) {
  const QString where = window.objectName() + QStringLiteral(" has no buttons");
  // A maximised window's title bar is the window system's to place.
  if (!window.windowFlags().testFlag(Qt::FramelessWindowHint) && !window.isMaximized()) {
    const QRect title = TitleBarOf(window);
    QVERIFY2(area.contains(title),
             qPrintable(QStringLiteral("%1: title bar %2,%3 %4x%5 outside %6,%7 %8x%9")
                            .arg(window.objectName())
                            .arg(title.x())
                            .arg(title.y())
                            .arg(title.width())
                            .arg(title.height())
                            .arg(area.x())
                            .arg(area.y())
                            .arg(area.width())
                            .arg(area.height())));
  }
  // A maximised window is the window system's to size (Windows rounds its
  // edges past a scaled area by a pixel or three); its buttons still count.
  if (!window.isMaximized())
    QVERIFY2(area.contains(window.geometry()),
             qPrintable(QStringLiteral("%1: %2x%3 (at least %4x%5) does not fit %6x%7")
                            .arg(window.objectName())
                            .arg(window.width())
                            .arg(window.height())
                            .arg(window.minimumSizeHint().width())
                            .arg(window.minimumSizeHint().height())
                            .arg(area.width())
                            .arg(area.height())));
  int buttons = 0;
  for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    if (!button->isVisibleTo(&window) || button->window() != &window) continue;
    ++buttons;
    const QRect on_screen(button->mapToGlobal(QPoint(0, 0)), button->size());
    QVERIFY2(area.contains(on_screen),
             qPrintable(QStringLiteral("%1: %2 (%3) at %4,%5 %6x%7 outside the area")
                            .arg(window.objectName(), button->objectName(), button->text())
                            .arg(on_screen.x())
                            .arg(on_screen.y())
                            .arg(on_screen.width())
                            .arg(on_screen.height())));
    // Not squeezed under its own text either.
    QVERIFY2(button->width() >= button->minimumSizeHint().width() || button->text().isEmpty(),
             qPrintable(button->objectName()));
  }
  QVERIFY2(buttons > 0, qPrintable(where));
}

}  // namespace kelvane::test
