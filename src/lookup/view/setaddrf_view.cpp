/*
 * Lays out three grids side by side above a button bar and hands the clicks to the core form,
 * which is held by reference and must outlive the view. The first show places the window and then
 * queues the form's loading step. Closing can begin on either side: the form's close handler calls
 * done(), and done() closes a form that is still open, so a flag stops the two from calling each
 * other in a circle.
 */
#include "lookup/view/setaddrf_view.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "common/view/grid_widget.h"
#include "common/view/window_fit.h"
#include "lookup/setaddrf.h"

namespace kelvane {

namespace {

// The literals hold Korean text in UTF-8, which a Latin-1 conversion would garble.
QString Qs(const char* text) { return QString::fromUtf8(text); }

QFont DialogFont(bool bold = false) { return InterfaceFont(bold); }

constexpr int kCaptionHeight = 24;
constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 30;

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption) {
  auto* button = new QPushButton(Qs(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAccessibleName(Qs(caption));
  button->setFixedSize(kButtonWidth, kButtonHeight);
  // Qt makes push buttons in a dialog auto-default, so without this Enter could click one of them,
  // the delete button included.
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

}  // namespace

TsetaddrfView::TsetaddrfView(Tsetaddrf& form, QWidget* parent) : QDialog(parent), form_(form) {
  setObjectName(QStringLiteral("setaddrf"));
  setWindowTitle(Qs(Tsetaddrf::kCaption));
  setAccessibleName(Qs(Tsetaddrf::kCaption));
  // Resizable: on a laptop at 125% the laid-out size fills the screen.
  resize(Tsetaddrf::kClientWidth, Tsetaddrf::kClientHeight);
  setModal(true);
  setFont(DialogFont());

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* grids = new QWidget(this);
  grids->setObjectName(QStringLiteral("pnl_grids"));
  auto* row = new QHBoxLayout(grids);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  GridWidgetOptions master_options;
  master_options.search_bar = true;
  master_options.accessible_name = QStringLiteral("구역");
  // The grid pointers kept as members are not owned here: each widget is deleted by its Qt parent.
  grd_jibun_master_ = new GridWidget(form_.grd_jibun_master, master_options, grids);
  grd_jibun_master_->setFixedWidth(Tsetaddrf::kMasterWidth);
  row->addWidget(grd_jibun_master_);

  auto* middle = new QWidget(grids);
  auto* middle_layout = new QVBoxLayout(middle);
  middle_layout->setContentsMargins(0, 0, 0, 0);
  middle_layout->setSpacing(0);
  GridWidgetOptions detail_options;
  detail_options.search_bar = true;
  detail_options.accessible_name = QStringLiteral("상세주소");
  grd_jibun_detail_ = new GridWidget(form_.grd_jibun_detail, detail_options, middle);
  // The stretch of 1, here and on the column itself, gives the middle grid all width and height
  // left over; the side columns stay at their fixed widths when the dialog is resized.
  middle_layout->addWidget(grd_jibun_detail_, 1);
  detail_search_ = grd_jibun_detail_->searchBar();
  row->addWidget(middle, 1);

  auto* right = new QWidget(grids);
  right->setObjectName(QStringLiteral("pnl_change"));
  right->setFixedWidth(Tsetaddrf::kChangeWidth);
  auto* right_layout = new QVBoxLayout(right);
  right_layout->setContentsMargins(0, 0, 0, 0);
  right_layout->setSpacing(0);
  auto* caption = new QLabel(Qs(Tsetaddrf::kChangeCaption), right);
  caption->setObjectName(QStringLiteral("lbl_change"));
  caption->setFixedHeight(kCaptionHeight);
  caption->setAlignment(Qt::AlignCenter);
  caption->setFont(DialogFont(true));
  // A plain label paints no background of its own, so the Window colour set below would not show
  // without this.
  caption->setAutoFillBackground(true);
  QPalette highlight = caption->palette();
  highlight.setColor(QPalette::Window, highlight.color(QPalette::Highlight));
  highlight.setColor(QPalette::WindowText, Qt::white);
  caption->setPalette(highlight);
  right_layout->addWidget(caption);
  GridWidgetOptions change_options;
  change_options.search_bar = true;
  change_options.accessible_name = Qs(Tsetaddrf::kChangeCaption);
  grd_jibun_addr_change_ = new GridWidget(form_.grd_jibun_addr_change, change_options, right);
  right_layout->addWidget(grd_jibun_addr_change_, 1);
  change_search_ = grd_jibun_addr_change_->searchBar();
  row->addWidget(right);

  layout->addWidget(grids, 1);
  layout->addWidget(BuildBottomBar());

  // Only the zone grid reports its clicks to the form from here; the other two are reached through
  // the stored pointers and the buttons.
  connect(grd_jibun_master_, &GridWidget::cellClicked, this,
          [this](int grid_row, int col) { form_.grd_jibun_masterClickCell(grid_row, col); });

  // The handler captures this view, so the destructor has to take it back.
  form_.SetCloseHandler([this] { done(QDialog::Rejected); });
}

// The form lives on after the view, and a later close would otherwise call into a destroyed
// dialog.
TsetaddrfView::~TsetaddrfView() { form_.SetCloseHandler({}); }

QWidget* TsetaddrfView::BuildBottomBar() {
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("pnl_bottom"));
  bar->setFixedHeight(Tsetaddrf::kBottomBarHeight);
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(6, 5, 6, 5);
  layout->setSpacing(6);

  auto* close = MakeButton(bar, "btn_jibun_close", "닫 기");
  auto* save = MakeButton(bar, "btn_jibun_save", "선택항목등록");
  auto* del = MakeButton(bar, "btn_jibun_del", "선택항목삭제");
  auto* notice = new QLabel(
      Qs(Tsetaddrf::kNoticeLine1) + QLatin1Char('\n') + Qs(Tsetaddrf::kNoticeLine2), bar);
  notice->setObjectName(QStringLiteral("lbl_notice"));
  notice->setAlignment(Qt::AlignCenter);
  layout->addWidget(close);
  layout->addWidget(save);
  // The stretched notice takes the spare width and keeps the delete button at the far right, away
  // from close and save.
  layout->addWidget(notice, 1);
  layout->addWidget(del);

  connect(close, &QPushButton::clicked, this, [this] { form_.btn_jibun_closeClick(); });
  connect(save, &QPushButton::clicked, this, [this] { form_.btn_jibun_saveClick(); });
  connect(del, &QPushButton::clicked, this, [this] { form_.btn_jibun_delClick(); });
  return bar;
}

// Qt's reject and window-close paths end here as well as the form's handler. If the user dismisses
// the dialog, form_.Close() may call the handler and so re-enter done(); that inner call returns
// at once, and QDialog::done runs a single time with the outer result. The flag is cleared at the
// end so that a dialog shown again can close again.
void TsetaddrfView::done(int result) {
  if (closing_) return;
  closing_ = true;
  if (!form_.Closed()) form_.Close();
  QDialog::done(result);
  closing_ = false;
}

// Show events come again when a window is hidden and shown or restored, so shown_ limits placing
// and loading to the first. The zero timer has the view as its context, so the load is dropped if
// the view is destroyed before it fires.
void TsetaddrfView::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (shown_) return;
  shown_ = true;
  PlaceOnScreen();
  // The lists load once the window is on screen, so that it is not blank
  // while they arrive.
  QTimer::singleShot(0, this, [this] { form_.FormShow(); });
}

// Passes the designed size and not the current one, so the fit starts from the full layout.
void TsetaddrfView::PlaceOnScreen() {
  FitOnScreen(*this, QSize(Tsetaddrf::kClientWidth, Tsetaddrf::kClientHeight),
              /*maximise_when_shrunk=*/false);
}

// The cast throws std::bad_cast when the form is of another class, so this factory must stay
// registered under Tsetaddrf. The caller owns the dialog and must release it before the parent is
// destroyed, since a Qt parent deletes its children too.
std::unique_ptr<QDialog> MakeTsetaddrfView(Form& form, QWidget* parent) {
  return std::make_unique<TsetaddrfView>(dynamic_cast<Tsetaddrf&>(form), parent);
}

}  // namespace kelvane
