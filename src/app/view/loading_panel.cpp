/*
 * Builds the waiting panel once, hidden, and afterwards changes only its texts, its button and its
 * visibility. ShowPanel resets what the previous wait left behind, SetBytes and SetProgress then
 * write to the same label, so the later call wins, and HidePanel ends the wait. A press of the
 * cancel button is only reported by a signal: the panel stays up until HidePanel is called.
 */
#include "app/view/loading_panel.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>
#include <algorithm>

namespace kelvane {

LoadingPanel::LoadingPanel(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("pnl_loading"));
  setAccessibleName(QStringLiteral("작업선택"));
  setFixedSize(kWidth, kHeight);
  setFrameShape(QFrame::Box);
  setAutoFillBackground(true);
  setStyleSheet(
      QStringLiteral("#pnl_loading { background: white; border: 1px solid palette(highlight); }"));

  auto* caption = new QLabel(this);
  caption->setObjectName(QStringLiteral("pnl_loading_caption"));
  caption->setTextFormat(Qt::RichText);
  caption->setText(QStringLiteral("&nbsp; &nbsp; 작업선택"));
  caption->setFixedHeight(22);
  caption->setStyleSheet(
      QStringLiteral("background: palette(highlight); color: white; font-weight: bold;"));

  auto* company = new QLabel(QStringLiteral("주식회사 Toran"), this);
  company->setObjectName(QStringLiteral("Label7"));
  company->setAlignment(Qt::AlignCenter);
  company->setStyleSheet(QStringLiteral("color: #555555;"));

  wait_text_ = new QLabel(this);
  wait_text_->setObjectName(QStringLiteral("Label10"));
  wait_text_->setAlignment(Qt::AlignCenter);
  wait_text_->setStyleSheet(QStringLiteral("color: blue; font-weight: bold;"));

  cancel_ = new QPushButton(QStringLiteral("취소"), this);
  cancel_->setObjectName(QStringLiteral("btn_loading_cancel"));
  cancel_->setAccessibleName(QStringLiteral("작업 취소"));
  cancel_->setFixedWidth(70);
  // Neither Tab nor a click moves the keyboard focus here, so the widget that had it keeps it.
  cancel_->setFocusPolicy(Qt::NoFocus);
  connect(cancel_, &QPushButton::clicked, this, [this] {
    // Disabled before the signal goes out, so a second click cannot emit it again while the first
    // is being handled.
    cancel_->setEnabled(false);
    wait_text_->setText(QStringLiteral("작업을 취소하는 중입니다.\n\n잠시만 기다려 주세요."));
    emit cancelRequested();
  });

  wait_animator_ = new WaitAnimator(this);
  wait_animator_->setFixedSize(26, 26);

  bytes_ = new QLabel(this);
  bytes_->setObjectName(QStringLiteral("lbl_loading_bytes"));
  bytes_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  bytes_->setStyleSheet(QStringLiteral("color: #555555;"));

  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(8, 0, 8, 0);
  // The wheel sits in the middle; the button to its left and the byte count
  // to its right, in columns of one width, do not move it.
  auto* left = new QWidget(this);
  left->setFixedWidth(100);
  auto* left_layout = new QHBoxLayout(left);
  left_layout->setContentsMargins(0, 0, 0, 0);
  left_layout->addWidget(cancel_);
  left_layout->addStretch(1);
  bottom->addWidget(left);
  bottom->addStretch(1);
  bottom->addWidget(wait_animator_);
  bottom->addStretch(1);
  bytes_->setFixedWidth(100);
  bottom->addWidget(bytes_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 6);
  layout->setSpacing(2);
  layout->addWidget(caption);
  layout->addSpacing(4);
  layout->addWidget(company);
  // The stretch gives this text all the height that the other rows leave over.
  layout->addWidget(wait_text_, 1);
  layout->addLayout(bottom);

  // Without this the panel would appear together with its parent window.
  hide();
}

void LoadingPanel::ShowPanel() {
  // Cleared before the panel shows, so the count of the previous wait is not seen again.
  bytes_->clear();
  wait_text_->setText(QStringLiteral("데이터 처리 중입니다.\n\n잠시만 기다려 주세요."));
  cancel_->setEnabled(true);
  show();
  // Puts the panel above its sibling widgets, which could otherwise cover it.
  raise();
  wait_animator_->Start();
}

void LoadingPanel::HidePanel() {
  wait_animator_->Stop();
  hide();
}

void LoadingPanel::SetBytes(std::int64_t bytes) { bytes_->setText(BytesText(bytes)); }

void LoadingPanel::SetProgress(const LoadingProgress& progress) {
  bytes_->setText(ProgressText(progress));
}

QString LoadingPanel::ProgressText(const LoadingProgress& progress) {
  // A negative count is taken as 0. Adding 1023 rounds up: 1 byte gives 1024 / 1024 = 1, and 1025
  // bytes give 2048 / 1024 = 2.
  const qlonglong kilobytes =
      static_cast<qlonglong>((std::max<std::int64_t>(progress.bytes, 0) + 1023) / 1024);
  // The English locale groups thousands with commas whatever the system's own locale is.
  QString text =
      QLocale(QLocale::English).toString(kilobytes) +
      (progress.direction == LoadingProgress::Direction::Sending ? QStringLiteral(" KB 보냄")
                                                                 : QStringLiteral(" KB 받음"));
  // A negative percent means the share is unknown and adds nothing, while 0 does show. Values over
  // 100 are capped: 2048 bytes received at 120 read "2 KB 받음 (100%)".
  if (progress.percent >= 0) text += QStringLiteral(" (%1%)").arg(std::min(progress.percent, 100));
  return text;
}

QString LoadingPanel::BytesText(std::int64_t bytes) {
  // Keeps a negative count from showing as negative kilobytes.
  if (bytes < 0) bytes = 0;
  const qlonglong kilobytes = static_cast<qlonglong>((bytes + 1023) / 1024);
  return QLocale(QLocale::English).toString(kilobytes) + QStringLiteral(" KB 받음");
}

}  // namespace kelvane
