// A Qt table model that reads a core Grid in place. Model rows are the grid's
// data rows (model row 0 is grid row FirstDataRow()); the header row becomes
// the horizontal header. The grid stays the one copy of the cells: the model
// only listens to it and translates its reports into model signals, so a fill
// of any size arrives as a single reset.
#pragma once

#include <QAbstractTableModel>
#include <QFont>

#include "common/grid.h"

namespace kelvane {

class GridModel : public QAbstractTableModel, public GridObserver {
  Q_OBJECT

 public:
  // Becomes the grid's observer until destroyed; the grid must outlive it.
  explicit GridModel(Grid& grid, QObject* parent = nullptr);
  ~GridModel() override;

  Grid& grid() { return grid_; }
  const Grid& grid() const { return grid_; }

  // Row numbering between the model and the grid.
  int GridRow(int model_row) const { return model_row + grid_.FirstDataRow(); }
  int ModelRow(int grid_row) const { return grid_row - grid_.FirstDataRow(); }

  // Switches in-place editing of the editable columns on or off as a whole.
  void SetEditing(bool on) { editing_ = on; }
  bool Editing() const { return editing_; }

  void SetCellFont(const QFont& font) { cell_font_ = font; }
  void SetHeaderFont(const QFont& font) { header_font_ = font; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  // GridObserver. The grid reports after the fact; the model keeps its own
  // row count so that the views see the old count until the matching end
  // signal, as Qt expects.
  void GridReset() override;
  void CellChanged(int row, int col) override;
  void RowsInserted(int first, int count) override;
  void RowsRemoved(int first, int count) override;
  void CurrentRowChanged(int row) override;

 signals:
  // The person toggled the check box of a data row (grid numbering).
  void checkToggled(int row, bool ticked);
  // The grid's current row moved (grid numbering, -1 for none).
  void gridCurrentRowChanged(int row);

 private:
  Grid& grid_;
  int rows_ = 0;
  bool editing_ = true;
  QFont cell_font_;
  QFont header_font_;
};

}  // namespace kelvane
