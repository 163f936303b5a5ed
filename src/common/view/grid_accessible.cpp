/*
 * Presents a grid to screen readers as a table of headers and cells. A factory answers Qt's
 * request for a grid's accessible interface with a table object, which makes its children when
 * they are asked for, registers them with Qt and holds only their ids. Cells and headers store a
 * place rather than a model index and read the live view and model on each request, so texts and
 * check states need no refreshing here. The numbering depends on the column count, so model
 * changes go through modelChange, which drops children whose number no longer fits. The factory
 * has to be installed before a grid's interface is first requested, because Qt keeps the interface
 * it made for a widget.
 */
#include "common/view/grid_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>
#include <map>

#include "common/view/grid_widget.h"

namespace kelvane {

namespace {

// Children are numbered as QTableView numbers them in the focus and selection
// events it sends: row 0 holds the corner and the column headers, column 0 of
// every later row that row's header, and the cell (r, c) of the model is
// child (r + 1) * (columns + 1) + c + 1. Hidden headers and columns keep
// their numbers and report themselves invisible.
int Stride(const QTableView* view) {
  // One more than the columns, for the row header. Without a model it is 1 and never 0, so a
  // division by it is always defined.
  return view->model() != nullptr ? view->model()->columnCount() + 1 : 1;
}

int LogicalIndex(const QTableView* view, int row, int column) {
  // With 4 columns the stride is 5, so cell (2, 1) is 3 * 5 + 1 + 1 = 17. TableAccessible::child
  // reverses this: 17 / 5 = 3 and 17 % 5 = 2, each less 1, give row 2, column 1 again.
  return (row + 1) * Stride(view) + column + 1;
}

QRect GlobalRect(const QWidget* widget, const QRect& local) {
  // A null rectangle means that nothing is shown, so it is passed on as such and not given a
  // screen position.
  if (local.isNull()) return {};
  return QRect(widget->mapToGlobal(local.topLeft()), local.size());
}

bool HasCheckBox(const QModelIndex& index) {
  // The test is whether the role has a value at all, not which one: an unticked box holds
  // Qt::Unchecked, which is still a valid value, while a cell without a box returns an empty
  // variant.
  return index.isValid() && index.data(Qt::CheckStateRole).isValid();
}

// A column header, a row header, or (section -1) the corner between them.
class HeaderAccessible : public QAccessibleInterface {
 public:
  // The section is a model index from 0, one less than the child number of a column header. The
  // corner is made with Qt::Horizontal, but its orientation is not used: the methods test IsCorner
  // first.
  HeaderAccessible(QTableView* view, Qt::Orientation orientation, int section)
      : view_(view), orientation_(orientation), section_(section) {}

  bool IsCorner() const { return section_ < 0; }
  Qt::Orientation orientation() const { return orientation_; }
  int section() const { return section_; }

  bool isValid() const override {
    // The guarded pointer turns null when the view is destroyed, so an interface that outlives its
    // view reports itself invalid instead of touching freed memory.
    if (view_ == nullptr || view_->model() == nullptr) return false;
    if (IsCorner()) return true;
    const int count =
        orientation_ == Qt::Horizontal ? view_->model()->columnCount() : view_->model()->rowCount();
    return section_ < count;
  }
  // A header section is not a QObject of its own. Qt therefore cannot tie this interface to an
  // object's lifetime, and the table that registered it has to delete it.
  QObject* object() const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(view_.data());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override {
    if (!isValid() || IsCorner() || t != QAccessible::Name) return {};
    QAbstractItemModel* model = view_->model();
    // A text meant for screen readers wins over the visible caption, which serves when the model
    // gives none.
    QString value = model->headerData(section_, orientation_, Qt::AccessibleTextRole).toString();
    if (value.isEmpty()) value = model->headerData(section_, orientation_).toString();
    return value;
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    QHeaderView* header = Header();
    if (header == nullptr || IsCorner() || !header->isVisible()) return {};
    // The position already allows for scrolling and is relative to the header's viewport, so it
    // must be mapped through that viewport and not through the table.
    const int position = header->sectionViewportPosition(section_);
    const int size = header->sectionSize(section_);
    const QRect local = orientation_ == Qt::Horizontal ? QRect(position, 0, size, header->height())
                                                       : QRect(0, position, header->width(), size);
    return GlobalRect(header->viewport(), local);
  }
  QAccessible::Role role() const override {
    if (IsCorner()) return QAccessible::Pane;
    return orientation_ == Qt::Horizontal ? QAccessible::ColumnHeader : QAccessible::RowHeader;
  }
  QAccessible::State state() const override {
    QAccessible::State state;
    QHeaderView* header = Header();
    if (header == nullptr) return state;
    // The order of the tests matters: the corner has section -1, and IsCorner ends the expression
    // before that number reaches isSectionHidden.
    state.invisible = !header->isVisible() || IsCorner() || header->isSectionHidden(section_);
    state.disabled = !header->isEnabled();
    return state;
  }

 private:
  QHeaderView* Header() const {
    if (view_ == nullptr) return nullptr;
    // The corner has no header view of its own; the vertical one stands in for it, so that state()
    // still has a widget to ask whether it is enabled.
    if (IsCorner()) return view_->verticalHeader();
    return orientation_ == Qt::Horizontal ? view_->horizontalHeader() : view_->verticalHeader();
  }

  QPointer<QTableView> view_;
  Qt::Orientation orientation_;
  int section_;
};

// One cell, by its place in the table. A grid is refilled or updated as a
// whole (one model reset), also when a handler only unticks the other boxes
// of a group list; the cell stays the cell at its place, so that a screen
// reader that just toggled it reads its new state. A cell that carries a
// check box is a check box: checkable, checked or not, and its toggle action
// ticks or unticks it as a click on the box does. Any other cell's toggle
// action makes its row the current one.
class CellAccessible : public QAccessibleInterface,
                       public QAccessibleTableCellInterface,
                       public QAccessibleActionInterface {
 public:
  CellAccessible(QTableView* view, int row, int column) : view_(view), row_(row), column_(column) {}

  int row() const { return row_; }
  int column() const { return column_; }

  // QAccessibleInterface
  bool isValid() const override {
    if (view_ == nullptr || view_->model() == nullptr) return false;
    const QAbstractItemModel* model = view_->model();
    // Only the upper bounds are checked. TableAccessible::child makes a cell only where the model
    // has a valid index, so the row and column are never negative.
    return row_ < model->rowCount(view_->rootIndex()) &&
           column_ < model->columnCount(view_->rootIndex());
  }
  QObject* object() const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(view_.data());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    switch (t) {
      case QAccessible::Name: {
        QString value = Index().data(Qt::AccessibleTextRole).toString();
        if (value.isEmpty()) value = Index().data(Qt::DisplayRole).toString();
        // A box alone says nothing; it is named after what its row shows.
        if (value.isEmpty() && HasCheckBox(Index())) value = RowName();
        return value;
      }
      case QAccessible::Description:
        return Index().data(Qt::AccessibleDescriptionRole).toString();
      default:
        return {};
    }
  }
  void setText(QAccessible::Text t, const QString& text) override {
    if (!isValid() || t != QAccessible::Name) return;
    // The model is written directly, without opening an editor, so the editable flag has to be
    // checked here to keep read-only cells unchanged.
    if (!(Index().flags() & Qt::ItemIsEditable)) return;
    view_->model()->setData(Index(), text, Qt::EditRole);
  }
  QRect rect() const override {
    if (!isValid()) return {};
    return GlobalRect(view_->viewport(), view_->visualRect(Index()));
  }
  QAccessible::Role role() const override {
    // An invalid cell yields an invalid index, for which HasCheckBox is false, so it falls back to
    // the plain cell role.
    return HasCheckBox(Index()) ? QAccessible::CheckBox : QAccessible::Cell;
  }
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) return state;
    const QModelIndex index = Index();
    const QRect shown = view_->visualRect(index);
    // A cell scrolled out of the viewport counts as invisible although it still exists and can be
    // read; so does a cell in a hidden column, or any cell of a hidden view.
    state.invisible = view_->isColumnHidden(column_) || shown.isEmpty() ||
                      !view_->viewport()->rect().intersects(shown) || !view_->isVisible();
    const Qt::ItemFlags flags = index.flags();
    if (flags & Qt::ItemIsSelectable) {
      state.selectable = true;
      state.focusable = true;
    }
    state.selected = isSelected();
    state.focused = view_->currentIndex() == index;
    state.editable = (flags & Qt::ItemIsEditable) != 0;
    state.disabled = !(flags & Qt::ItemIsEnabled) || !view_->isEnabled();
    if (HasCheckBox(index)) {
      const auto check = index.data(Qt::CheckStateRole).value<Qt::CheckState>();
      state.checkable = true;
      state.checked = check == Qt::Checked;
      // A partly ticked box is reported as mixed and not as checked; the two flags are never set
      // together.
      state.checkStateMixed = check == Qt::PartiallyChecked;
    }
    return state;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    // The class has several bases, each at its own address within the object. The result travels
    // as void*, so the cast to the requested base must happen here; returning plain this would
    // hand the caller a pointer to the wrong base.
    if (type == QAccessible::TableCellInterface)
      return static_cast<QAccessibleTableCellInterface*>(this);
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

  // QAccessibleTableCellInterface
  bool isSelected() const override {
    return isValid() && view_->selectionModel() != nullptr &&
           view_->selectionModel()->isSelected(Index());
  }
  QList<QAccessibleInterface*> columnHeaderCells() const override {
    // Row 0 of the numbering holds the column headers, shifted by one for the corner: column 2 has
    // its header at child 3.
    return HeaderCell(0, column_ + 1);
  }
  // The row header is the first child of its row in the numbering: with 4 columns, row 2 has its
  // header at 3 * 5 + 0 = 15.
  QList<QAccessibleInterface*> rowHeaderCells() const override { return HeaderCell(row_ + 1, 0); }
  int columnIndex() const override { return isValid() ? column_ : -1; }
  int rowIndex() const override { return isValid() ? row_ : -1; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return parent(); }

  // QAccessibleActionInterface
  QStringList actionNames() const override {
    if (!isValid()) return {};
    return {toggleAction()};
  }
  void doAction(const QString& name) override {
    // Compared with the same Qt-supplied name that actionNames offers; any other action name is
    // ignored.
    if (!isValid() || name != toggleAction()) return;
    // Through the view's event queue as the person's input, so that what
    // drops input while an exchange runs drops this too.
    GridToggleEvent event(Index());
    // sendEvent delivers before it returns and does not take ownership, so the event can live on
    // the stack. The model may already have changed or been reset by the time this call returns.
    QCoreApplication::sendEvent(view_.data(), &event);
  }
  QStringList keyBindingsForAction(const QString& name) const override {
    if (name == toggleAction() && HasCheckBox(Index())) return {QStringLiteral("Space")};
    return {};
  }

 private:
  QString RowName() const {
    const QAbstractItemModel* model = view_->model();
    for (int col = 0; col < model->columnCount(view_->rootIndex()); ++col) {
      // The cell's own column is skipped because its text is known to be empty, and hidden columns
      // because the name should be something the person can also see. The first text found from
      // the left is used; a row without any leaves the box unnamed.
      if (col == column_ || view_->isColumnHidden(col)) continue;
      const QString text = model->index(row_, col, view_->rootIndex()).data().toString();
      if (!text.isEmpty()) return text;
    }
    return {};
  }
  QList<QAccessibleInterface*> HeaderCell(int row, int column) const {
    if (!isValid()) return {};
    QAccessibleInterface* table = parent();
    if (table == nullptr) return {};
    // Going through the table's child() gives the same registered header object that other callers
    // get, instead of a second one for the same place.
    QAccessibleInterface* header = table->child(row * Stride(view_) + column);
    if (header == nullptr) return {};
    return {header};
  }

  QModelIndex Index() const {
    // The index is built afresh on each call because a model index must not be kept across a model
    // change. An invalid one is returned for a place that no longer exists, so callers can ask it
    // for data and get empty values. isValid must not call this method, or the two would recurse.
    if (!isValid()) return {};
    return view_->model()->index(row_, column_, view_->rootIndex());
  }

  QPointer<QTableView> view_;
  int row_;
  int column_;
};

// The table: its children are the cells and headers above, made when first
// asked for and kept until the model's rows or columns change.
class TableAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit TableAccessible(QTableView* view) : QAccessibleWidget(view, QAccessible::Table) {}
  // The children are registered in Qt's own cache and would outlive the table if they were not
  // deleted here.
  ~TableAccessible() override { DropChildren(); }

  // Null once the widget has been destroyed, which is why the methods below test it before use.
  QTableView* view() const { return qobject_cast<QTableView*>(object()); }

  // QAccessibleInterface
  QAccessibleInterface* child(int logical) const override {
    QTableView* v = view();
    // The bounds test comes first, so the division further down works only on numbers that name a
    // place in the current table.
    if (v == nullptr || v->model() == nullptr || logical < 0 || logical >= childCount()) {
      return nullptr;
    }
    const auto cached = children_.find(logical);
    if (cached != children_.end()) {
      QAccessibleInterface* iface = QAccessible::accessibleInterface(cached->second);
      // A cached child is reused only if it still belongs under this number. Its place is fixed
      // but the stride is not: cell (0, 1) is number 7 with 4 columns and number 8 with 5. A child
      // that fails the test is deleted and its entry erased before a new one is made.
      if (iface != nullptr && iface->isValid() && LogicalIndexOf(iface) == logical) return iface;
      if (iface != nullptr) QAccessible::deleteAccessibleInterface(cached->second);
      children_.erase(cached);
    }
    const int stride = Stride(v);
    const int row = logical / stride;
    const int column = logical % stride;
    QAccessibleInterface* iface = nullptr;
    if (row == 0 && column == 0) {
      iface = new HeaderAccessible(v, Qt::Horizontal, -1);
    } else if (row == 0) {
      iface = new HeaderAccessible(v, Qt::Horizontal, column - 1);
    } else if (column == 0) {
      iface = new HeaderAccessible(v, Qt::Vertical, row - 1);
    } else {
      // Checked before anything is allocated, so a place the model refuses leaves neither an
      // object nor a cache entry behind.
      if (!v->model()->index(row - 1, column - 1, v->rootIndex()).isValid()) return nullptr;
      iface = new CellAccessible(v, row - 1, column - 1);
    }
    // Registering hands the object to Qt's cache, so callers must not delete the pointer they get.
    // It stays usable until the child is dropped after a model change or the table goes.
    children_[logical] = QAccessible::registerAccessibleInterface(iface);
    return iface;
  }
  int childCount() const override {
    QTableView* v = view();
    if (v == nullptr || v->model() == nullptr) return 0;
    // One row more than the model for the column headers. With 10 rows and 4 columns that is 11 *
    // 5 = 55, and the last cell (9, 3) is number 54.
    return (v->model()->rowCount(v->rootIndex()) + 1) * Stride(v);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (child == nullptr || !child->isValid()) return -1;
    QAccessibleInterface* parent = child->parent();
    // Children have no object of their own, so they are recognised by their parent's widget. A
    // cell of another grid would otherwise get a number that means a different place here.
    if (parent == nullptr || parent->object() != object()) return -1;
    return LogicalIndexOf(child);
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    QTableView* v = view();
    if (v == nullptr) return nullptr;
    // indexAt works in viewport coordinates, while the caller gives a screen position. A point
    // over no cell, such as the empty area below the last row, gives null.
    const QPoint at = v->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = v->indexAt(at);
    if (!index.isValid()) return nullptr;
    return child(LogicalIndex(v, index.row(), index.column()));
  }
  QAccessibleInterface* focusChild() const override {
    QTableView* v = view();
    // This is the view's current cell, whether or not the view itself has the keyboard focus.
    if (v == nullptr || !v->currentIndex().isValid()) return nullptr;
    return child(LogicalIndex(v, v->currentIndex().row(), v->currentIndex().column()));
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  // QAccessibleTableInterface
  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int row, int column) const override {
    QTableView* v = view();
    if (v == nullptr || v->model() == nullptr) return nullptr;
    // The place must be checked before it becomes a number, since a column past the end would run
    // into the next row: with 4 columns, (0, 4) gives 1 * 5 + 5 = 10, which is the header of row
    // 1.
    if (!v->model()->index(row, column, v->rootIndex()).isValid()) return nullptr;
    return child(LogicalIndex(v, row, column));
  }
  int selectedCellCount() const override { return static_cast<int>(SelectedIndexes().size()); }
  QList<QAccessibleInterface*> selectedCells() const override {
    QList<QAccessibleInterface*> cells;
    for (const QModelIndex& index : SelectedIndexes()) {
      if (QAccessibleInterface* cell = cellAt(index.row(), index.column())) cells.append(cell);
    }
    return cells;
  }
  QString columnDescription(int column) const override {
    QTableView* v = view();
    if (v == nullptr || v->model() == nullptr) return {};
    return v->model()->headerData(column, Qt::Horizontal).toString();
  }
  QString rowDescription(int row) const override {
    QTableView* v = view();
    if (v == nullptr || v->model() == nullptr) return {};
    return v->model()->headerData(row, Qt::Vertical).toString();
  }
  int selectedColumnCount() const override { return static_cast<int>(selectedColumns().size()); }
  int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
  int columnCount() const override {
    QTableView* v = view();
    return v != nullptr && v->model() != nullptr ? v->model()->columnCount(v->rootIndex()) : 0;
  }
  int rowCount() const override {
    QTableView* v = view();
    return v != nullptr && v->model() != nullptr ? v->model()->rowCount(v->rootIndex()) : 0;
  }
  QList<int> selectedColumns() const override {
    QList<int> columns;
    QTableView* v = view();
    if (v == nullptr || v->selectionModel() == nullptr) return columns;
    // Qt lists a column here only when all of its rows are selected, so a selected row in a longer
    // grid does not make its columns count.
    for (const QModelIndex& index : v->selectionModel()->selectedColumns()) {
      columns.append(index.column());
    }
    return columns;
  }
  QList<int> selectedRows() const override {
    QList<int> rows;
    QTableView* v = view();
    if (v == nullptr || v->selectionModel() == nullptr) return rows;
    for (const QModelIndex& index : v->selectionModel()->selectedRows()) rows.append(index.row());
    return rows;
  }
  bool isColumnSelected(int column) const override {
    QTableView* v = view();
    return v != nullptr && v->selectionModel() != nullptr &&
           v->selectionModel()->isColumnSelected(column, v->rootIndex());
  }
  bool isRowSelected(int row) const override {
    QTableView* v = view();
    return v != nullptr && v->selectionModel() != nullptr &&
           v->selectionModel()->isRowSelected(row, v->rootIndex());
  }
  // One row is selected at a time and it is the current row; selecting a row
  // makes it current, as a click does, so the grid follows.
  bool selectRow(int row) override {
    QTableView* v = view();
    if (v == nullptr || v->model() == nullptr) return false;
    // The current column is kept so that only the row moves; without a current cell it is column
    // 0. A row that does not exist returns false below and leaves the selection as it was.
    const int column = v->currentIndex().isValid() ? v->currentIndex().column() : 0;
    const QModelIndex index = v->model()->index(row, column, v->rootIndex());
    if (!index.isValid()) return false;
    v->setCurrentIndex(index);
    return true;
  }
  // Returning false tells the caller that the request was not carried out. Columns cannot be
  // selected this way, nor can a row be deselected; another row has to be selected instead.
  bool selectColumn(int) override { return false; }
  bool unselectRow(int) override { return false; }
  bool unselectColumn(int) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent* event) override {
    switch (event->modelChangeType()) {
      case QAccessibleTableModelChangeEvent::DataChanged:
        // Texts and check boxes are read when asked for.
        return;
      case QAccessibleTableModelChangeEvent::ModelReset:
        // A refill or an update of the whole grid: the places that are
        // still there stay; those beyond the new end go.
        DropChildren(/*keep_valid=*/true);
        return;
      default:
        // Rows or columns that come or go renumber every place after them.
        DropChildren(/*keep_valid=*/false);
        return;
    }
  }

 private:
  // The inverse of child(): it turns a child's fixed place into a number using the stride of the
  // present model. Comparing the result with the number the child was stored under shows whether
  // it has moved. An interface of any other type gives -1.
  int LogicalIndexOf(const QAccessibleInterface* iface) const {
    QTableView* v = view();
    if (v == nullptr) return -1;
    if (const auto* cell = dynamic_cast<const CellAccessible*>(iface)) {
      return LogicalIndex(v, cell->row(), cell->column());
    }
    if (const auto* header = dynamic_cast<const HeaderAccessible*>(iface)) {
      if (header->IsCorner()) return 0;
      if (header->orientation() == Qt::Horizontal) return header->section() + 1;
      return (header->section() + 1) * Stride(v);
    }
    return -1;
  }
  QModelIndexList SelectedIndexes() const {
    QTableView* v = view();
    if (v == nullptr || v->selectionModel() == nullptr) return {};
    return v->selectionModel()->selectedIndexes();
  }
  void DropChildren(bool keep_valid = false) {
    for (auto it = children_.begin(); it != children_.end();) {
      QAccessibleInterface* iface = QAccessible::accessibleInterface(it->second);
      // Being valid is not enough to stay: after a reset with another column count a cell may
      // still exist but belong under a different number. Without keep_valid the test ends at once
      // and every child goes, which also keeps the destructor from asking a view that may be gone.
      if (keep_valid && iface != nullptr && iface->isValid() &&
          LogicalIndexOf(iface) == it->first) {
        ++it;
        continue;
      }
      if (iface != nullptr) QAccessible::deleteAccessibleInterface(it->second);
      // erase returns the next entry, so the loop goes on without using the removed iterator. An
      // id that Qt no longer knows is simply taken out of the map.
      it = children_.erase(it);
    }
  }

  // Child number to Qt's id. Ids are kept instead of pointers because looking one up returns null
  // once its interface is deleted, where a pointer would dangle. Mutable, since child() is const
  // in Qt's interface but fills this map.
  mutable std::map<int, QAccessible::Id> children_;
};

QAccessibleInterface* GridAccessibleFactory(const QString& class_name, QObject* object) {
  // Qt asks the factories about an object's class and then its base classes by name. Null for the
  // other names leaves them to Qt's own interfaces; a class derived from GridTableView is still
  // caught when its base name comes up.
  if (class_name != QLatin1String(GridTableView::staticMetaObject.className())) return nullptr;
  auto* view = qobject_cast<GridTableView*>(object);
  if (view == nullptr) return nullptr;
  return new TableAccessible(view);
}

}  // namespace

void InstallGridAccessibility() {
  // The static's initializer runs once, even with several threads, so repeated calls do not
  // install the factory twice.
  static const bool installed = [] {
    QAccessible::installFactory(&GridAccessibleFactory);
    return true;
  }();
  (void)installed;
}

QAccessibleInterface* GridCellAccessible(QTableView* view, const QModelIndex& index) {
  if (view == nullptr || !index.isValid()) return nullptr;
  // The first request for a view creates its interface through the factory; later ones return the
  // same object. A view whose interface offers no table gives null.
  QAccessibleInterface* table = QAccessible::queryAccessibleInterface(view);
  if (table == nullptr || table->tableInterface() == nullptr) return nullptr;
  return table->tableInterface()->cellAt(index.row(), index.column());
}

void AnnounceCheckChange(QTableView* view, const QModelIndex& index) {
  // Without an active assistive tool nothing is created, so ticking a box costs no accessibility
  // objects.
  if (!QAccessible::isActive() || !HasCheckBox(index)) return;
  QAccessibleInterface* cell = GridCellAccessible(view, index);
  if (cell == nullptr) return;
  QAccessible::State changed;
  // In a change event this flag says that the checked state changed, not that the box is now
  // ticked. The listener reads the new value from the cell, which takes it from the model, so call
  // this after the model has been updated.
  changed.checked = true;
  QAccessibleStateChangeEvent event(cell, changed);
  QAccessible::updateAccessibility(&event);
}

}  // namespace kelvane
