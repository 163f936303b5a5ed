// The address search dialog on screen: the two 46-pixel search rows of which
// the dialog's Tag shows one, and the result grid below. It mirrors the core
// Taddressf and forwards every event to its handler.
#pragma once

#include <QDialog>
#include <memory>

#include "common/form.h"

class QLineEdit;
class QPushButton;
class QWidget;

namespace kelvane {

class GridWidget;
class Taddressf;

class TaddressfView : public QDialog {
  Q_OBJECT

 public:
  TaddressfView(Taddressf& form, QWidget* parent = nullptr);
  ~TaddressfView() override;

  Taddressf& form() { return form_; }
  GridWidget* grid() const { return grd_address_; }

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // One search row: framed hint, search box, "주소찾기" and "주소저장".
  QWidget* BuildSearchRow(const char* panel, const char* box, const char* search, const char* save,
                          QLineEdit** box_out);
  // Copies the core's boxes, visible row and focus into the widgets.
  void Refresh();
  void PlaceOnScreen();

  Taddressf& form_;
  bool shown_ = false;
  bool closing_ = false;
  QWidget* pnl_jibun_;
  QWidget* pnl_road_;
  QLineEdit* txt_jibun_search_;
  QLineEdit* txt_road_search_;
  GridWidget* grd_address_;
};

std::unique_ptr<QDialog> MakeTaddressfView(Form& form, QWidget* parent);

}  // namespace kelvane
