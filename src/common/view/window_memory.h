// What the operator made of the main window (its size, whether it was
// maximised, the widths of the grids' columns), kept from one start to the
// next in a file of the user's own: the root folder is shared by every
// account of the PC, and one person's layout is not another's.
#pragma once

#include <QSize>
#include <QString>
#include <map>
#include <optional>

namespace kelvane {

struct WindowLayout {
  std::optional<QSize> normal_size;  // the size when not maximised
  bool maximised = false;
  // Column widths by grid name, then by column.
  std::map<QString, std::map<int, int>> column_widths;
};

// The user's layout file: window.ini in the program's per-user settings
// folder (%LOCALAPPDATA%\kelvane on Windows, ~/.config/kelvane elsewhere).
QString DefaultLayoutPath();

// The layout kept in `path`; empty for a missing, unreadable or damaged
// file, and values no window could have (a negative width) are left out.
WindowLayout ReadWindowLayout(const QString& path);

// Keeps `layout` in `path`, the folder created when missing. False when it
// could not be written: the next start then opens with the laid-out size,
// which loses nothing but the operator's arrangement.
bool WriteWindowLayout(const QString& path, const WindowLayout& layout);

}  // namespace kelvane
