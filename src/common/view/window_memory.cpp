/*
 * Turns a WindowLayout into an INI file and back. Both directions share one scheme: a "window"
 * group for size and state, and a "columns" group with a subgroup per grid, whose keys are column
 * numbers. Reading checks each number on its own terms, so one bad entry costs only itself, not
 * the rest of the layout.
 */
#include "common/view/window_memory.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace kelvane {

namespace {

// Larger than any screen a shop has, smaller than what a damaged file may hold.
constexpr int kLargest = 20000;
// A column narrower than this could not be found again to widen it.
constexpr int kNarrowestColumn = 8;

bool Plausible(int value, int smallest) { return value >= smallest && value <= kLargest; }

}  // namespace

QString DefaultLayoutPath() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  if (folder.isEmpty()) return {};
  return folder + QStringLiteral("/window.ini");
}

WindowLayout ReadWindowLayout(const QString& path) {
  WindowLayout layout;
  if (path.isEmpty() || !QFileInfo::exists(path)) return layout;
  QSettings file(path, QSettings::IniFormat);
  if (file.status() != QSettings::NoError) return layout;
  file.beginGroup(QStringLiteral("window"));
  bool width_ok = false;
  bool height_ok = false;
  const int width = file.value(QStringLiteral("width")).toInt(&width_ok);
  const int height = file.value(QStringLiteral("height")).toInt(&height_ok);
  // Width and height count only as a pair: 1280 with a height of -5 leaves normal_size unset. A
  // missing key fails toInt and ends the same way.
  if (width_ok && height_ok && Plausible(width, 1) && Plausible(height, 1)) {
    layout.normal_size = QSize(width, height);
  }
  layout.maximised = file.value(QStringLiteral("maximised")).toString() == QStringLiteral("true");
  file.endGroup();

  file.beginGroup(QStringLiteral("columns"));
  for (const QString& grid : file.childGroups()) {
    file.beginGroup(grid);
    for (const QString& key : file.childKeys()) {
      bool column_ok = false;
      bool width_ok2 = false;
      const int column = key.toInt(&column_ok);
      const int column_width = file.value(key).toInt(&width_ok2);
      // Key "3" with value 120 is kept; key "abc", column 100 or a width of 7 is skipped.
      if (column_ok && width_ok2 && column >= 0 && column < 100 &&
          Plausible(column_width, kNarrowestColumn)) {
        layout.column_widths[grid][column] = column_width;
      }
    }
    file.endGroup();
  }
  file.endGroup();
  return layout;
}

bool WriteWindowLayout(const QString& path, const WindowLayout& layout) {
  if (path.isEmpty()) return false;
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  QSettings file(path, QSettings::IniFormat);
  // Drops what an earlier save left, so columns or a size absent from this layout do not come back
  // at the next read.
  file.clear();
  file.beginGroup(QStringLiteral("window"));
  if (layout.normal_size) {
    file.setValue(QStringLiteral("width"), layout.normal_size->width());
    file.setValue(QStringLiteral("height"), layout.normal_size->height());
  }
  file.setValue(QStringLiteral("maximised"), layout.maximised);
  file.endGroup();
  file.beginGroup(QStringLiteral("columns"));
  for (const auto& [grid, widths] : layout.column_widths) {
    file.beginGroup(grid);
    for (const auto& [column, width] : widths) file.setValue(QString::number(column), width);
    file.endGroup();
  }
  file.endGroup();
  // Writes now instead of in the destructor, so that the status below covers the write itself.
  file.sync();
  return file.status() == QSettings::NoError;
}

}  // namespace kelvane
