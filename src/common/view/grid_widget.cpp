/*
 * Shows a grid in a table view with centred check boxes, width-limited editors, an optional search
 * box and an optional tick-all box in the header. The view and the delegate turn keys and clicks
 * into owner signals, cell moves or ticks, and every tick goes through ToggleCheckBox into the
 * model. The current row is kept the same in grid and view in both directions, with syncing_
 * stopping one side's update from echoing back. Signals and grid calls use grid row numbers, view
 * indexes use model rows, and IndexOf and GridRow convert between them.
 */
#include "common/view/grid_widget.h"

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>
#include <utility>
#include <vector>

#include "common/text.h"
#include "common/view/grid_accessible.h"

namespace kelvane {

namespace {

constexpr int kRowHeight = 22;
constexpr int kHeaderHeight = 24;

bool IsEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// A key pressed without Shift, Control, Alt or Meta. Qt marks the keys of the
// numeric keypad (its Enter, and its 0 as Insert without Num Lock) with the
// keypad modifier; they are the same keys to the grid, and shops type numbers
// on the keypad.
bool IsPlainKey(const QKeyEvent* event) {
  return (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

}  // namespace

QEvent::Type GridToggleEvent::EventType() {
  // Registered once, on the first call; later calls return the same number, which event() relies
  // on when it compares types.
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

// Shared by mouse, keyboard and accessibility toggles, so each of them ends in the model's setData
// and its checkToggled signal. Returns false when the cell has no box or the model refuses, which
// lets callers fall back to something else.
bool ToggleCheckBox(QAbstractItemModel* model, const QModelIndex& index) {
  if (model == nullptr || !index.isValid() || index.column() != 0) return false;
  const QVariant state = index.data(Qt::CheckStateRole);
  if (!state.isValid() || !(model->flags(index) & Qt::ItemIsUserCheckable)) return false;
  const Qt::CheckState toggled =
      state.value<Qt::CheckState>() == Qt::Checked ? Qt::Unchecked : Qt::Checked;
  return model->setData(index, toggled, Qt::CheckStateRole);
}

// --- GridTableView ---------------------------------------------------------

GridTableView::GridTableView(GridWidget& owner) : QTableView(&owner), owner_(owner) {}

bool GridTableView::event(QEvent* event) {
  if (event->type() != GridToggleEvent::EventType()) return QTableView::event(event);
  // A box is ticked as a click on it ticks it; any other cell's toggle makes
  // its row the current one, as a click on the cell would.
  const QModelIndex index = static_cast<GridToggleEvent*>(event)->index;
  // An index that is invalid or belongs to another model is ignored, yet the event still counts as
  // handled.
  if (index.isValid() && index.model() == model() && !ToggleCheckBox(model(), index)) {
    setCurrentIndex(index);
  }
  event->accept();
  return true;
}

void GridTableView::inputMethodEvent(QInputMethodEvent* event) {
  const QModelIndex index = currentIndex();
  // Composed input, such as Hangul, arrives here and not as a plain key press, so the editor has
  // to be opened by hand. The same conditions apply as for typing: no editor open yet, the
  // AnyKeyPressed trigger set, and the cell editable.
  const bool starts_editing = state() != EditingState && index.isValid() &&
                              (editTriggers() & AnyKeyPressed) &&
                              (model()->flags(index) & Qt::ItemIsEditable);
  if (starts_editing && edit(index, AnyKeyPressed, nullptr)) {
    if (QWidget* editor = indexWidget(index)) {
      // The event that opened the editor is passed on to it; otherwise the first piece of the
      // composition would be lost.
      QCoreApplication::sendEvent(editor, event);
      return;
    }
  }
  QTableView::inputMethodEvent(event);
}

void GridTableView::keyPressEvent(QKeyEvent* event) {
  // While an editor is open, Delete and Space belong to its text, so neither is turned into a
  // signal.
  if (state() != EditingState && IsPlainKey(event)) {
    if (event->key() == Qt::Key_Delete) {
      emit owner_.deleteKeyPressed();
      event->accept();
      return;
    }
    const QModelIndex index = currentIndex();
    // A check box keeps Space for its tick, a cell that takes typing for the
    // text.
    if (event->key() == Qt::Key_Space && index.isValid() &&
        !index.data(Qt::CheckStateRole).isValid() &&
        !(model()->flags(index) & Qt::ItemIsEditable)) {
      emit owner_.spacePressed(owner_.model()->GridRow(index.row()), index.column());
      event->accept();
      return;
    }
  }
  // Handled keys return before the base class sees them, so Enter moves to the next cell and does
  // nothing else.
  if (owner_.options().row_keys && IsPlainKey(event)) {
    if (event->key() == Qt::Key_Insert) {
      owner_.InsertRowAtCurrent();
      event->accept();
      return;
    }
    if (IsEnterKey(event->key())) {
      owner_.AdvanceCell();
      event->accept();
      return;
    }
  }
  QTableView::keyPressEvent(event);
}

// --- GridSearchBox ---------------------------------------------------------

QString GridSearchBox::SearchText() const {
  if (preedit_.isEmpty()) return text();
  QString composed = text();
  // The text being composed is not yet part of text(), so it is put in at the cursor: "ab" with
  // the cursor at 1 and "x" in composition gives "axb".
  composed.insert(std::clamp<int>(cursorPosition(), 0, composed.size()), preedit_);
  return composed;
}

void GridSearchBox::keyPressEvent(QKeyEvent* event) {
  if (IsEnterKey(event->key())) {
    // Hands over the text as seen, with an unfinished syllable included, and keeps Enter from
    // reaching QLineEdit.
    emit nextRequested(SearchText());
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void GridSearchBox::inputMethodEvent(QInputMethodEvent* event) {
  // Taken before the base class applies the event, because that call can change text().
  const QString before = SearchText();
  QLineEdit::inputMethodEvent(event);
  preedit_ = event->preeditString();
  const QString now = SearchText();
  if (now != before) emit searchChanged(now);
}

// --- GridCellDelegate ------------------------------------------------------

GridCellDelegate::GridCellDelegate(GridWidget& owner, QObject* parent)
    : QStyledItemDelegate(parent), owner_(owner) {}

namespace {
bool HasCheckBox(const QModelIndex& index) {
  return index.column() == 0 && index.data(Qt::CheckStateRole).isValid();
}

// Refuses an edit that would not fit the field in CP949 bytes or that holds a
// character CP949 lacks: the keystroke or the committed syllable is dropped.
class Cp949WidthValidator : public QValidator {
 public:
  Cp949WidthValidator(int max_bytes, QObject* parent) : QValidator(parent), max_(max_bytes) {}
  State validate(QString& input, int&) const override {
    return FitsCp949Width(input.toStdString(), static_cast<std::size_t>(max_)) ? Acceptable
                                                                               : Invalid;
  }

 private:
  int max_;
};
}  // namespace

QWidget* GridCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
  QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
  // The limit comes from the grid's column; zero or less means none. The model's setData checks
  // the same limit, so a text that gets past the editor is still refused there.
  const int max_bytes = owner_.grid().Column(index.column()).max_bytes;
  if (auto* line = qobject_cast<QLineEdit*>(editor); line != nullptr && max_bytes > 0) {
    // The line edit is the validator's parent and deletes it along with itself. With a limit of 4,
    // two Hangul syllables of two CP949 bytes each fit and a third is refused.
    line->setValidator(new Cp949WidthValidator(max_bytes, line));
  }
  return editor;
}

// Used for both painting and hit testing, so the area that reacts to a click is the box as drawn.
// Without a widget the application's style supplies the size.
QRect GridCellDelegate::CheckBoxRect(const QStyleOptionViewItem& option, const QWidget* widget) {
  const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  const int width = style->pixelMetric(QStyle::PM_IndicatorWidth, &option, widget);
  const int height = style->pixelMetric(QStyle::PM_IndicatorHeight, &option, widget);
  return QStyle::alignedRect(option.direction, Qt::AlignCenter, QSize(width, height), option.rect);
}

void GridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  if (!HasCheckBox(index)) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  // The cell without its check box, then the box in the middle.
  QStyleOptionViewItem cell = option;
  // Fills in text, font and check state from the model; the state is kept aside for the box drawn
  // below.
  initStyleOption(&cell, index);
  const Qt::CheckState state = cell.checkState;
  // Without this flag the style draws background, selection and text but no box of its own at the
  // cell's edge.
  cell.features &= ~QStyleOptionViewItem::HasCheckIndicator;
  const QWidget* widget = option.widget;
  QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
  QStyleOptionViewItem box = option;
  box.rect = CheckBoxRect(option, widget);
  // The focus bit is dropped so that the box gets no focus mark of its own, and the on or off bit
  // chooses the tick.
  box.state = (box.state & ~QStyle::State_HasFocus) |
              (state == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
  style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, widget);
}

bool GridCellDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
  // Cells without a usable box keep the standard behaviour. For the others, true means the event
  // is used up and false lets the view go on with it.
  if (!HasCheckBox(index) || !(model->flags(index) & Qt::ItemIsUserCheckable)) {
    return QStyledItemDelegate::editorEvent(event, model, option, index);
  }
  switch (event->type()) {
    case QEvent::MouseButtonDblClick: {
      // Swallowed on the box, so that a quick second click toggles again
      // instead of counting as a double click on the row.
      auto* mouse = static_cast<QMouseEvent*>(event);
      return CheckBoxRect(option, option.widget).contains(mouse->position().toPoint());
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // The toggle happens on release, with the left button and inside the box only; a click
      // elsewhere in the cell just selects.
      if (mouse->button() != Qt::LeftButton ||
          !CheckBoxRect(option, option.widget).contains(mouse->position().toPoint())) {
        return false;
      }
      return ToggleCheckBox(model, index);
    }
    case QEvent::KeyPress: {
      const int key = static_cast<QKeyEvent*>(event)->key();
      // Other keys are left to the view, which needs them for moving about and for opening
      // editors.
      if (key != Qt::Key_Space && key != Qt::Key_Select) return false;
      return ToggleCheckBox(model, index);
    }
    default:
      return false;
  }
}

bool GridCellDelegate::eventFilter(QObject* object, QEvent* event) {
  if (owner_.options().row_keys && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    auto* editor = qobject_cast<QWidget*>(object);
    if (editor != nullptr && IsEnterKey(key->key()) && IsPlainKey(key)) {
      // The order matters: the text is committed while the editor still exists, then the editor is
      // closed, and only then does the current cell move, perhaps to a row AdvanceCell has just
      // added. NoHint keeps the view from picking a next cell itself, and returning true keeps the
      // base filter from handling Enter a second time.
      emit commitData(editor);
      emit closeEditor(editor, QAbstractItemDelegate::NoHint);
      owner_.AdvanceCell();
      return true;
    }
  }
  return QStyledItemDelegate::eventFilter(object, event);
}

// --- GridWidget ------------------------------------------------------------

GridWidget::GridWidget(Grid& grid, const GridWidgetOptions& options, QWidget* parent)
    : QWidget(parent), grid_(grid), options_(options) {
  // Before the view is made: its accessible interface is chosen once.
  InstallGridAccessibility();
  setObjectName(QString::fromStdString(grid.Name()));
  setAccessibleName(options.accessible_name);

  model_ = new GridModel(grid, this);
  model_->SetCellFont(GridFont());
  model_->SetHeaderFont(GridFont(true));

  view_ = new GridTableView(*this);
  view_->setObjectName(QString::fromStdString(grid.Name()) + QStringLiteral("_view"));
  view_->setAccessibleName(options.accessible_name);
  // Setting a model gives the view a new selection model, so the connection to selectionModel()
  // further down must come after this.
  view_->setModel(model_);
  // A view does not own its delegate; the parent passed here is what deletes it.
  view_->setItemDelegate(new GridCellDelegate(*this, view_));
  view_->setFont(GridFont());
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setWordWrap(false);
  view_->setTextElideMode(Qt::ElideRight);
  view_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  view_->verticalHeader()->hide();
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view_->verticalHeader()->setDefaultSectionSize(kRowHeight);
  QHeaderView* header = view_->horizontalHeader();
  header->setFont(GridFont(true));
  header->setSectionsClickable(false);
  header->setHighlightSections(false);
  header->setFixedHeight(kHeaderHeight);
  header->setDefaultAlignment(Qt::AlignCenter);
  header->setStretchLastSection(false);
  // Lets narrow columns keep the width the grid gives them instead of being widened to the style's
  // minimum.
  header->setMinimumSectionSize(0);

  bool any_editable = false;
  // One editable column is enough to switch the triggers on; the model's flags() then decides cell
  // by cell.
  for (int col = 0; col < grid.ColCount(); ++col) any_editable |= grid.Column(col).editable;
  view_->setEditTriggers(any_editable ? QAbstractItemView::DoubleClicked |
                                            QAbstractItemView::EditKeyPressed |
                                            QAbstractItemView::AnyKeyPressed
                                      : QAbstractItemView::NoEditTriggers);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(view_, 1);

  if (options.search_bar) {
    search_bar_ = new GridSearchBox(this);
    search_bar_->setObjectName(QString::fromStdString(grid.Name()) + QStringLiteral("_search"));
    search_bar_->setAccessibleName(options.accessible_name + QStringLiteral(" 검색"));
    search_bar_->setFont(GridFont());
    search_bar_->setClearButtonEnabled(false);
    search_bar_->setPlaceholderText(QStringLiteral("검색"));
    layout->addWidget(search_bar_);
    // Keys and committed syllables arrive as edits; a syllable being
    // composed arrives only from the input method.
    connect(search_bar_, &QLineEdit::textEdited, this, [this](const QString&) {
      const QString text = search_bar_->SearchText();
      if (!text.isEmpty()) SearchFor(text);
    });
    connect(search_bar_, &GridSearchBox::searchChanged, this, [this](const QString& text) {
      if (!text.isEmpty()) SearchFor(text);
    });
    // Passing true continues from the current cell, while the two handlers above search from the
    // top as the text changes.
    connect(search_bar_, &GridSearchBox::nextRequested, this, [this](const QString& text) {
      if (!text.isEmpty()) SearchFor(text, true);
    });
  }

  if (options.tick_all) {
    // A child of the header's viewport and in no layout, so it has to be positioned by hand each
    // time the header changes; the connections below do that.
    tick_all_ = new QCheckBox(header->viewport());
    tick_all_->setAccessibleName(options.accessible_name + QStringLiteral(" 전체 선택"));
    // Clicking the box leaves the keyboard focus where it was.
    tick_all_->setFocusPolicy(Qt::NoFocus);
    connect(header, &QHeaderView::sectionResized, this, [this] { PlaceTickAllBox(); });
    connect(header, &QHeaderView::geometriesChanged, this, [this] { PlaceTickAllBox(); });
    connect(header, &QHeaderView::sectionMoved, this, [this] { PlaceTickAllBox(); });
  }

  ApplyColumns();

  connect(model_, &GridModel::checkToggled, this,
          [this](int row, bool ticked) { emit checkBoxClicked(0, row, ticked); });
  connect(model_, &GridModel::gridCurrentRowChanged, this, [this] { FollowGridCurrentRow(); });
  // A box ticked or unticked by any means (a click, Space, tick-all, a
  // handler) is announced to a screen reader that is listening.
  connect(model_, &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& top_left, const QModelIndex& bottom_right) {
            // Without a listener nothing is announced, which spares the loop on large changes.
            // Boxes exist in column 0 only, so changes that start further right are skipped.
            if (!QAccessible::isActive() || top_left.column() != 0) return;
            for (int row = top_left.row(); row <= bottom_right.row(); ++row) {
              AnnounceCheckChange(view_, model_->index(row, 0));
            }
          });
  // A reset drops the view's current index and selection, so both are taken from the grid again.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { FollowGridCurrentRow(); });
  connect(model_, &QAbstractItemModel::headerDataChanged, this, [this] { PlaceTickAllBox(); });
  connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            // Carries a move in the view to the grid. With syncing_ set, the grid's own report of
            // the move finds FollowGridCurrentRow returning at once, and a move made by that
            // method is not written back here.
            if (syncing_ || !current.isValid()) return;
            syncing_ = true;
            grid_.SetCurrentRow(model_->GridRow(current.row()));
            syncing_ = false;
          });
  connect(view_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
    if (index.isValid()) emit cellClicked(model_->GridRow(index.row()), index.column());
  });
  connect(view_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index.isValid()) emit cellDoubleClicked(model_->GridRow(index.row()), index.column());
  });

  // Picks up a current row the grid already had before this widget was connected.
  FollowGridCurrentRow();
}

GridWidget::~GridWidget() {
  // BindTickAll stored a callback there that captures this widget; left in place, it would run on
  // a destroyed object.
  if (tick_all_state_ != nullptr) tick_all_state_->changed = nullptr;
}

void GridWidget::ApplyColumns() {
  for (int col = 0; col < grid_.ColCount(); ++col) {
    const int width = grid_.Column(col).width;
    view_->setColumnWidth(col, width);
    // A width of zero or less marks a hidden column. AdvanceCell, SearchFor and FirstTextColumn
    // test the same width, so none of them lands on a column the user cannot see.
    view_->setColumnHidden(col, width <= 0);
  }
}

int GridWidget::FirstTextColumn() const {
  // Starts at 1 because column 0 is where check boxes live; it is returned only when no other
  // column is shown.
  for (int col = 1; col < grid_.ColCount(); ++col) {
    if (grid_.Column(col).width > 0) return col;
  }
  return 0;
}

QModelIndex GridWidget::IndexOf(int row, int col) const {
  return model_->index(model_->ModelRow(row), col);
}

void GridWidget::FollowGridCurrentRow() {
  if (syncing_) return;
  syncing_ = true;
  const int row = grid_.CurrentRow();
  // Covers both no current row and a row the model has not yet taken over; either way no row stays
  // highlighted.
  if (row < 0 || model_->ModelRow(row) >= model_->rowCount()) {
    view_->selectionModel()->clearSelection();
  } else {
    // Keeps the column the user is in, so a row change from the grid does not move the cell
    // sideways.
    int col = view_->currentIndex().isValid() ? view_->currentIndex().column() : FirstTextColumn();
    const QModelIndex at = IndexOf(row, col);
    view_->selectionModel()->setCurrentIndex(
        at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view_->scrollTo(at);
  }
  syncing_ = false;
}

void GridWidget::InsertRowAtCurrent() {
  int row = grid_.CurrentRow();
  // Without a current row the new one goes to the end, as DataRowsEnd() is one past the last data
  // row.
  if (row < 0) row = grid_.DataRowsEnd();
  grid_.InsertRow(row);
  // The index is made after InsertRow, since the model must have taken in the new row before it
  // can give an index for it.
  view_->setCurrentIndex(IndexOf(row, FirstTextColumn()));
}

void GridWidget::AdvanceCell() {
  const QModelIndex current = view_->currentIndex();
  if (!current.isValid()) {
    if (grid_.DataRowCount() > 0)
      view_->setCurrentIndex(IndexOf(grid_.FirstDataRow(), FirstTextColumn()));
    return;
  }
  const int row = model_->GridRow(current.row());
  // Looks for the next shown column to the right. With widths 20, 80, 0 and 60, Enter in column 1
  // goes to column 3, and Enter there to column 1 of the next row.
  for (int col = current.column() + 1; col < grid_.ColCount(); ++col) {
    if (col > 0 && grid_.Column(col).width > 0) {
      view_->setCurrentIndex(IndexOf(row, col));
      return;
    }
  }
  // On the last row a fresh one is added first: if DataRowsEnd() is 6 and row is 5, a row is
  // inserted at 6 and becomes current.
  if (row + 1 >= grid_.DataRowsEnd()) grid_.InsertRow(grid_.DataRowsEnd());
  view_->setCurrentIndex(IndexOf(row + 1, FirstTextColumn()));
}

bool GridWidget::SearchFor(const QString& text, bool next) {
  if (text.isEmpty()) return false;
  // Every shown cell in reading order, row by row.
  std::vector<std::pair<int, int>> cells;
  for (int row = grid_.FirstDataRow(); row < grid_.DataRowsEnd(); ++row) {
    for (int col = 0; col < grid_.ColCount(); ++col) {
      if (grid_.Column(col).width > 0) cells.emplace_back(row, col);
    }
  }
  if (cells.empty()) return false;
  std::size_t start = 0;
  const QModelIndex current = view_->currentIndex();
  if (next && current.isValid()) {
    const std::pair<int, int> at{model_->GridRow(current.row()), current.column()};
    const auto found = std::find(cells.begin(), cells.end(), at);
    // One past the current cell, so that a repeated search does not find the same cell first. A
    // current cell in a hidden column is not in the list, and the search then starts at the top.
    if (found != cells.end()) start = static_cast<std::size_t>(found - cells.begin()) + 1;
  }
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // The remainder wraps past the end: with 6 cells and start 5 the order is 5, 0, 1, 2, 3, 4, so
    // the current cell comes last and is found again if it is the only match.
    const auto [row, col] = cells[(start + i) % cells.size()];
    const std::string& cell = grid_.Cell(row, col);
    if (cell.empty()) continue;
    if (QString::fromStdString(cell).contains(text, Qt::CaseInsensitive)) {
      const QModelIndex at = IndexOf(row, col);
      // Also moves the grid's current row, through the currentRowChanged connection made in the
      // constructor.
      view_->setCurrentIndex(at);
      view_->scrollTo(at, QAbstractItemView::PositionAtCenter);
      return true;
    }
  }
  return false;
}

// Ties the header box to state in both directions. The state must outlive this widget, as the
// click handler and the destructor reach it through the stored pointer. Without a tick-all box
// nothing is bound.
void GridWidget::BindTickAll(CheckBoxState& state, std::function<void()> on_click) {
  if (tick_all_ == nullptr) return;
  tick_all_state_ = &state;
  tick_all_->setChecked(state.checked);
  state.changed = [this, &state] {
    // Keeps an update that comes from the state from sending the box's own signals.
    QSignalBlocker block(tick_all_);
    tick_all_->setChecked(state.checked);
  };
  connect(tick_all_, &QCheckBox::clicked, this, [this, on_click = std::move(on_click)](bool on) {
    if (tick_all_state_ == nullptr) return;
    // Stored before the callback runs, so on_click can already read the new value. The signal is
    // clicked, which setChecked does not send, so updates from the state never call on_click.
    tick_all_state_->checked = on;
    if (on_click) on_click();
  });
}

void GridWidget::PlaceTickAllBox() {
  if (tick_all_ == nullptr) return;
  QHeaderView* header = view_->horizontalHeader();
  const QSize size = tick_all_->sizeHint();
  // Centres the box in column 0: a section at 0 with width 40 and a box 16 wide give x 12; a
  // header 24 high and a box 16 high give y 4.
  const int x = header->sectionViewportPosition(0) + (header->sectionSize(0) - size.width()) / 2;
  const int y = (header->height() - size.height()) / 2;
  tick_all_->setGeometry(x, y, size.width(), size.height());
  tick_all_->raise();
}

void GridWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Placed again on showing, when the header has its real geometry and the box its final size
  // hint.
  PlaceTickAllBox();
}

}  // namespace kelvane
