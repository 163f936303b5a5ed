// pnl_loading: the white 300 x 150 panel that long operations show over the
// main window, with its caption bar, the company name, the "please wait" text,
// the turning wheel, how much an exchange has received so far, and "취소",
// which stops the exchange (the one thing the wait lets the person click).
#pragma once

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <cstdint>

#include "app/view/wait_animator.h"
#include "common/ui.h"

namespace kelvane {

class LoadingPanel : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kWidth = 300;
  static constexpr int kHeight = 150;

  explicit LoadingPanel(QWidget* parent = nullptr);

  // Shows the panel with the wheel turning; the byte line starts empty.
  void ShowPanel();
  void HidePanel();
  void SetBytes(std::int64_t bytes);
  void SetProgress(const LoadingProgress& progress);
  // Whether 취소 shows (for the next ShowPanel and now).
  void SetCancellable(bool cancellable) { cancel_->setVisible(cancellable); }

  WaitAnimator* animator() const { return wait_animator_; }
  QLabel* bytesLabel() const { return bytes_; }
  QPushButton* cancelButton() const { return cancel_; }

 signals:
  // The person pressed 취소; the button stays off until the panel shows again.
  void cancelRequested();

 public:
  // "1,234 KB 받음": whole kilobytes, rounded up so that any data shows.
  static QString BytesText(std::int64_t bytes);
  // "1,234 KB 보냄 (37%)", "1,234 KB 받음 (45%)"; without the share when the
  // size of the whole is not known.
  static QString ProgressText(const LoadingProgress& progress);

 private:
  WaitAnimator* wait_animator_;
  QLabel* bytes_;
  QLabel* wait_text_;
  QPushButton* cancel_;
};

}  // namespace kelvane
