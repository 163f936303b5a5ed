// "이전 자료 복원": the list of the copies kept of the PC's data, newest first,
// from which the operator picks the one to put back. The restore itself, its
// question and its messages are the main window's core (RestoreKeptCopy).
#pragma once

#include <QDialog>
#include <optional>
#include <vector>

#include "store/kept_copies.h"

class QPushButton;
class QTableWidget;

namespace kelvane {

class KeptCopiesDialog : public QDialog {
 public:
  KeptCopiesDialog(std::vector<KeptCopy> copies, QWidget* parent);

  // The copy of the selected row once the dialog was accepted with 복원.
  std::optional<KeptCopy> Chosen() const;

  QTableWidget* table() const { return table_; }
  QPushButton* restoreButton() const { return restore_; }

 private:
  std::vector<KeptCopy> copies_;
  QTableWidget* table_ = nullptr;
  QPushButton* restore_ = nullptr;
};

}  // namespace kelvane
