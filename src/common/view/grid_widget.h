// The table view that shows a core Grid: columns, widths and fonts taken from
// the grid, one selected row that follows Grid::CurrentRow both ways, check
// boxes in column 0, and the row keys, search bar and tick-all box that some
// grids of the program have. Rows and columns in its signals are the grid's
// (data rows from 1), so they can go straight to a form's handler.
#pragma once

#include "common/view/fonts.h"

#include <QCheckBox>
#include <QEvent>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>
#include <functional>

#include "common/grid.h"
#include "common/view/grid_model.h"
#include "common/widgets.h"

namespace kelvane {

class GridWidget;

struct GridWidgetOptions {
  // Insert inserts a blank row before the current one; Enter moves to the
  // next cell and, on the last cell of the last row, appends a blank row.
  bool row_keys = false;
  // A search box below the rows; typing moves to the first matching cell.
  bool search_bar = false;
  // A check box without text over the header cell of column 0.
  bool tick_all = false;
  // The name screen readers announce (the caption of the grid's panel).
  QString accessible_name;
};


// The toggle of a cell asked for through the accessibility interface (a
// screen reader, Windows UI Automation). It reaches the view as an event, as
// the person's input does, so that whatever drops input while an exchange
// runs drops it too.
class GridToggleEvent : public QEvent {
 public:
  explicit GridToggleEvent(const QModelIndex& index) : QEvent(EventType()), index(index) {}
  static QEvent::Type EventType();

  QPersistentModelIndex index;
};

// Ticks or unticks the check box of a cell as a click on it does: through the
// model, which reports the toggle to the grid's handler. False when the cell
// has no check box the person may toggle.
bool ToggleCheckBox(QAbstractItemModel* model, const QModelIndex& index);

// A grid's search box. Enter finds the next match; a syllable the input
// method is still composing counts as typed, so that a Hangul word is found
// as it is being written, not only once the next key commits it.
class GridSearchBox : public QLineEdit {
  Q_OBJECT

 public:
  explicit GridSearchBox(QWidget* parent) : QLineEdit(parent) {}
  // The text with the syllable being composed in its place.
  QString SearchText() const;

 signals:
  // The text to search changed (typed, committed or composed).
  void searchChanged(const QString& text);
  // Enter: the next match of the text.
  void nextRequested(const QString& text);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  QString preedit_;
};

// The table inside a GridWidget; it owns the keys of the grid.
class GridTableView : public QTableView {
  Q_OBJECT

 public:
  explicit GridTableView(GridWidget& owner);

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // A syllable the input method commits on a cell that is not being edited
  // opens the editor, as a key does, and goes into it. The view alone opens
  // the editor but drops the syllable: a name typed in Hangul lost its first.
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  GridWidget& owner_;
};

// Draws the check boxes of column 0 in the middle of their cells and lets
// Enter inside a cell editor commit the text and move on, as the grid's row
// keys say, instead of only closing the editor.
class GridCellDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  GridCellDelegate(GridWidget& owner, QObject* parent);

  // Where the check box of a cell is drawn and clicked.
  static QRect CheckBoxRect(const QStyleOptionViewItem& option, const QWidget* widget);

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  // A column with a byte limit gets an editor that takes no more than the
  // table field holds, and nothing the Korean code page lacks.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

 private:
  GridWidget& owner_;
};

class GridWidget : public QWidget {
  Q_OBJECT

 public:
  GridWidget(Grid& grid, const GridWidgetOptions& options, QWidget* parent = nullptr);
  // Unbinds the tick-all state, which outlives the widget.
  ~GridWidget() override;

  Grid& grid() { return grid_; }
  GridModel* model() const { return model_; }
  QTableView* view() const { return view_; }
  QLineEdit* searchBar() const { return search_bar_; }
  QCheckBox* tickAllBox() const { return tick_all_; }
  const GridWidgetOptions& options() const { return options_; }

  // Binds the tick-all box to a form's check box state: the box shows the
  // state, and a click by the person sets it and then calls on_click.
  void BindTickAll(CheckBoxState& state, std::function<void()> on_click);

  // The row keys (also reachable from tests without key events).
  void InsertRowAtCurrent();
  void AdvanceCell();
  // Moves the selection to the first cell, row by row, whose text contains
  // `text` (no regard to case); false when none does. Hidden columns are not
  // searched, since the person cannot see why such a row was chosen. `next`:
  // the first such cell after the current one, from the top again past the
  // last.
  bool SearchFor(const QString& text, bool next = false);

  // The view position of a grid cell, for tests and for scrolling.
  QModelIndex IndexOf(int row, int col) const;

 signals:
  // A cell of a data row was clicked or double-clicked (grid numbering).
  void cellClicked(int row, int col);
  void cellDoubleClicked(int row, int col);
  // The person toggled a row's check box.
  void checkBoxClicked(int col, int row, bool state);
  // Delete pressed on the grid (not inside a cell editor).
  void deleteKeyPressed();
  // Space pressed on a cell that has no check box and takes no typing: the
  // keyboard's click on the focused row.
  void spacePressed(int row, int col);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ApplyColumns();
  void FollowGridCurrentRow();
  void PlaceTickAllBox();
  int FirstTextColumn() const;

  Grid& grid_;
  GridWidgetOptions options_;
  GridModel* model_;
  GridTableView* view_;
  GridSearchBox* search_bar_ = nullptr;
  QCheckBox* tick_all_ = nullptr;
  CheckBoxState* tick_all_state_ = nullptr;
  bool syncing_ = false;
};

}  // namespace kelvane
