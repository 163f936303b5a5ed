/*
 * Lists the kept copies in a table and lets the operator pick one to restore; the dialog itself
 * restores nothing. The constructor fills one row per copy in the order of the vector, and
 * Chosen() turns the selected row back into an element of that vector, so rows and copies_ must
 * stay in the same order. The caller runs the dialog and then asks Chosen(), which gives a copy
 * only after [복원] was pressed.
 */
#include "app/view/kept_copies_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/view/fonts.h"

namespace kelvane {
namespace {

// The caller owns the new item until it hands it to setItem, which passes it to the table.
// Vertical centring is added to whatever alignment is given, so right-aligned numbers sit on the
// same line as the centred text.
QTableWidgetItem* Cell(const QString& text, Qt::Alignment alignment = Qt::AlignCenter) {
  auto* item = new QTableWidgetItem(text);
  item->setTextAlignment(alignment | Qt::AlignVCenter);
  return item;
}

// Groups digits the Korean way whatever the PC's own locale is: 12345 becomes "12,345".
QString Count(long long count) { return QLocale(QLocale::Korean).toString(count); }

}  // namespace

KeptCopiesDialog::KeptCopiesDialog(std::vector<KeptCopy> copies, QWidget* parent)
    : QDialog(parent), copies_(std::move(copies)) {
  setObjectName(QStringLiteral("kept_copies"));
  setWindowTitle(QStringLiteral("이전 자료 복원"));
  setFont(InterfaceFont(false));
  auto* layout = new QVBoxLayout(this);

  auto* note = new QLabel(this);
  note->setWordWrap(true);
  note->setText(
      QStringLiteral(
          "기초DB가져오기와 복원은 바꾸기 전의 PC 자료를 사본으로 보관합니다 (주소 체계마다 최근 "
          "%1개).\n되돌릴 사본을 고른 뒤 [복원]을 누르십시오. 지금의 자료도 사본으로 보관된 뒤에 "
          "대체됩니다.")
          .arg(kKeptGenerations));
  layout->addWidget(note);

  table_ = new QTableWidget(static_cast<int>(copies_.size()), 5, this);
  table_->setObjectName(QStringLiteral("grd_kept_copies"));
  table_->setAccessibleName(QStringLiteral("보관된 사본"));
  table_->setHorizontalHeaderLabels({QStringLiteral("보관 일시"), QStringLiteral("주소 체계"),
                                     QStringLiteral("구역"), QStringLiteral("상세주소"),
                                     QStringLiteral("그룹")});
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  for (int row = 0; row < static_cast<int>(copies_.size()); ++row) {
    const KeptCopy& copy = copies_[static_cast<std::size_t>(row)];
    table_->setItem(row, 0, Cell(QString::fromStdString(copy.when)));
    // The label is passed with its length, so it need not end in a zero byte. The kind pointer is
    // followed without a check and must be set in every copy, the unreadable ones included.
    const QString label =
        QString::fromUtf8(copy.kind->label.data(), static_cast<int>(copy.kind->label.size()));
    if (copy.readable) {
      table_->setItem(row, 1, Cell(label));
      table_->setItem(row, 2, Cell(Count(copy.counts.zones), Qt::AlignRight));
      table_->setItem(row, 3, Cell(Count(copy.counts.details), Qt::AlignRight));
      table_->setItem(row, 4, Cell(Count(copy.counts.groups), Qt::AlignRight));
    } else {
      table_->setItem(row, 1, Cell(label + QStringLiteral(" (읽을 수 없음)")));
      // The counts of an unreadable copy are not shown as numbers, since a zero would look like an
      // empty but good copy. Filling every cell also keeps the row complete for the selection.
      for (int col = 2; col < 5; ++col) table_->setItem(row, col, Cell(QStringLiteral("-")));
    }
  }
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  // This must follow the call for all columns, which would otherwise override it: the date column
  // takes the width of its text and the others share the rest.
  table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  layout->addWidget(table_, 1);

  if (copies_.empty()) {
    auto* none = new QLabel(QStringLiteral("보관된 사본이 없습니다."), this);
    none->setObjectName(QStringLiteral("lbl_no_copies"));
    layout->addWidget(none);
  }

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  restore_ = new QPushButton(QStringLiteral("복원"), this);
  restore_->setObjectName(QStringLiteral("btn_restore"));
  restore_->setEnabled(false);
  // With autoDefault off, the restore button does not become the default button when it gets the
  // focus. Enter therefore goes to [닫기], and replacing the data takes a deliberate press of [복원].
  restore_->setAutoDefault(false);
  auto* close = new QPushButton(QStringLiteral("닫기"), this);
  close->setObjectName(QStringLiteral("btn_close"));
  close->setDefault(true);
  buttons->addWidget(restore_);
  buttons->addWidget(close);
  layout->addLayout(buttons);

  // Nothing is chosen for the operator: a row must be picked first.
  connect(table_, &QTableWidget::itemSelectionChanged, this,
          [this] { restore_->setEnabled(!table_->selectedItems().isEmpty()); });
  // Both buttons only end the dialog with a result code; Chosen() reads that code afterwards.
  connect(restore_, &QPushButton::clicked, this, &QDialog::accept);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  resize(620, 300);
}

std::optional<KeptCopy> KeptCopiesDialog::Chosen() const {
  const QList<QTableWidgetItem*> selected = table_->selectedItems();
  // The selection survives closing, so the result code is tested as well: a row picked before [닫기]
  // is not a choice. Before the dialog has been accepted the answer is empty too.
  if (result() != QDialog::Accepted || selected.isEmpty()) return std::nullopt;
  // A whole row is selected at a time, so any of its cells gives the same row number, which is the
  // index into copies_.
  return copies_[static_cast<std::size_t>(selected.front()->row())];
}

}  // namespace kelvane
