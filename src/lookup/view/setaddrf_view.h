// The auto-registration dialog on screen: the head-office zones (left), the
// details of the chosen zone (middle) and the registered addresses under
// "등록된 자료" (right), each grid with its search box, above a bottom bar
// with the buttons and the notice. It mirrors the core Tsetaddrf and forwards
// every event to its handler.
#pragma once

#include <QDialog>
#include <memory>

#include "common/form.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kelvane {

class GridWidget;
class Tsetaddrf;

class TsetaddrfView : public QDialog {
  Q_OBJECT

 public:
  TsetaddrfView(Tsetaddrf& form, QWidget* parent = nullptr);
  ~TsetaddrfView() override;

  Tsetaddrf& form() { return form_; }
  GridWidget* masterGrid() const { return grd_jibun_master_; }
  GridWidget* detailGrid() const { return grd_jibun_detail_; }
  GridWidget* changeGrid() const { return grd_jibun_addr_change_; }
  // The search boxes of the detail and registered grids, which look, as every
  // grid's search box does, for a cell that contains the typed text.
  QLineEdit* detailSearch() const { return detail_search_; }
  QLineEdit* changeSearch() const { return change_search_; }

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* BuildBottomBar();
  void PlaceOnScreen();

  Tsetaddrf& form_;
  bool shown_ = false;
  bool closing_ = false;
  GridWidget* grd_jibun_master_;
  GridWidget* grd_jibun_detail_;
  GridWidget* grd_jibun_addr_change_;
  QLineEdit* detail_search_;
  QLineEdit* change_search_;
};

std::unique_ptr<QDialog> MakeTsetaddrfView(Form& form, QWidget* parent);

}  // namespace kelvane
