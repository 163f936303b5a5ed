/*
 * Builds the main window's widgets around a form object and keeps the two in step. Grid, button
 * and timer events pass through Call to the form's handlers; Call holds them back during a wait
 * and catches what they throw. Changes to the form's timer and progress bar come back through
 * callbacks that the two Mirror methods apply. The widgets must be built before they are wired,
 * since wiring looks the grids up by name. The first show runs FormShow, the first activation
 * FormActivate, and closing asks the form first. The form is held by reference and must outlive
 * the window.
 */
#include "app/view/tmainf_view.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QTabBar>
#include <QVBoxLayout>
#include <climits>
#include <utility>

#include "app/last_exchange.h"
#include "app/view/kept_copies_dialog.h"
#include "common/view/fonts.h"
#include "common/view/window_fit.h"
#include "common/view/window_memory.h"

namespace kelvane {

namespace {

// Tabs of the pager at the height the window's layout counts on.
class PagerTabBar : public QTabBar {
 public:
  using QTabBar::QTabBar;

 protected:
  // The height is fixed and 120 is only a floor for the width: a hint of 86x22 becomes 120x30,
  // while one 150 wide stays 150.
  QSize tabSizeHint(int index) const override {
    QSize size = QTabBar::tabSizeHint(index);
    size.setHeight(TmainfView::kTabHeight);
    size.setWidth(std::max(size.width(), 120));
    return size;
  }
};

// A subclass is needed because QTabWidget::setTabBar is protected. The bar has to be in place
// before the first tab is added, hence the call in the constructor.
class Pager : public QTabWidget {
 public:
  explicit Pager(QWidget* parent) : QTabWidget(parent) { setTabBar(new PagerTabBar(this)); }
};

QFont UiFont(bool bold = false) { return InterfaceFont(bold); }

// How long showEvent waits before it runs the activation step itself; if a real activation came
// earlier, activated_once_ turns that late call into a no-op.
constexpr int kWaitForActivationMs = 300;

}  // namespace

// The order matters: BuildPage fills grids_, which WireGrids reads, and BindShellWidgets at once
// writes to timer1_ and progressbar1_, so both must exist by then. FormShow is not run here but on
// the first show.
TmainfView::TmainfView(Tmainf& form, QWidget* parent) : QMainWindow(parent), form_(form) {
  setObjectName(QStringLiteral("mainf"));
  // qVersion() names the Qt library loaded at run time, which can differ from the one compiled
  // against.
  form_.Toolkit = std::string("Qt ") + qVersion();
  RefreshTitle();
  setAccessibleName(QString::fromUtf8(Tmainf::kCaption));
  setFont(UiFont());

  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("client"));
  auto* layout = new QVBoxLayout(client);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(BuildTopBar());

  pager_ = new Pager(client);
  pager_->setObjectName(QStringLiteral("pager"));
  pager_->setAccessibleName(QStringLiteral("주소 페이지"));
  pager_->setDocumentMode(false);
  // Each panel entry gives object name, caption, width, grid, grid options and buttons. The grids
  // are passed as addresses of the form's own members, so the widgets work on the form's data and
  // not on a copy.
  pager_->addTab(
      BuildPage("page1",
                {{"pnl_jibun_master",
                  "지번 주소 구역설정",
                  360,
                  &form_.grd_jibun_master,
                  {false, true, true, {}},
                  {{"btn_jibun_master_save", "주소찾기", &Tmainf::btn_jibun_master_saveClick},
                   {"btn_excel_jibun", "엑셀문서변환", &Tmainf::btn_excel_jibunClick},
                   {"btn_jibun_master_del", "삭 제", &Tmainf::btn_jibun_master_delClick}}},
                 {"pnl_group1",
                  "지번 주소 그룹",
                  200,
                  &form_.grd_group1,
                  {true, false, false, {}},
                  {{"btn_group1_save", "입 력", &Tmainf::btn_group1_saveClick},
                   {"btn_group1_del", "삭 제", &Tmainf::btn_group1_delClick}}},
                 {"pnl_jibun_detail",
                  "지번 주소 상세설정",
                  0,
                  &form_.grd_jibun_detail,
                  {true, true, true, {}},
                  {{"btn_auto_addr", "자동추가등록", &Tmainf::btn_auto_addrClick},
                   {"btn_jibun_detail_save", "입 력", &Tmainf::btn_jibun_detail_saveClick},
                   {"btn_jibun_detail_del", "삭 제", &Tmainf::btn_jibun_detail_delClick}}}}),
      QStringLiteral("지번주소"));
  pager_->addTab(
      BuildPage("page2",
                {{"pnl_road_master",
                  "도로명 주소 구역설정",
                  240,
                  &form_.grd_road_master,
                  {false, false, true, {}},
                  {{"btn_road_master_save", "주소찾기", &Tmainf::btn_road_master_saveClick},
                   {"btn_road_master_del", "삭 제", &Tmainf::btn_road_master_delClick}}},
                 {"pnl_group2",
                  "도로명 주소 그룹",
                  180,
                  &form_.grd_group2,
                  {true, false, false, {}},
                  {{"btn_group2_save", "입 력", &Tmainf::btn_group2_saveClick},
                   {"btn_group2_del", "삭 제", &Tmainf::btn_group2_delClick}}},
                 {"pnl_road_detail",
                  "도로명  주소 상세설정",
                  0,
                  &form_.grd_road_detail,
                  {true, false, true, {}},
                  {{"btn_road_detail_save", "입 력", &Tmainf::btn_road_detail_saveClick},
                   {"btn_road_detail_del", "삭 제", &Tmainf::btn_road_detail_delClick}}}}),
      QStringLiteral("도로명주소"));
  // The road-name page is complete but not offered to the operator.
  pager_->tabBar()->setTabVisible(1, false);
  pager_->setCurrentIndex(0);
  // Connected only now because adding the first tab already emits currentChanged, which would
  // overwrite the page number held by the form before showEvent has applied it.
  connect(pager_, &QTabWidget::currentChanged, this,
          [this](int index) { form_.pager_active_page = index; });
  layout->addWidget(pager_, 1);

  progressbar1_ = new QProgressBar(client);
  progressbar1_->setObjectName(QStringLiteral("progressbar1"));
  progressbar1_->setAccessibleName(QStringLiteral("업데이트 진행"));
  progressbar1_->setFixedHeight(kProgressHeight);
  progressbar1_->setTextVisible(false);
  progressbar1_->hide();
  layout->addWidget(progressbar1_);

  setCentralWidget(client);

  // A child of the client area but in no layout, so it floats over the pages; PlaceLoadingPanel
  // has to position it by hand.
  pnl_loading_ = new LoadingPanel(client);
  // Straight to the form, not through Call: it comes while the exchange it
  // stops is waited for, and must act then.
  connect(pnl_loading_, &LoadingPanel::cancelRequested, this, [this] { form_.CancelExchange(); });

  // Single shot: after a tick the Qt timer stays silent until MirrorTimer starts it again.
  timer1_ = new QTimer(this);
  timer1_->setObjectName(QStringLiteral("Timer1"));
  timer1_->setSingleShot(true);
  connect(timer1_, &QTimer::timeout, this, [this] {
    // A tick that was switched off while it was on its way does not count.
    if (form_.Timer1.enabled) Call([this] { form_.Timer1Timer(); });
  });

  // Both calls need everything above: the grids in grids_, the timer and the progress bar.
  WireGrids();
  BindShellWidgets();

  resize(Tmainf::kClientWidth, Tmainf::kClientHeight);
  CenterOnScreen();
}

// Collects the window size, the maximised state and the widths of the visible columns, then writes
// them to layout_path_. The grids of the hidden road-name page are included, as grids_ holds both
// pages.
void TmainfView::KeepLayout() {
  WindowLayout layout;
  layout.maximised = isMaximized();
  // While maximised, size() is that of the screen, so the size to return to is taken from
  // normalGeometry(). If that is not valid, no size is stored and ShowOnScreen falls back to the
  // default one.
  const QSize normal = layout.maximised ? normalGeometry().size() : size();
  if (normal.isValid()) layout.normal_size = normal;
  for (const auto& [name, grid] : grids_) {
    for (int column = 0; column < grid->model()->columnCount(); ++column) {
      // Qt reports a width of 0 for a hidden column; storing it would lose the column's real
      // width.
      if (!grid->view()->isColumnHidden(column)) {
        layout.column_widths[name][column] = grid->view()->columnWidth(column);
      }
    }
  }
  WriteWindowLayout(layout_path_, layout);
}

// Applies the kept layout before the window appears. Entries for a grid or column number that no
// longer exists are passed over, so a layout kept by a different set of columns still loads.
void TmainfView::ShowOnScreen(QScreen* screen) {
  // FitOnScreen is handed the window and no screen, so the window must be on the right screen
  // before that call.
  if (screen != nullptr) setScreen(screen);
  const WindowLayout layout = ReadWindowLayout(layout_path_);
  for (const auto& [name, widths] : layout.column_widths) {
    GridWidget* grid = gridWidget(name);
    if (grid == nullptr) continue;
    for (const auto& [column, width] : widths) {
      // A column the grid hides stays hidden.
      if (column < grid->model()->columnCount() && !grid->view()->isColumnHidden(column)) {
        grid->view()->setColumnWidth(column, width);
      }
    }
  }
  // Laid out for 1008x662; on a laptop at 125% that is taller than the
  // screen, and the window then opens maximised rather than past its edges.
  const QSize preferred =
      layout.normal_size.value_or(QSize(Tmainf::kClientWidth, Tmainf::kClientHeight));
  const bool maximised = FitOnScreen(*this, preferred, /*maximise_when_shrunk=*/true);
  // Either reason is enough: the layout did not fit, or the operator left the window maximised
  // last time.
  if (maximised || layout.maximised) {
    showMaximized();
  } else {
    show();
  }
}

TmainfView::~TmainfView() {
  // Must happen here: the child grids are deleted by the base class destructor, after this body,
  // so their column widths can still be read.
  if (!layout_path_.isEmpty()) KeepLayout();
  // The form lives on after the view, and these four callbacks capture this; left in place, the
  // form's next change would call into a destroyed window.
  form_.Timer1.changed = nullptr;
  form_.progressbar1.changed = nullptr;
  form_.SetCloseHandler({});
  form_.OnExchangeEnded = nullptr;
}

// Lays out three grid columns: buttons at the left, the notice in the middle, buttons at the
// right. Only the middle one stretches, so the buttons keep their place when the window grows.
QWidget* TmainfView::BuildTopBar() {
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("pnl_top"));
  bar->setFixedHeight(kTopBarHeight);
  auto* grid = new QGridLayout(bar);
  grid->setContentsMargins(6, 0, 6, 0);
  grid->setSpacing(4);

  auto* left = new QHBoxLayout;
  left->setSpacing(4);
  auto* right = new QHBoxLayout;
  right->setSpacing(4);
  QPushButton* receive_jibun =
      MakeButton({"btn_receive_jibun", "지번DB가져오기", &Tmainf::btn_receive_jibunClick}, bar);
  QPushButton* receive_road =
      MakeButton({"btn_receive_road", "도로DB가져오기", &Tmainf::btn_receive_roadClick}, bar);
  QPushButton* send_road =
      MakeButton({"btn_send_road", "도로DB본사저장", &Tmainf::btn_send_roadClick}, bar);
  QPushButton* send_jibun =
      MakeButton({"btn_send_jibun", "지번DB본사저장", &Tmainf::btn_send_jibunClick}, bar);
  // The program, its version, the shop and the libraries' licences.
  QPushButton* info = MakeButton({"btn_info", "정보", &Tmainf::btn_infoClick}, bar);
  // Lifts the minimum of 80 that MakeButton sets, so this short caption can take less room.
  info->setMinimumWidth(0);
  // Not made by MakeButton, which accepts only a handler of the form: this click goes to
  // ShowKeptCopies, a method of the view.
  auto* restore_copy = new QPushButton(QStringLiteral("이전 자료 복원"), bar);
  restore_copy->setObjectName(QStringLiteral("btn_restore_copy"));
  restore_copy->setAccessibleName(restore_copy->text());
  restore_copy->setFixedHeight(30);
  restore_copy->setAutoDefault(false);
  connect(restore_copy, &QPushButton::clicked, this, [this] { ShowKeptCopies(); });
  buttons_[restore_copy->objectName()] = restore_copy;
  // The road-name exchange is not offered, like the road-name page.
  receive_road->hide();
  // A hidden widget takes no room in its layout, so the two road buttons leave no gap; button()
  // still finds them by name.
  send_road->hide();
  left->addWidget(receive_jibun);
  left->addWidget(receive_road);
  left->addWidget(restore_copy);
  left->addStretch(1);
  right->addStretch(1);
  right->addWidget(info);
  right->addWidget(send_road);
  right->addWidget(send_jibun);

  auto* notice = new QLabel(bar);
  notice->setObjectName(QStringLiteral("lbl_notice"));
  notice->setAlignment(Qt::AlignCenter);
  notice->setFont(UiFont());
  notice->setStyleSheet(QStringLiteral("color: #1f3f7a;"));
  notice->setText(QStringLiteral(
      "기초DB가져오기 후 추가 작업을 하시면 기존 기초DB를 그대로 이용하실 수 있습니다.\n"
      "단, 기초DB가져오기를 하면 현재 PC에 저장된 자료는 초기화되며 서버 자료로 대체됩니다."));

  grid->addLayout(left, 0, 0);
  grid->addWidget(notice, 0, 1);
  grid->addLayout(right, 0, 2);
  // Both sides as wide as the wider one, so that the text sits in the middle
  // of the window and not only of the space between the buttons.
  const int side =
      std::max(receive_jibun->sizeHint().width() + 4 + restore_copy->sizeHint().width(),
               info->sizeHint().width() + 4 + send_jibun->sizeHint().width()) +
      4;
  // With hints of 100 and 110 at the left and 60 and 100 at the right, side is max(214, 164) + 4 =
  // 218, and both outer columns get it. The hidden road buttons are left out of the sum.
  grid->setColumnMinimumWidth(0, side);
  grid->setColumnMinimumWidth(2, side);
  grid->setColumnStretch(1, 1);
  return bar;
}

// Makes a button whose click runs a form handler through Call, and records it in buttons_ under
// its object name. The names must be unique, since a second button of the same name would replace
// the first in the map.
QPushButton* TmainfView::MakeButton(const ButtonDef& def, QWidget* parent) {
  auto* button = new QPushButton(QString::fromUtf8(def.caption), parent);
  const QString name = QString::fromUtf8(def.name);
  button->setObjectName(name);
  button->setAccessibleName(QString::fromUtf8(def.caption));
  button->setFixedHeight(30);
  button->setMinimumWidth(80);
  button->setAutoDefault(false);
  // The pointer is copied out because def is often a temporary, as in BuildTopBar, and is gone
  // long before the first click.
  void (Tmainf::*handler)() = def.handler;
  connect(button, &QPushButton::clicked, this,
          [this, handler] { Call([this, handler] { (form_.*handler)(); }); });
  buttons_[name] = button;
  return button;
}

// Puts the panels side by side in the order given.
QWidget* TmainfView::BuildPage(const char* name, std::vector<PanelDef> panels) {
  auto* page = new QWidget(this);
  page->setObjectName(QString::fromUtf8(name));
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  for (const PanelDef& def : panels) {
    QWidget* panel = BuildPanel(def);
    // A width of 0 means stretch 1, so that panel takes what the fixed ones leave. In a page 1008
    // wide, panels of 360 and 200 and two gaps of 2 leave 444 for the third.
    row->addWidget(panel, def.width == 0 ? 1 : 0);
  }
  return page;
}

// Stacks a caption bar, the grid and a row of buttons. The bars have fixed heights and the grid
// has the only stretch, so extra height goes to the grid.
QWidget* TmainfView::BuildPanel(const PanelDef& def) {
  const QString caption = QString::fromUtf8(def.caption);
  auto* panel = new QFrame(this);
  panel->setObjectName(QString::fromUtf8(def.name));
  panel->setAccessibleName(caption);
  if (def.width > 0) panel->setFixedWidth(def.width);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* title = new QLabel(caption, panel);
  title->setObjectName(QString::fromUtf8(def.name) + QStringLiteral("_caption"));
  title->setFixedHeight(kCaptionHeight);
  title->setFont(UiFont(true));
  title->setStyleSheet(
      QStringLiteral("background: palette(highlight); color: white; padding-left: 8px;"));
  column->addWidget(title);

  GridWidgetOptions options = def.options;
  options.accessible_name = caption;
  auto* grid = new GridWidget(*def.grid, options, panel);
  // The key is the object name that the grid widget carries after construction, not a name from
  // def; WireGrids, showEvent and the kept column widths depend on it.
  grids_[grid->objectName()] = grid;
  column->addWidget(grid, 1);

  auto* buttons = new QWidget(panel);
  buttons->setObjectName(QString::fromUtf8(def.name) + QStringLiteral("_buttons"));
  buttons->setFixedHeight(kButtonBarHeight);
  auto* button_row = new QHBoxLayout(buttons);
  button_row->setContentsMargins(4, 0, 4, 0);
  button_row->setSpacing(4);
  for (const ButtonDef& button_def : def.buttons) {
    QPushButton* button = MakeButton(button_def, buttons);
    // Several panels have buttons with the same caption, such as 삭 제; the description tells a
    // screen reader which panel a button belongs to.
    button->setAccessibleDescription(caption);
    button_row->addWidget(button);
  }
  button_row->addStretch(1);
  column->addWidget(buttons);
  return panel;
}

// Connects the six grids to the form. The lookups are used without a null test, so the names here
// must match those under which BuildPanel stored the grids; renaming a grid means changing both
// places.
void TmainfView::WireGrids() {
  GridWidget* jibun_master = gridWidget(QStringLiteral("grd_jibun_master"));
  GridWidget* jibun_detail = gridWidget(QStringLiteral("grd_jibun_detail"));
  GridWidget* road_master = gridWidget(QStringLiteral("grd_road_master"));
  GridWidget* road_detail = gridWidget(QStringLiteral("grd_road_detail"));
  GridWidget* group1 = gridWidget(QStringLiteral("grd_group1"));
  GridWidget* group2 = gridWidget(QStringLiteral("grd_group2"));

  // A handler may be held back until a wait has ended (Call), long after the
  // signal's arguments are gone: it keeps copies of them.
  connect(jibun_master, &GridWidget::cellClicked, this, [this](int row, int col) {
    Call([this, row, col] { form_.grd_jibun_masterClickCell(row, col); });
  });
  connect(jibun_master, &GridWidget::cellDoubleClicked, this,
          [this] { Call([this] { form_.grd_jibun_masterDblClick(); }); });
  connect(road_master, &GridWidget::cellClicked, this, [this](int row, int col) {
    Call([this, row, col] { form_.grd_road_masterClickCell(row, col); });
  });
  connect(road_master, &GridWidget::cellDoubleClicked, this,
          [this] { Call([this] { form_.grd_road_masterDblClick(); }); });
  connect(jibun_detail, &GridWidget::cellClicked, this, [this](int row, int col) {
    Call([this, row, col] { form_.grd_jibun_detailClickCell(row, col); });
  });
  connect(road_detail, &GridWidget::cellClicked, this, [this](int row, int col) {
    Call([this, row, col] { form_.grd_road_detailClickCell(row, col); });
  });
  // This signal gives column before row, the reverse of cellClicked, and the form's handler takes
  // them in the same order. Swapping them would compile without complaint, as both are int.
  connect(group1, &GridWidget::checkBoxClicked, this, [this](int col, int row, bool state) {
    Call([this, col, row, state] { form_.grd_group1CheckBoxClick(col, row, state); });
  });
  connect(group2, &GridWidget::checkBoxClicked, this, [this](int col, int row, bool state) {
    Call([this, col, row, state] { form_.grd_group2CheckBoxClick(col, row, state); });
  });
  connect(group1, &GridWidget::cellDoubleClicked, this,
          [this] { Call([this] { form_.grd_group1DblClick(); }); });
  connect(group2, &GridWidget::cellDoubleClicked, this,
          [this] { Call([this] { form_.grd_group2DblClick(); }); });

  // Delete in a grid does what its panel's 삭제 does, question included.
  const std::pair<GridWidget*, void (Tmainf::*)()> delete_keys[] = {
      {jibun_master, &Tmainf::btn_jibun_master_delClick},
      {jibun_detail, &Tmainf::btn_jibun_detail_delClick},
      {group1, &Tmainf::btn_group1_delClick},
      {road_master, &Tmainf::btn_road_master_delClick},
      {road_detail, &Tmainf::btn_road_detail_delClick},
      {group2, &Tmainf::btn_group2_delClick}};
  for (const auto& key : delete_keys) {
    // Copied to a local so that the lambda holds the handler itself: key refers into delete_keys,
    // which ends with this method.
    void (Tmainf::*handler)() = key.second;
    connect(key.first, &GridWidget::deleteKeyPressed, this,
            [this, handler] { Call([this, handler] { (form_.*handler)(); }); });
  }
  // Space on a detail row assigns the ticked group or takes the row's group
  // away, as a click on its group-name cell does.
  connect(jibun_detail, &GridWidget::spacePressed, this,
          [this](int row, int) { Call([this, row] { form_.grd_jibun_detailGroupKey(row); }); });
  connect(road_detail, &GridWidget::spacePressed, this,
          [this](int row, int) { Call([this, row] { form_.grd_road_detailGroupKey(row); }); });

  // Only the master and detail grids get a tick-all box; the two group grids have none. The box
  // works on the form's own check state, and the callback then runs the form's click handler.
  jibun_master->BindTickAll(form_.chk_jibun_master,
                            [this] { Call([this] { form_.chk_jibun_masterClick(); }); });
  jibun_detail->BindTickAll(form_.chk_jibun_detail,
                            [this] { Call([this] { form_.chk_jibun_detailClick(); }); });
  road_master->BindTickAll(form_.chk_road_master,
                           [this] { Call([this] { form_.chk_road_masterClick(); }); });
  road_detail->BindTickAll(form_.chk_road_detail,
                           [this] { Call([this] { form_.chk_road_detailClick(); }); });
  jibun_master->tickAllBox()->setObjectName(QStringLiteral("chk_jibun_master"));
  jibun_detail->tickAllBox()->setObjectName(QStringLiteral("chk_jibun_detail"));
  road_master->tickAllBox()->setObjectName(QStringLiteral("chk_road_master"));
  road_detail->tickAllBox()->setObjectName(QStringLiteral("chk_road_detail"));
}

// Installs the callbacks through which the form drives the window. The destructor clears the same
// four, so one added here has to be cleared there too.
void TmainfView::BindShellWidgets() {
  form_.Timer1.changed = [this] { MirrorTimer(); };
  form_.progressbar1.changed = [this] { MirrorProgressBar(); };
  form_.SetCloseHandler([this] {
    // closeEvent sets closing_ before it calls form_.Close(); the test keeps a close that began at
    // the window from starting a second one.
    if (!closing_) close();
  });
  form_.OnExchangeEnded = [this] {
    RefreshTitle();
    if (!close_when_exchange_ends_) return;
    // Cleared before the close is queued, so the request counts for one exchange only. The queued
    // close() goes through closeEvent like any other, and if the form refuses it there, the next
    // exchange's end does not try again.
    close_when_exchange_ends_ = false;
    // Queued: the handler whose exchange it was returns first.
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
  };
  // The callbacks report later changes only, so the state the form already has is copied once by
  // hand.
  MirrorTimer();
  MirrorProgressBar();
}

// Starting a timer that is already running begins its interval anew, so each reported change while
// enabled restarts the countdown.
void TmainfView::MirrorTimer() {
  if (form_.Timer1.enabled) {
    timer1_->start(form_.Timer1.interval_ms);
  } else {
    timer1_->stop();
  }
}

// Copies the form's 64-bit progress into the widget, whose range is int.
void TmainfView::MirrorProgressBar() {
  const ProgressBarState& state = form_.progressbar1;
  // std::clamp needs its lower bound to be no greater than its upper one, so a negative maximum is
  // raised to 0 before the position is clamped to it.
  std::int64_t maximum = std::max<std::int64_t>(state.maximum, 0);
  std::int64_t position = std::clamp<std::int64_t>(state.position, 0, maximum);
  // QProgressBar counts in int; large files are shown in proportion.
  while (maximum > INT_MAX) {
    // Both are divided alike to keep the ratio: 1 GiB of 5 GiB becomes 1048576 of 5242880, still a
    // fifth.
    maximum /= 1024;
    position /= 1024;
  }
  // With a maximum of 0 the range is 0 to 0, which QProgressBar shows as a busy bar without a
  // value.
  progressbar1_->setRange(0, static_cast<int>(maximum));
  progressbar1_->setValue(static_cast<int>(position));
  progressbar1_->setVisible(state.visible);
}

// Gives null for an unknown name. ShowOnScreen relies on that to pass over grids that are in the
// kept layout but not in the window.
GridWidget* TmainfView::gridWidget(const QString& name) const {
  const auto found = grids_.find(name);
  return found == grids_.end() ? nullptr : found->second;
}

QPushButton* TmainfView::button(const QString& name) const {
  const auto found = buttons_.find(name);
  return found == buttons_.end() ? nullptr : found->second;
}

// The way by which the window runs the form's handlers. The handler is captured by value, because
// the caller's function object may be gone when a held-back call finally runs. An exception is
// logged and goes no further; the title is then left as it was.
void TmainfView::Call(const std::function<void()>& handler) {
  // The person's own clicks cannot arrive during a wait; a timer or a queued
  // call can, and what it starts may ask something: it runs after the wait.
  form_.ui.WhenNotWaiting([this, handler] {
    try {
      handler();
      // The sign-in names the shop; an exchange changes the last one.
      RefreshTitle();
    } catch (const std::exception& error) {
      // A Windows program's warnings reach nobody: the support desk reads Info.log.
      WriteSupportLog(std::string("Handler failed: ") + error.what());
      qWarning("A handler of the main window failed: %s", error.what());
    } catch (...) {
      WriteSupportLog("Handler failed: an unknown error");
      qWarning("A handler of the main window failed");
    }
  });
}

// Runs inside Call so that the dialog does not open during a wait. While an exchange is running
// the click does nothing, and a cancelled dialog or one without a choice changes no data.
void TmainfView::ShowKeptCopies() {
  Call([this] {
    if (form_.ExchangeRunning()) return;
    KeptCopiesDialog dialog(form_.KeptCopies(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    if (const std::optional<KeptCopy> chosen = dialog.Chosen()) form_.RestoreKeptCopy(*chosen);
  });
}

QWidget* TmainfView::LoadingCancelButton() const { return pnl_loading_->cancelButton(); }

void TmainfView::ShowLoadingPanel() {
  // Placed before it is shown, so the panel does not appear at an old position and then jump.
  PlaceLoadingPanel();
  pnl_loading_->ShowPanel();
}

void TmainfView::HideLoadingPanel() { pnl_loading_->HidePanel(); }

void TmainfView::SetLoadingBytes(std::int64_t bytes) { pnl_loading_->SetBytes(bytes); }

// Rebuilds the whole title from the form's present state, so it can be called at any time; the
// separator is added only when there is a last exchange to tell of.
void TmainfView::RefreshTitle() {
  std::string title = MainWindowTitle(form_.Company);
  if (const std::string last = LastExchangeText(form_.settings); !last.empty()) {
    title += " | " + last;
  }
  setWindowTitle(QString::fromStdString(title));
}

void TmainfView::PlaceLoadingPanel() {
  QWidget* client = centralWidget();
  // Without a central widget the constructor has not yet reached the loading panel, so there is
  // nothing to place.
  if (client == nullptr) return;
  // A client 1008 wide and a panel 300 wide give x = 354.
  pnl_loading_->move((client->width() - pnl_loading_->width()) / 2,
                     (client->height() - pnl_loading_->height()) / 2);
  // The pages are its siblings and could otherwise cover it.
  pnl_loading_->raise();
}

// Uses the available area, which leaves out task bars. With 1920x1040 available from the origin
// and a frame of 1008x662, the centre (959, 519) less (504, 331) puts the corner at (455, 188).
void TmainfView::CenterOnScreen() {
  QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect available = screen->availableGeometry();
  const QSize frame = frameGeometry().size();
  move(available.center() - QPoint(frame.width() / 2, frame.height() / 2));
}

void TmainfView::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_once_) return;
  // Set before FormShow runs, so that a further show event arriving while the form is busy there
  // does not run it a second time.
  shown_once_ = true;
  Call([this] { form_.FormShow(); });
  // Follows the FormShow call so that a page number set there is the one displayed.
  pager_->setCurrentIndex(form_.pager_active_page);
  // The keyboard starts on the zone list, not on the button that replaces
  // the PC's data.
  gridWidget(QStringLiteral("grd_jibun_master"))->view()->setFocus(Qt::OtherFocusReason);
  // Without a window manager (a bare X display) the window may never be
  // told that it became active; the first activation is then taken to be
  // the moment right after the first show, which is when it comes anyway.
  QTimer::singleShot(kWaitForActivationMs, this, [this] { RunActivate(); });
}

// Activation change is sent on losing focus as well, so isActiveWindow() picks out the gain.
// Requiring shown_once_ keeps FormActivate from being asked for ahead of FormShow.
void TmainfView::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && shown_once_) {
    // Queued: the update check may wait on the network, and an event
    // handler is no place for that.
    QMetaObject::invokeMethod(
        this, [this] { RunActivate(); }, Qt::QueuedConnection);
  }
}

// Reached from changeEvent and from the timer in showEvent; whichever comes first runs
// FormActivate and the other finds the flag set. A window that is already closing skips it.
void TmainfView::RunActivate() {
  if (activated_once_ || closing_) return;
  activated_once_ = true;
  Call([this] { form_.FormActivate(); });
}

// Asks the form, and on a refusal leaves the window open with nothing changed. Otherwise it marks
// the window as closing, closes the form and lets Qt go on.
void TmainfView::closeEvent(QCloseEvent* event) {
  // The operator's close (not the form's own): unsaved work is asked about.
  // Nothing may ask inside a wait (whose input it drops anyway).
  if (!closing_ && !form_.Closed() && !form_.ui.Waiting()) {
    bool may_close = true;
    try {
      // If the query throws, may_close keeps its initial true and the window closes, so an error
      // there cannot make the window impossible to close.
      may_close = form_.FormCloseQuery();
    } catch (...) {
    }
    if (!may_close) {
      event->ignore();
      return;
    }
  }
  // Must precede form_.Close(): the close handler from BindShellWidgets tests this flag and would
  // otherwise call close() again from inside this event.
  closing_ = true;
  form_.Close();
  QMainWindow::closeEvent(event);
  event->accept();
}

void TmainfView::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  PlaceLoadingPanel();
}

}  // namespace kelvane
