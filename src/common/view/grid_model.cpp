/*
 * Serves a core grid's cells to Qt views and carries the views' ticks and edits back into it. Cell
 * reads go to the grid each time, through GridRow, while rows_ holds the row count the views have
 * been told of. setData writes to the grid but sends no dataChanged; that signal leaves only from
 * CellChanged, when the grid reports back. The observer methods change rows_ strictly between a
 * begin and an end signal, and reset the whole model when a reported range does not fit.
 */
#include "common/view/grid_model.h"

#include "common/text.h"

namespace kelvane {

// Counts the rows before registering as observer, so rows_ already matches a grid that was filled
// earlier.
GridModel::GridModel(Grid& grid, QObject* parent)
    : QAbstractTableModel(parent), grid_(grid), rows_(grid.DataRowCount()) {
  header_font_.setBold(true);
  grid_.SetObserver(this);
}

GridModel::~GridModel() { grid_.SetObserver(nullptr); }

int GridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int GridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : grid_.ColCount();
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_) return {};
  const int row = GridRow(index.row());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::AccessibleTextRole:
      return QString::fromStdString(grid_.Cell(row, index.column()));
    case Qt::CheckStateRole: {
      // Only column 0 can carry a box; the invalid value tells the delegate and ToggleCheckBox
      // that there is none.
      if (index.column() != 0) return {};
      const CheckState state = grid_.Check(row);
      if (state == CheckState::None) return {};
      return state == CheckState::Ticked ? Qt::Checked : Qt::Unchecked;
    }
    case Qt::FontRole:
      return cell_font_;
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    default:
      return {};
  }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Vertical) {
    if (role == Qt::DisplayRole) return GridRow(section);
    return {};
  }
  if (section < 0 || section >= grid_.ColCount()) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return QString::fromStdString(grid_.Cell(0, section));
    case Qt::FontRole:
      return header_font_;
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::AlignCenter);
    default:
      return {};
  }
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  const int row = GridRow(index.row());
  if (index.column() == 0 && grid_.Check(row) != CheckState::None) {
    result |= Qt::ItemIsUserCheckable;
  }
  if (editing_ && grid_.Column(index.column()).editable) result |= Qt::ItemIsEditable;
  return result;
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.row() >= rows_) return false;
  const int row = GridRow(index.row());
  if (role == Qt::CheckStateRole) {
    if (index.column() != 0 || grid_.Check(row) == CheckState::None) return false;
    // Anything but a full tick, a partial state included, is stored as unticked.
    const bool ticked = value.value<Qt::CheckState>() == Qt::Checked;
    grid_.SetCheck(row, ticked ? CheckState::Ticked : CheckState::Unticked);
    // Sent after SetCheck so that a handler reads the new state.
    emit checkToggled(row, ticked);
    return true;
  }
  if (role == Qt::EditRole) {
    // Asks flags() again, so switching editing off also refuses writes that come without an
    // editor.
    if (!(flags(index) & Qt::ItemIsEditable)) return false;
    const std::string text = value.toString().toStdString();
    const int max_bytes = grid_.Column(index.column()).max_bytes;
    if (max_bytes > 0 && !FitsCp949Width(text, static_cast<std::size_t>(max_bytes))) return false;
    grid_.SetCell(row, index.column(), text);
    return true;
  }
  return false;
}

void GridModel::GridReset() {
  beginResetModel();
  rows_ = grid_.DataRowCount();
  endResetModel();
}

void GridModel::CellChanged(int row, int col) {
  if (row < grid_.FirstDataRow()) {
    emit headerDataChanged(Qt::Horizontal, col, col);
    return;
  }
  const int model_row = ModelRow(row);
  // A row the views have not been told of gets no signal.
  if (model_row >= rows_) return;
  const QModelIndex at = index(model_row, col);
  emit dataChanged(at, at);
}

void GridModel::RowsInserted(int first, int count) {
  const int model_first = ModelRow(first);
  // With 5 rows and FirstDataRow() 1, an insert at grid row 6 gives model_first 5, equal to rows_,
  // which is a valid append.
  if (count <= 0 || model_first < 0 || model_first > rows_) {
    GridReset();
    return;
  }
  beginInsertRows(QModelIndex(), model_first, model_first + count - 1);
  rows_ = grid_.DataRowCount();
  endInsertRows();
}

void GridModel::RowsRemoved(int first, int count) {
  const int model_first = ModelRow(first);
  // The range must end inside the old count: with 5 rows, removing 2 from model row 3 fits,
  // removing 3 resets instead.
  if (count <= 0 || model_first < 0 || model_first + count > rows_) {
    GridReset();
    return;
  }
  beginRemoveRows(QModelIndex(), model_first, model_first + count - 1);
  rows_ = grid_.DataRowCount();
  endRemoveRows();
}

void GridModel::CurrentRowChanged(int row) { emit gridCurrentRowChanged(row); }

}  // namespace kelvane
