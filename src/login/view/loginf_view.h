// The sign-in dialog on screen: a borderless 400 x 304 window with the
// picture on top and the two boxes, the check box and the two buttons on a
// white panel below. It mirrors the core Tloginf and forwards every event to
// its handler.
#pragma once

#include <QDialog>
#include <memory>

#include "common/form.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kelvane {

class Tloginf;

class TloginfView : public QDialog {
  Q_OBJECT

 public:
  TloginfView(Tloginf& form, QWidget* parent = nullptr);
  ~TloginfView() override;

  Tloginf& form() { return form_; }

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  // Escape does not close the dialog: it closes by a successful sign-in, by
  // "종 료" or by the window's close command, never by a key pressed by
  // mistake, which would end the program.
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Copies the core's boxes, check box and focus into the widgets.
  void Refresh();
  void PlaceOnScreen();

  Tloginf& form_;
  bool shown_ = false;
  bool closing_ = false;
  QLabel* img_top_;
  QLineEdit* txt_id_;
  QLineEdit* txt_pass_;
  QCheckBox* chk_adm_login_;
  QPushButton* btn_login_;
  QPushButton* btn_cancel_;
};

// Makes the view of a Tloginf for the program's modal-dialog registry.
std::unique_ptr<QDialog> MakeTloginfView(Form& form, QWidget* parent);
// Registers MakeTloginfView for Tloginf.
void RegisterTloginfView();

}  // namespace kelvane
