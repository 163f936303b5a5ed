// What screen readers and Windows UI Automation see of a grid: a table whose
// cells are numbered as Qt's item views number them in their accessibility
// events, and whose check-box cells are check boxes. Qt's own table cells
// report a ticked box only, never an unticked one as a box, and their toggle
// action selects the row instead of ticking the box; here a check-box cell is
// checkable, says whether it is checked, and its toggle action ticks it
// through the model, exactly as a click on the box or Space does, so the
// form's check-box handler runs.
#pragma once

class QAccessibleInterface;
class QModelIndex;
class QTableView;

namespace kelvane {

// Makes the grids' table views use the interface above. Call before a grid's
// view is made; calling again does nothing.
void InstallGridAccessibility();

// The accessible interface of one cell of a grid's view (model numbering),
// nullptr when the cell does not exist. For tests and for announcing changes.
QAccessibleInterface* GridCellAccessible(QTableView* view, const QModelIndex& index);

// Tells screen readers that the check box of the cell changed, when one is
// listening.
void AnnounceCheckChange(QTableView* view, const QModelIndex& index);

}  // namespace kelvane
