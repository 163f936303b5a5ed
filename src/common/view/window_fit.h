// Sizing and placing a top-level window on the screen it opens on, so that
// all of it (title bar, edges and every button) lies on the screen's
// available area, the taskbar left free. Shop laptops run 1366x768 at 125%
// and 1920x1080 at 150%, where a window laid out for 100% does not fit.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace kelvane {

// Where a window goes: its client rectangle in the normal state, and whether
// it opens maximised because its preferred size does not fit.
struct WindowPlacement {
  QRect client;
  bool maximised = false;
};

// The frame a window system puts around a window before it tells its real
// size: Windows 10 and 11 draw a title bar of about 31 logical pixels and
// borders of 8 (7 of them invisible, for resizing). A window manager on X11
// tells the frame only after the window is mapped.
inline constexpr QMargins kExpectedFrame{8, 32, 8, 8};

// The placement of a window whose client area would best be `preferred` and
// can be no smaller than `minimum`, on a screen whose available area is
// `area`, its frame being `frame`. The window keeps its preferred size when it
// fits, centred; otherwise it shrinks to the area (never below its minimum),
// and `maximise_when_shrunk` opens it maximised instead. Either way its frame's
// top left corner lies on the area, so the title bar can always be reached.
WindowPlacement PlaceInArea(const QRect& area, const QMargins& frame, QSize preferred,
                            QSize minimum, bool maximise_when_shrunk);

// The frame of a top-level window: the window system's, when it is known and
// at least as large as the expected one; otherwise the expected one (none for
// a window without a frame).
QMargins FrameOf(const QWidget& window);

// Sizes and moves `window` by PlaceInArea on its own screen, for its first
// show. Returns whether it should be shown maximised; the caller shows it.
bool FitOnScreen(QWidget& window, QSize preferred, bool maximise_when_shrunk);

}  // namespace kelvane
