// The main window on screen (offscreen): its layout, the six grids over the
// core grids, the row keys, tick-all and search, the loading panel, the Qt Ui
// port (message boxes, modal dialogs, blocking work that drops input) and the
// mirrors of the form's timer and progress bar.
#include <QtTest/qtestspontaneevent.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableView>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "app/mainf.h"
#include "app/view/input_blocker.h"
#include "app/view/loading_panel.h"
#include "app/view/modal_views.h"
#include "app/view/qt_ui.h"
#include "app/view/tmainf_view.h"
#include "common/view/grid_accessible.h"
#include "common/view/grid_widget.h"
#include "store/store.h"
#include "support/modal_watch.h"
#include "support/temp_dir.h"
#include "support/thread_warnings.h"

namespace kelvane::test {

namespace {

// The real port with the message boxes answered from a script, so that no
// test waits for a person.
class ScriptedQtUi : public QtUi {
 public:
  MsgButton MessageBox(const std::string& caption, MsgKind kind, const std::string& text) override {
    shown.push_back(text);
    (void)caption;
    (void)kind;
    return MsgButton::Ok;
  }
  std::vector<std::string> shown;
};

// One main window on screen over its own store.
struct Window {
  Window() : dm(Root() / "ROAD"), form(dm, ui, MakeSettings()), view(form) {
    ui.SetMainView(&view);
    view.show();
    view.activateWindow();
    if (!QTest::qWaitForWindowExposed(&view)) qWarning("the main window was not exposed");
  }
  ~Window() { ui.SetMainView(nullptr); }

  std::filesystem::path Root() { return temp.path(); }
  Settings MakeSettings() {
    Settings settings;
    settings.root = temp.path();
    return settings;
  }
  GridWidget* Grid(const char* name) { return view.gridWidget(QString::fromUtf8(name)); }
  template <typename T>
  T* Find(const char* name) {
    return view.findChild<T*>(QString::fromUtf8(name));
  }

  TempDir temp;
  TDMF dm;
  ScriptedQtUi ui;
  Tmainf form;
  TmainfView view;
};

// Fills a grid as the loaders do: one update, rows, cells, check boxes.
void Fill(kelvane::Grid& grid, const std::vector<std::vector<std::string>>& rows) {
  grid.BeginUpdate();
  grid.SetRowCount(grid.FirstDataRow() + static_cast<int>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t col = 0; col < rows[i].size(); ++col) {
      grid.SetCell(grid.FirstDataRow() + static_cast<int>(i), static_cast<int>(col), rows[i][col]);
    }
  }
  grid.AddCheckBoxes();
  grid.EndUpdate();
}

// Where a person clicks to toggle the check box of a row: its middle.
QPoint CheckBoxPoint(GridWidget* grid, int row) {
  return grid->view()->visualRect(grid->IndexOf(row, 0)).center();
}

void ClickCheckBox(GridWidget* grid, int row) {
  QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, {}, CheckBoxPoint(grid, row));
}

// Korean text arrives through the input method, as committed syllables.
void TypeKorean(QWidget* target, const QString& text) {
  QInputMethodEvent event;
  event.setCommitString(text);
  QCoreApplication::sendEvent(target, &event);
}

void PostClick(QWidget* target) {
  const QPointF at = QPointF(target->rect().center());
  const QPointF global = QPointF(target->mapToGlobal(at.toPoint()));
  QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonPress, at, global,
                                                      Qt::LeftButton, Qt::LeftButton, {}));
  QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                      Qt::LeftButton, Qt::NoButton, {}));
}

// RunBlocking's work, waiting until the message loop it turns has done what
// the test looks at. The limit only keeps a loop that never turns from
// hanging the run; a turning loop does it within milliseconds.
void WaitForTheLoop(const std::atomic<bool>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done.load() && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// A dialog form for the modal registry; the view closes it as asked.
class ProbeForm : public Form {};
class UnregisteredForm : public Form {};

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    WatchThreadWarnings();
    window_ = std::make_unique<Window>();
  }
  void cleanup() {
    window_.reset();
    const QString warning = TakeThreadWarning();
    QVERIFY2(warning.isEmpty(), qPrintable(warning));
  }

  void CaptionSizeAndBars();
  void RoadPageAndButtonsHidden();
  void PanelsCaptionsAndButtons_data();
  void PanelsCaptionsAndButtons();
  void GridColumns_data();
  void GridColumns();
  void GridFontsAreTheFixedPitchKoreanFace();
  void FillIsOneResetWithCheckBoxes();
  void EditsGoBackToTheGrid();
  void EditorsTakeOnlyWhatTheTableFieldHolds();
  void HangulTypedIntoACellKeepsItsFirstSyllable();
  void SelectionFollowsTheGridBothWays();
  void GroupCheckBoxClickReachesTheHandler();
  void TickAllBoxSitsOverTheHeaderAndTicksEveryRow();
  void InsertAndEnterAddRows();
  void InsertAndEnterOnlyWhereTheGridHasRowKeys();
  void KeypadEnterAndInsertAreEnterAndInsert();
  void CheckBoxCellsAreCheckBoxesToScreenReaders();
  void AccessibleToggleIsDroppedWhileInputIs();
  void SearchBarMovesToTheFirstMatch();
  void DetailClickAssignsTheTickedGroup();
  void LoadingPanelShowsAndHides();
  void LoadingBytesFromAnotherThread();
  void RunBlockingTurnsTheLoopAndDropsInput();
  void RunBlockingKeepsTheWindowOpen();
  void RunBlockingCarriesExceptionsBack();
  void RunBlockingInsideTheWorkRunsInPlace();
  void RunBlockingShowsTheBusyPointer();
  void TimerAndProgressBarMirrorTheForm();
  void ClosingTheFormClosesTheWindow();
  void NamesForPeopleAndTests();
  void ModalDialogsThroughTheRegistry();
  void MessageBoxesHaveKoreanButtons();
  void InfoButtonNamesTheProgramAndTheToolkit();

 private:
  std::unique_ptr<Window> window_;
};

void MainWindowTest::CaptionSizeAndBars() {
  Window& w = *window_;
  QCOMPARE(w.view.windowTitle(), QStringLiteral("기초DB 생성 " KELVANE_VERSION));
  QCOMPARE(w.view.centralWidget()->size(), QSize(1008, 662));
  QCOMPARE(w.Find<QWidget>("pnl_top")->height(), 40);
  QCOMPARE(w.view.pager()->tabBar()->height(), 30);
  QCOMPARE(w.view.pager()->currentIndex(), 0);
  QCOMPARE(w.Find<QWidget>("pnl_jibun_master_caption")->height(), 24);
  QCOMPARE(w.Find<QWidget>("pnl_jibun_master_buttons")->height(), 40);
  // Both lines of the notice fit the top bar in full.
  auto* notice = w.Find<QLabel>("lbl_notice");
  QVERIFY(notice->text().contains(QStringLiteral("기존 기초DB를 그대로 이용하실 수 있습니다.")));
  QVERIFY(notice->text().contains(QStringLiteral("서버 자료로 대체됩니다.")));
  QVERIFY(notice->sizeHint().width() <= notice->width());
  QVERIFY(notice->sizeHint().height() <= notice->height());
  // The notice is in the middle of the window.
  const int middle = notice->mapTo(&w.view, notice->rect().center()).x();
  QVERIFY(std::abs(middle - w.view.centralWidget()->width() / 2) <= 2);
}

void MainWindowTest::RoadPageAndButtonsHidden() {
  Window& w = *window_;
  QTabWidget* pager = w.view.pager();
  QCOMPARE(pager->count(), 2);
  QCOMPARE(pager->tabText(0), QStringLiteral("지번주소"));
  QCOMPARE(pager->tabText(1), QStringLiteral("도로명주소"));
  QVERIFY(pager->tabBar()->isTabVisible(0));
  QVERIFY(!pager->tabBar()->isTabVisible(1));
  QCOMPARE(pager->widget(1)->objectName(), QStringLiteral("page2"));
  QVERIFY(w.view.button("btn_receive_jibun")->isVisible());
  QVERIFY(w.view.button("btn_send_jibun")->isVisible());
  QVERIFY(!w.view.button("btn_receive_road")->isVisibleTo(&w.view));
  QVERIFY(!w.view.button("btn_send_road")->isVisibleTo(&w.view));
  QCOMPARE(w.view.button("btn_receive_jibun")->text(), QStringLiteral("지번DB가져오기"));
  QCOMPARE(w.view.button("btn_receive_road")->text(), QStringLiteral("도로DB가져오기"));
  QCOMPARE(w.view.button("btn_send_road")->text(), QStringLiteral("도로DB본사저장"));
  QCOMPARE(w.view.button("btn_send_jibun")->text(), QStringLiteral("지번DB본사저장"));
}

void MainWindowTest::PanelsCaptionsAndButtons_data() {
  QTest::addColumn<QString>("panel");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<int>("width");  // 0: the rest of the page
  QTest::addColumn<QString>("grid");
  QTest::addColumn<QStringList>("buttons");
  QTest::addColumn<QStringList>("texts");
  QTest::newRow("jibun zones") << "pnl_jibun_master"
                               << "지번 주소 구역설정" << 360 << "grd_jibun_master"
                               << QStringList{"btn_jibun_master_save", "btn_excel_jibun",
                                              "btn_jibun_master_del"}
                               << QStringList{"주소찾기", "엑셀문서변환", "삭 제"};
  QTest::newRow("jibun groups") << "pnl_group1"
                                << "지번 주소 그룹" << 200 << "grd_group1"
                                << QStringList{"btn_group1_save", "btn_group1_del"}
                                << QStringList{"입 력", "삭 제"};
  QTest::newRow("jibun details") << "pnl_jibun_detail"
                                 << "지번 주소 상세설정" << 0 << "grd_jibun_detail"
                                 << QStringList{"btn_auto_addr", "btn_jibun_detail_save",
                                                "btn_jibun_detail_del"}
                                 << QStringList{"자동추가등록", "입 력", "삭 제"};
  QTest::newRow("road zones") << "pnl_road_master"
                              << "도로명 주소 구역설정" << 240 << "grd_road_master"
                              << QStringList{"btn_road_master_save", "btn_road_master_del"}
                              << QStringList{"주소찾기", "삭 제"};
  QTest::newRow("road groups") << "pnl_group2"
                               << "도로명 주소 그룹" << 180 << "grd_group2"
                               << QStringList{"btn_group2_save", "btn_group2_del"}
                               << QStringList{"입 력", "삭 제"};
  QTest::newRow("road details") << "pnl_road_detail"
                                << "도로명  주소 상세설정" << 0 << "grd_road_detail"
                                << QStringList{"btn_road_detail_save", "btn_road_detail_del"}
                                << QStringList{"입 력", "삭 제"};
}

void MainWindowTest::PanelsCaptionsAndButtons() {
  QFETCH(QString, panel);
  QFETCH(QString, caption);
  QFETCH(int, width);
  QFETCH(QString, grid);
  QFETCH(QStringList, buttons);
  QFETCH(QStringList, texts);
  Window& w = *window_;
  // The hidden page is laid out when it is shown.
  if (panel.startsWith(QStringLiteral("pnl_road")) || panel == QStringLiteral("pnl_group2")) {
    w.view.pager()->setCurrentIndex(1);
  }
  auto* frame = w.view.findChild<QFrame*>(panel);
  QVERIFY(frame != nullptr);
  QCOMPARE(frame->accessibleName(), caption);
  QCOMPARE(w.view.findChild<QLabel*>(panel + "_caption")->text(), caption);
  if (width > 0) {
    QCOMPARE(frame->width(), width);
  } else {
    // The detail panel takes what the other two leave.
    QVERIFY(frame->width() > 400);
    QCOMPARE(frame->geometry().right(), frame->parentWidget()->width() - 1);
  }
  QVERIFY(frame->isAncestorOf(w.Grid(grid.toUtf8().constData())));
  int previous_x = -1;
  for (qsizetype i = 0; i < buttons.size(); ++i) {
    QPushButton* button = w.view.button(buttons[i]);
    QVERIFY2(button != nullptr, qPrintable(buttons[i]));
    QVERIFY(frame->isAncestorOf(button));
    QCOMPARE(button->text(), texts[i]);
    // Left to right in the order given, each wide enough for its caption.
    QVERIFY(button->x() > previous_x);
    previous_x = button->x();
    QVERIFY(button->fontMetrics().horizontalAdvance(button->text()) < button->width());
    QVERIFY(button->geometry().right() < frame->width());
  }
}

void MainWindowTest::GridColumns_data() {
  QTest::addColumn<QString>("grid");
  QTest::addColumn<QStringList>("headers");
  QTest::addColumn<QList<int>>("widths");
  QTest::newRow("grd_jibun_master")
      << "grd_jibun_master"
      << QStringList{"",     "주 소",    "주소코드", "관리코드", "도로명코드", "읍면동일련번호",
                     "권역", "시/구/군", "읍/면/동", "리"}
      << QList<int>{35, 300, 0, 0, 0, 0, 0, 0, 0, 0};
  QTest::newRow("grd_jibun_detail")
      << "grd_jibun_detail"
      << QStringList{"", "그룹코드", "그룹명", "상세주소", "번지", "주소코드", "상세주소코드"}
      << QList<int>{35, 0, 100, 180, 100, 0, 0};
  QTest::newRow("grd_road_master")
      << "grd_road_master" << QStringList{"", "주 소", "주소코드", "권역", "시/구/군", "읍/면"}
      << QList<int>{35, 180, 0, 0, 0, 0};
  QTest::newRow("grd_road_detail")
      << "grd_road_detail"
      << QStringList{"",         "그룹코드", "그룹명",     "도로명", "건물번호",
                     "상세주소", "주소코드", "도로명코드", "읍/면"}
      << QList<int>{35, 0, 100, 130, 80, 150, 0, 0, 60};
  QTest::newRow("grd_group1") << "grd_group1" << QStringList{"선택", "그 룹 명", "그룹코드"}
                              << QList<int>{35, 140, 0};
  QTest::newRow("grd_group2") << "grd_group2" << QStringList{"선택", "그 룹 명", "그룹코드"}
                              << QList<int>{35, 120, 0};
}

void MainWindowTest::GridColumns() {
  QFETCH(QString, grid);
  QFETCH(QStringList, headers);
  QFETCH(QList<int>, widths);
  GridWidget* widget = window_->Grid(grid.toUtf8().constData());
  QVERIFY(widget != nullptr);
  QTableView* view = widget->view();
  QCOMPARE(view->model()->columnCount(), headers.size());
  for (int col = 0; col < headers.size(); ++col) {
    QCOMPARE(view->model()->headerData(col, Qt::Horizontal).toString(), headers[col]);
    QCOMPARE(view->isColumnHidden(col), widths[col] == 0);
    if (widths[col] > 0) QCOMPARE(view->columnWidth(col), widths[col]);
  }
  // A hidden column still holds its data.
  kelvane::Grid& core = widget->grid();
  core.SetCell(1, headers.size() - 1, "kept");
  QCOMPARE(view->model()->data(view->model()->index(0, headers.size() - 1)).toString(),
           QStringLiteral("kept"));
}

void MainWindowTest::GridFontsAreTheFixedPitchKoreanFace() {
  GridWidget* widget = window_->Grid("grd_jibun_master");
  const QFont cell = widget->model()->data(widget->IndexOf(1, 1), Qt::FontRole).value<QFont>();
  QCOMPARE(cell.family(), QStringLiteral("NanumGothicCoding"));
  QCOMPARE(cell.pixelSize(), 12);
  QVERIFY(!cell.bold());
  const QFont header = widget->view()->horizontalHeader()->font();
  QCOMPARE(header.family(), QStringLiteral("NanumGothicCoding"));
  QCOMPARE(header.pixelSize(), 12);
  QVERIFY(header.bold());
  QVERIFY(widget->model()->headerData(1, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
  // The face is really there, not a substitute.
  QCOMPARE(QFontInfo(header).family(), QStringLiteral("NanumGothicCoding"));
}

void MainWindowTest::FillIsOneResetWithCheckBoxes() {
  GridWidget* widget = window_->Grid("grd_jibun_master");
  QAbstractItemModel* model = widget->view()->model();
  QSignalSpy resets(model, &QAbstractItemModel::modelReset);
  QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
  QSignalSpy inserts(model, &QAbstractItemModel::rowsInserted);
  kelvane::Grid& grid = widget->grid();
  constexpr int kRows = 100000;
  grid.BeginUpdate();
  grid.SetRowCount(kRows + 1);
  for (int row = 1; row <= kRows; ++row) grid.SetCell(row, 1, "주소 " + std::to_string(row));
  grid.AddCheckBoxes();
  grid.EndUpdate();
  QCOMPARE(resets.count(), 1);
  QCOMPARE(changes.count(), 0);
  QCOMPARE(inserts.count(), 0);
  QCOMPARE(model->rowCount(), kRows);
  QCOMPARE(model->data(model->index(kRows - 1, 1)).toString(), QStringLiteral("주소 100000"));
  QCOMPARE(model->data(model->index(0, 0), Qt::CheckStateRole).value<Qt::CheckState>(),
           Qt::Unchecked);
  QVERIFY(!model->data(model->index(0, 1), Qt::CheckStateRole).isValid());
  QVERIFY(model->flags(model->index(0, 0)) & Qt::ItemIsUserCheckable);
  // An emptied grid: one blank row without a check box.
  grid.BeginUpdate();
  grid.SetRowCount(2);
  grid.SetCell(1, 1, "");
  grid.SetCheck(1, CheckState::None);
  grid.EndUpdate();
  QCOMPARE(model->rowCount(), 1);
  QVERIFY(!model->data(model->index(0, 0), Qt::CheckStateRole).isValid());
  QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsUserCheckable));
}

void MainWindowTest::EditsGoBackToTheGrid() {
  Window& w = *window_;
  GridWidget* groups = w.Grid("grd_group1");
  Fill(groups->grid(), {{"", "아파트", "1"}});
  QAbstractItemModel* model = groups->view()->model();
  QVERIFY(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);
  QVERIFY(!(model->flags(model->index(0, 2)) & Qt::ItemIsEditable));
  QVERIFY(model->setData(model->index(0, 1), QStringLiteral("오피스텔")));
  QCOMPARE(groups->grid().Cell(1, 1), std::string("오피스텔"));
  QVERIFY(!model->setData(model->index(0, 2), QStringLiteral("9")));
  QCOMPARE(groups->grid().Cell(1, 2), std::string("1"));
  // The lot-number zones take no typing at all.
  GridWidget* zones = w.Grid("grd_jibun_master");
  Fill(zones->grid(), {{"", "서울특별시 강남구 역삼동", "A0001"}});
  QVERIFY(
      !(zones->view()->model()->flags(zones->view()->model()->index(0, 1)) & Qt::ItemIsEditable));
  QCOMPARE(zones->view()->editTriggers(), QAbstractItemView::NoEditTriggers);
  // A change made by a handler shows at once.
  groups->grid().SetCell(1, 1, "모텔");
  QCOMPARE(model->data(model->index(0, 1)).toString(), QStringLiteral("모텔"));
}

void MainWindowTest::EditorsTakeOnlyWhatTheTableFieldHolds() {
  GridWidget* groups = window_->Grid("grd_group1");
  Fill(groups->grid(), {{"", "아파트", "1"}});
  QTableView* view = groups->view();
  QAbstractItemModel* model = view->model();
  // A group name is kept in 20 bytes of CP949: ten Hangul syllables.
  const QString ten = QStringLiteral("가나다라마바사아자차");
  QVERIFY(!model->setData(model->index(0, 1), ten + QStringLiteral("카")));
  QVERIFY(!model->setData(model->index(0, 1), QStringLiteral("아파트😀")));
  QCOMPARE(groups->grid().Cell(1, 1), std::string("아파트"));
  QVERIFY(model->setData(model->index(0, 1), ten));

  // Typed: the syllable that would not fit, and one CP949 lacks, are dropped.
  view->setCurrentIndex(model->index(0, 1));
  view->edit(model->index(0, 1));
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  QVERIFY(editor != nullptr);
  editor->clear();
  for (const QString& syllable :
       {QStringLiteral("빌"), QStringLiteral("😀"), QStringLiteral("라")}) {
    TypeKorean(editor, syllable);
  }
  QCOMPARE(editor->text(), QStringLiteral("빌라"));
  QTest::keyClicks(editor, "0123456789abcdefgh");
  QCOMPARE(editor->text(), QStringLiteral("빌라0123456789abcdef"));
  QTest::keyClick(editor, Qt::Key_Return);
  QCOMPARE(groups->grid().Cell(1, 1), std::string("빌라0123456789abcdef"));

  // The columns that no table field limits take any length.
  QCOMPARE(window_->Grid("grd_jibun_master")->grid().Column(1).max_bytes, 0);
}

void MainWindowTest::HangulTypedIntoACellKeepsItsFirstSyllable() {
  GridWidget* groups = window_->Grid("grd_group1");
  Fill(groups->grid(), {{"", "아파트", "1"}});
  QTableView* view = groups->view();
  view->setCurrentIndex(view->model()->index(0, 1));
  // The first syllable arrives at the view, which has no editor open yet.
  TypeKorean(view, QStringLiteral("원"));
  auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(view->currentIndex()));
  QVERIFY(editor != nullptr);
  TypeKorean(editor, QStringLiteral("룸"));
  QCOMPARE(editor->text(), QStringLiteral("원룸"));
  QTest::keyClick(editor, Qt::Key_Return);
  QCOMPARE(groups->grid().Cell(1, 1), std::string("원룸"));
}

void MainWindowTest::SelectionFollowsTheGridBothWays() {
  GridWidget* widget = window_->Grid("grd_jibun_master");
  Fill(widget->grid(), {{"", "가"}, {"", "나"}, {"", "다"}});
  QCOMPARE(widget->grid().CurrentRow(), 1);
  QCOMPARE(widget->view()->currentIndex().row(), 0);
  widget->grid().SetCurrentRow(3);
  QCOMPARE(widget->view()->currentIndex().row(), 2);
  QVERIFY(widget->view()->selectionModel()->isRowSelected(2, {}));
  QSignalSpy clicks(widget, &GridWidget::cellClicked);
  QTest::mouseClick(widget->view()->viewport(), Qt::LeftButton, {},
                    widget->view()->visualRect(widget->IndexOf(2, 1)).center());
  QCOMPARE(widget->grid().CurrentRow(), 2);
  QCOMPARE(clicks.count(), 1);
  QCOMPARE(clicks[0][0].toInt(), 2);
  QCOMPARE(clicks[0][1].toInt(), 1);
  QCOMPARE(widget->view()->selectionModel()->selectedRows().size(), 1);
}

void MainWindowTest::GroupCheckBoxClickReachesTheHandler() {
  Window& w = *window_;
  GridWidget* groups = w.Grid("grd_group1");
  Fill(groups->grid(), {{"", "아파트", "1"}, {"", "모텔/호텔", "2"}, {"", "오피스텔", "3"}});
  QSignalSpy clicks(groups, &GridWidget::checkBoxClicked);
  ClickCheckBox(groups, 1);
  QCOMPARE(clicks.count(), 1);
  QCOMPARE(clicks[0][0].toInt(), 0);
  QCOMPARE(clicks[0][1].toInt(), 1);
  QCOMPARE(clicks[0][2].toBool(), true);
  QVERIFY(groups->grid().IsTicked(1));
  // The form's handler keeps a single choice.
  ClickCheckBox(groups, 3);
  QVERIFY(groups->grid().IsTicked(3));
  QVERIFY(!groups->grid().IsTicked(1));
  QCOMPARE(groups->view()
               ->model()
               ->data(groups->IndexOf(1, 0), Qt::CheckStateRole)
               .value<Qt::CheckState>(),
           Qt::Unchecked);
  ClickCheckBox(groups, 3);
  QCOMPARE(clicks.last()[2].toBool(), false);
  QVERIFY(groups->grid().TickedRows().empty());
  // Space on the check box cell does what a click does.
  groups->view()->setFocus();
  groups->view()->setCurrentIndex(groups->IndexOf(2, 0));
  QTest::keyClick(groups->view(), Qt::Key_Space);
  QCOMPARE(clicks.last()[1].toInt(), 2);
  QVERIFY(groups->grid().IsTicked(2));
  // A click beside the box only selects the row.
  const int before = clicks.count();
  const QRect cell = groups->view()->visualRect(groups->IndexOf(1, 0));
  QTest::mouseClick(groups->view()->viewport(), Qt::LeftButton, {},
                    QPoint(cell.left() + 1, cell.center().y()));
  QCOMPARE(clicks.count(), before);
  QCOMPARE(groups->grid().CurrentRow(), 1);
}

void MainWindowTest::TickAllBoxSitsOverTheHeaderAndTicksEveryRow() {
  Window& w = *window_;
  const char* grids[] = {"grd_jibun_master", "grd_jibun_detail", "grd_road_master",
                         "grd_road_detail"};
  for (const char* name : grids) {
    QCheckBox* box = w.Grid(name)->tickAllBox();
    QVERIFY2(box != nullptr, name);
    QVERIFY(box->text().isEmpty());
    QCOMPARE(box->objectName(), QString::fromUtf8(name).replace("grd_", "chk_"));
  }
  QVERIFY(w.Grid("grd_group1")->tickAllBox() == nullptr);
  QVERIFY(w.Grid("grd_group2")->tickAllBox() == nullptr);

  GridWidget* zones = w.Grid("grd_jibun_master");
  Fill(zones->grid(), {{"", "가"}, {"", "나"}, {"", "다"}});
  QCheckBox* box = zones->tickAllBox();
  QHeaderView* header = zones->view()->horizontalHeader();
  QVERIFY(box->isVisible());
  QVERIFY(box->parentWidget() == header->viewport());
  const QRect section(header->sectionViewportPosition(0), 0, header->sectionSize(0),
                      header->height());
  QVERIFY(section.contains(box->geometry()));
  QTest::mouseClick(box, Qt::LeftButton);
  QVERIFY(w.form.chk_jibun_master.checked);
  QCOMPARE(zones->grid().TickedRows(), (std::vector<int>{1, 2, 3}));
  QTest::mouseClick(box, Qt::LeftButton);
  QVERIFY(!w.form.chk_jibun_master.checked);
  QVERIFY(zones->grid().TickedRows().empty());
  // The form sets the box, the box follows.
  w.form.chk_jibun_master.SetChecked(true);
  QVERIFY(box->isChecked());
  w.form.chk_jibun_master.SetChecked(false);
  QVERIFY(!box->isChecked());
}

void MainWindowTest::InsertAndEnterAddRows() {
  Window& w = *window_;
  GridWidget* groups = w.Grid("grd_group1");
  kelvane::Grid& grid = groups->grid();
  Fill(grid, {{"", "아파트", "1"}, {"", "모텔", "2"}});
  QTableView* view = groups->view();
  view->setFocus();
  // Insert: a blank row before the current one, without a check box.
  grid.SetCurrentRow(2);
  QTest::keyClick(view, Qt::Key_Insert);
  QCOMPARE(grid.DataRowCount(), 3);
  QCOMPARE(grid.Cell(2, 1), std::string());
  QCOMPARE(grid.Check(2), CheckState::None);
  QCOMPARE(grid.Cell(3, 1), std::string("모텔"));
  QCOMPARE(grid.CurrentRow(), 2);
  QCOMPARE(view->model()->rowCount(), 3);
  // Type a name into the new row and press Enter: the text is kept and, the
  // name being the last visible cell of the row, the next row is current.
  QCOMPARE(view->currentIndex().column(), 1);
  QTest::keyClicks(view, "o");
  QWidget* editor = QApplication::focusWidget();
  QVERIFY(editor != nullptr && editor != view);
  QTest::keyClicks(editor, "ffice");
  QTest::keyClick(editor, Qt::Key_Return);
  QCOMPARE(grid.Cell(2, 1), std::string("office"));
  QCOMPARE(grid.CurrentRow(), 3);
  QCOMPARE(grid.DataRowCount(), 3);
  // Enter on the last cell of the last row appends a blank row.
  QTest::keyClick(view, Qt::Key_Return);
  QCOMPARE(grid.DataRowCount(), 4);
  QCOMPARE(grid.CurrentRow(), 4);
  QCOMPARE(view->model()->rowCount(), 4);
  QCOMPARE(grid.Cell(4, 1), std::string());

  // In the road-name details Enter walks the visible cells of a row first.
  GridWidget* details = w.Grid("grd_road_detail");
  w.view.pager()->setCurrentIndex(1);
  Fill(details->grid(), {{"", "", "", "테헤란로", "152", "강남파이낸스센터"}});
  details->view()->setFocus();
  details->view()->setCurrentIndex(details->IndexOf(1, 2));
  QTest::keyClick(details->view(), Qt::Key_Return);
  QCOMPARE(details->view()->currentIndex().column(), 3);
  QTest::keyClick(details->view(), Qt::Key_Return);
  QCOMPARE(details->view()->currentIndex().column(), 4);
  details->view()->setCurrentIndex(details->IndexOf(1, 8));
  QTest::keyClick(details->view(), Qt::Key_Return);
  QCOMPARE(details->grid().DataRowCount(), 2);
  QCOMPARE(details->view()->currentIndex().row(), 1);
}

void MainWindowTest::InsertAndEnterOnlyWhereTheGridHasRowKeys() {
  Window& w = *window_;
  struct Case {
    const char* grid;
    bool row_keys;
  };
  const Case cases[] = {{"grd_jibun_master", false}, {"grd_road_master", false},
                        {"grd_jibun_detail", true},  {"grd_group2", true},
                        {"grd_group1", true},        {"grd_road_detail", true}};
  for (const Case& c : cases) {
    GridWidget* widget = w.Grid(c.grid);
    w.view.pager()->setCurrentIndex(
        widget->window() == &w.view && w.view.pager()->widget(1)->isAncestorOf(widget) ? 1 : 0);
    Fill(widget->grid(), {{"", "가"}, {"", "나"}});
    widget->view()->setFocus();
    QTest::keyClick(widget->view(), Qt::Key_Insert);
    QCOMPARE(widget->grid().DataRowCount(), c.row_keys ? 3 : 2);
  }
}

void MainWindowTest::KeypadEnterAndInsertAreEnterAndInsert() {
  Window& w = *window_;
  // The keypad's keys come with the keypad modifier; the grids take them for
  // Enter and Insert, in the view and inside a cell editor.
  GridWidget* groups = w.Grid("grd_group1");
  kelvane::Grid& grid = groups->grid();
  Fill(grid, {{"", "아파트", "1"}, {"", "모텔", "2"}});
  QTableView* view = groups->view();
  view->setFocus();
  grid.SetCurrentRow(2);
  QTest::keyClick(view, Qt::Key_Insert, Qt::KeypadModifier);
  QCOMPARE(grid.DataRowCount(), 3);
  QCOMPARE(grid.Cell(2, 1), std::string());
  QCOMPARE(grid.Cell(3, 1), std::string("모텔"));
  QCOMPARE(grid.CurrentRow(), 2);
  // Typed into the new row, committed with the keypad's Enter.
  QTest::keyClicks(view, "o");
  QWidget* editor = QApplication::focusWidget();
  QVERIFY(editor != nullptr && editor != view);
  QTest::keyClicks(editor, "ffice");
  QTest::keyClick(editor, Qt::Key_Enter, Qt::KeypadModifier);
  QCOMPARE(grid.Cell(2, 1), std::string("office"));
  QCOMPARE(grid.CurrentRow(), 3);
  // The keypad's Enter on the last cell of the last row appends a row.
  QTest::keyClick(view, Qt::Key_Enter, Qt::KeypadModifier);
  QCOMPARE(grid.DataRowCount(), 4);
  QCOMPARE(grid.CurrentRow(), 4);
  QCOMPARE(view->model()->rowCount(), 4);
  // With Shift or Control it is another key: no row comes.
  QTest::keyClick(view, Qt::Key_Insert, Qt::KeypadModifier | Qt::ShiftModifier);
  QTest::keyClick(view, Qt::Key_Enter, Qt::KeypadModifier | Qt::ControlModifier);
  QCOMPARE(grid.DataRowCount(), 4);

  // The road-name details: the keypad's Enter walks the visible cells.
  GridWidget* details = w.Grid("grd_road_detail");
  w.view.pager()->setCurrentIndex(1);
  Fill(details->grid(), {{"", "", "", "테헤란로", "152", "강남파이낸스센터"}});
  details->view()->setFocus();
  details->view()->setCurrentIndex(details->IndexOf(1, 3));
  QTest::keyClick(details->view(), Qt::Key_Enter, Qt::KeypadModifier);
  QCOMPARE(details->view()->currentIndex().column(), 4);
  details->view()->setCurrentIndex(details->IndexOf(1, 8));
  QTest::keyClick(details->view(), Qt::Key_Enter, Qt::KeypadModifier);
  QCOMPARE(details->grid().DataRowCount(), 2);
  QTest::keyClick(details->view(), Qt::Key_Insert, Qt::KeypadModifier);
  QCOMPARE(details->grid().DataRowCount(), 3);
  w.view.pager()->setCurrentIndex(0);

  // The lot-number details, whose cells are not typed into, have the same keys.
  GridWidget* jibun = w.Grid("grd_jibun_detail");
  Fill(jibun->grid(), {{"", "0", "", "래미안", "100-1", "JUA0001", "0001"}});
  jibun->view()->setFocus();
  jibun->view()->setCurrentIndex(jibun->IndexOf(1, 4));
  QTest::keyClick(jibun->view(), Qt::Key_Enter, Qt::KeypadModifier);
  QCOMPARE(jibun->grid().DataRowCount(), 2);
  QCOMPARE(jibun->grid().CurrentRow(), 2);
  QTest::keyClick(jibun->view(), Qt::Key_Insert, Qt::KeypadModifier);
  QCOMPARE(jibun->grid().DataRowCount(), 3);

  // The zone grids add no rows, whichever Enter or Insert.
  GridWidget* zones = w.Grid("grd_jibun_master");
  Fill(zones->grid(), {{"", "가"}});
  zones->view()->setFocus();
  QTest::keyClick(zones->view(), Qt::Key_Insert, Qt::KeypadModifier);
  QTest::keyClick(zones->view(), Qt::Key_Enter, Qt::KeypadModifier);
  QCOMPARE(zones->grid().DataRowCount(), 1);
}

void MainWindowTest::CheckBoxCellsAreCheckBoxesToScreenReaders() {
  Window& w = *window_;
  GridWidget* groups = w.Grid("grd_group1");
  // An emptied grid: its blank row's first cell is no check box.
  QAccessibleInterface* blank = GridCellAccessible(groups->view(), groups->IndexOf(1, 0));
  QVERIFY(blank != nullptr);
  QCOMPARE(blank->role(), QAccessible::Cell);
  QVERIFY(!blank->state().checkable);

  Fill(groups->grid(), {{"", "아파트", "1"}, {"", "모텔/호텔", "2"}, {"", "오피스텔", "3"}});
  QAccessibleInterface* table = QAccessible::queryAccessibleInterface(groups->view());
  QVERIFY(table != nullptr);
  QVERIFY(table->tableInterface() != nullptr);
  QCOMPARE(table->role(), QAccessible::Table);
  QCOMPARE(table->text(QAccessible::Name), QStringLiteral("지번 주소 그룹"));
  QCOMPARE(table->tableInterface()->rowCount(), 3);
  QCOMPARE(table->tableInterface()->columnCount(), 3);

  // An unticked box is a check box, checkable and not checked, named after
  // its row.
  QAccessibleInterface* first = table->tableInterface()->cellAt(0, 0);
  QVERIFY(first != nullptr);
  QCOMPARE(first->role(), QAccessible::CheckBox);
  QVERIFY(first->state().checkable);
  QVERIFY(!first->state().checked);
  QCOMPARE(first->text(QAccessible::Name), QStringLiteral("아파트"));
  QVERIFY(first->tableCellInterface() != nullptr);
  QCOMPARE(first->tableCellInterface()->rowIndex(), 0);
  QCOMPARE(first->tableCellInterface()->columnIndex(), 0);
  QCOMPARE(first->parent(), table);
  // Numbered as the view numbers cells in its focus events.
  const int logical = table->indexOfChild(first);
  QCOMPARE(logical, 1 * (3 + 1) + 0 + 1);
  QCOMPARE(table->child(logical), first);
  // A text cell is a plain cell.
  QAccessibleInterface* name = table->tableInterface()->cellAt(0, 1);
  QCOMPARE(name->role(), QAccessible::Cell);
  QVERIFY(!name->state().checkable);
  QCOMPARE(name->text(QAccessible::Name), QStringLiteral("아파트"));

  // Its toggle action ticks it as a click on the box does: the handler runs
  // and keeps a single choice.
  QAccessibleActionInterface* action = first->actionInterface();
  QVERIFY(action != nullptr);
  QVERIFY(action->actionNames().contains(QAccessibleActionInterface::toggleAction()));
  QSignalSpy clicks(groups, &GridWidget::checkBoxClicked);
  action->doAction(QAccessibleActionInterface::toggleAction());
  QCOMPARE(clicks.count(), 1);
  QCOMPARE(clicks[0][0].toInt(), 0);
  QCOMPARE(clicks[0][1].toInt(), 1);
  QCOMPARE(clicks[0][2].toBool(), true);
  QVERIFY(groups->grid().IsTicked(1));
  QVERIFY(first->state().checked);
  QAccessibleInterface* third = table->tableInterface()->cellAt(2, 0);
  third->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  QVERIFY(groups->grid().IsTicked(3));
  QVERIFY(!groups->grid().IsTicked(1));
  QVERIFY(!first->state().checked);
  QVERIFY(third->state().checked);
  // Again: unticked, as a second click does.
  third->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  QVERIFY(groups->grid().TickedRows().empty());
  QCOMPARE(clicks.last()[2].toBool(), false);
  QCOMPARE(clicks.count(), 3);

  // The same as clicks: ticking row 2 by a click and by the action leave the
  // same grid behind.
  ClickCheckBox(groups, 2);
  const std::vector<int> by_click = groups->grid().TickedRows();
  ClickCheckBox(groups, 2);
  table->tableInterface()->cellAt(1, 0)->actionInterface()->doAction(
      QAccessibleActionInterface::toggleAction());
  QCOMPARE(groups->grid().TickedRows(), by_click);

  // A text cell's toggle makes its row the current one and ticks nothing.
  const std::vector<int> ticked = groups->grid().TickedRows();
  table->tableInterface()->cellAt(2, 1)->actionInterface()->doAction(
      QAccessibleActionInterface::toggleAction());
  QCOMPARE(groups->grid().CurrentRow(), 3);
  QCOMPARE(groups->grid().TickedRows(), ticked);
  QCOMPARE(table->focusChild(), table->tableInterface()->cellAt(2, 1));

  // The zone grids' boxes likewise; the tick-all box follows the form.
  GridWidget* zones = w.Grid("grd_jibun_master");
  Fill(zones->grid(), {{"", "서울특별시 강남구 역삼동", "A0001"}});
  QAccessibleInterface* zone = GridCellAccessible(zones->view(), zones->IndexOf(1, 0));
  QCOMPARE(zone->role(), QAccessible::CheckBox);
  QCOMPARE(zone->text(QAccessible::Name), QStringLiteral("서울특별시 강남구 역삼동"));
  zone->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  QVERIFY(zones->grid().IsTicked(1));
  // A reset renumbers nothing wrongly: after a fill of another size the cell
  // asked for is the cell of that row.
  Fill(zones->grid(), {{"", "가"}, {"", "나"}});
  QAccessibleInterface* second = GridCellAccessible(zones->view(), zones->IndexOf(2, 1));
  QCOMPARE(second->text(QAccessible::Name), QStringLiteral("나"));
}

void MainWindowTest::AccessibleToggleIsDroppedWhileInputIs() {
  Window& w = *window_;
  GridWidget* groups = w.Grid("grd_group1");
  Fill(groups->grid(), {{"", "아파트", "1"}});
  QAccessibleInterface* box = GridCellAccessible(groups->view(), groups->IndexOf(1, 0));
  InputBlocker blocker;
  blocker.Acquire();
  box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  QVERIFY(!groups->grid().IsTicked(1));
  QCOMPARE(blocker.Dropped(), 1);
  blocker.Release();
  box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  QVERIFY(groups->grid().IsTicked(1));
}

void MainWindowTest::SearchBarMovesToTheFirstMatch() {
  Window& w = *window_;
  GridWidget* zones = w.Grid("grd_jibun_master");
  QVERIFY(zones->searchBar() != nullptr);
  QVERIFY(w.Grid("grd_jibun_detail")->searchBar() != nullptr);
  for (const char* name : {"grd_road_master", "grd_road_detail", "grd_group1", "grd_group2"}) {
    QVERIFY2(w.Grid(name)->searchBar() == nullptr, name);
  }
  Fill(zones->grid(), {{"", "서울특별시 강남구 역삼동", "A0001", "", "", "", "해운대"},
                       {"", "부산광역시 해운대구 우동", "A0002"},
                       {"", "부산광역시 해운대구 중동", "A0003"}});
  TypeKorean(zones->searchBar(), QStringLiteral("해운대"));
  // Row 1 holds the text only in a hidden column, so row 2 is the first match.
  QCOMPARE(zones->grid().CurrentRow(), 2);
  QCOMPARE(zones->view()->currentIndex().row(), 1);
  zones->searchBar()->clear();
  TypeKorean(zones->searchBar(), QStringLiteral("중동"));
  QCOMPARE(zones->grid().CurrentRow(), 3);
  // No match leaves the selection where it was.
  TypeKorean(zones->searchBar(), QStringLiteral("없는말"));
  QCOMPARE(zones->grid().CurrentRow(), 3);
  QVERIFY(!zones->SearchFor(QStringLiteral("없는 주소")));
}

void MainWindowTest::DetailClickAssignsTheTickedGroup() {
  Window& w = *window_;
  GridWidget* groups = w.Grid("grd_group1");
  GridWidget* details = w.Grid("grd_jibun_detail");
  Fill(groups->grid(), {{"", "아파트", "1"}, {"", "모텔", "2"}});
  Fill(details->grid(), {{"", "0", "", "래미안", "100-1", "JUA0001", "0001"}});
  ClickCheckBox(groups, 1);
  const QPoint name_cell = details->view()->visualRect(details->IndexOf(1, 2)).center();
  QTest::mouseClick(details->view()->viewport(), Qt::LeftButton, {}, name_cell);
  QCOMPARE(details->grid().Cell(1, 1), std::string("1"));
  QCOMPARE(details->grid().Cell(1, 2), std::string("아파트"));
  QCOMPARE(details->view()->model()->data(details->IndexOf(1, 2)).toString(),
           QStringLiteral("아파트"));
  // The next click takes it away; a click on another column does nothing.
  QTest::mouseClick(details->view()->viewport(), Qt::LeftButton, {}, name_cell);
  QCOMPARE(details->grid().Cell(1, 1), std::string("0"));
  QTest::mouseClick(details->view()->viewport(), Qt::LeftButton, {},
                    details->view()->visualRect(details->IndexOf(1, 3)).center());
  QCOMPARE(details->grid().Cell(1, 1), std::string("0"));
}

void MainWindowTest::LoadingPanelShowsAndHides() {
  Window& w = *window_;
  LoadingPanel* panel = w.view.loadingPanel();
  QCOMPARE(panel->objectName(), QStringLiteral("pnl_loading"));
  QVERIFY(!panel->isVisible());
  QCOMPARE(panel->size(), QSize(300, 150));
  w.form.ShowLoadingPanel();
  QVERIFY(w.form.pnl_loading_visible);
  QVERIFY(panel->isVisible());
  QVERIFY(panel->animator()->Running());
  const QPoint centre = panel->geometry().center();
  QVERIFY(std::abs(centre.x() - w.view.centralWidget()->width() / 2) <= 1);
  QVERIFY(std::abs(centre.y() - w.view.centralWidget()->height() / 2) <= 1);
  // Over the grids, not under them.
  QCOMPARE(w.view.centralWidget()->childAt(centre)->window(), &w.view);
  QVERIFY(panel->isAncestorOf(w.view.centralWidget()->childAt(centre)) ||
          w.view.centralWidget()->childAt(centre) == panel);
  auto* caption = panel->findChild<QLabel*>("pnl_loading_caption");
  QCOMPARE(caption->textFormat(), Qt::RichText);
  QCOMPARE(caption->text(), QStringLiteral("&nbsp; &nbsp; 작업선택"));
  QCOMPARE(panel->findChild<QLabel*>("Label7")->text(), QStringLiteral("주식회사 Toran"));
  QCOMPARE(panel->findChild<QLabel*>("Label10")->text(),
           QStringLiteral("데이터 처리 중입니다.\n\n잠시만 기다려 주세요."));
  QVERIFY(panel->findChild<QLabel*>("Label10")->font().bold() ||
          panel->findChild<QLabel*>("Label10")->styleSheet().contains("bold"));
  const int frame = panel->animator()->Frame();
  QTRY_VERIFY(panel->animator()->Frame() > frame + 2);
  w.form.HideLoadingPanel();
  QVERIFY(!w.form.pnl_loading_visible);
  QVERIFY(!panel->isVisible());
  QVERIFY(!panel->animator()->Running());
}

void MainWindowTest::LoadingBytesFromAnotherThread() {
  Window& w = *window_;
  w.form.ShowLoadingPanel();
  std::thread sender([&] { w.ui.SetLoadingBytes(1234 * 1024); });
  sender.join();
  QTRY_COMPARE(w.view.loadingPanel()->bytesLabel()->text(), QStringLiteral("1,234 KB 받음"));
  QCOMPARE(LoadingPanel::BytesText(0), QStringLiteral("0 KB 받음"));
  QCOMPARE(LoadingPanel::BytesText(1), QStringLiteral("1 KB 받음"));
  QCOMPARE(LoadingPanel::BytesText(-5), QStringLiteral("0 KB 받음"));
  QCOMPARE(LoadingPanel::BytesText(5'000'000'000LL), QStringLiteral("4,882,813 KB 받음"));
  // A new show starts with an empty count.
  w.form.HideLoadingPanel();
  w.form.ShowLoadingPanel();
  QVERIFY(w.view.loadingPanel()->bytesLabel()->text().isEmpty());
  w.form.HideLoadingPanel();
}

void MainWindowTest::RunBlockingTurnsTheLoopAndDropsInput() {
  Window& w = *window_;
  QPushButton* button = w.view.button("btn_receive_jibun");
  QSignalSpy clicked(button, &QPushButton::clicked);
  // The same posted click outside an exchange does reach the button.
  PostClick(button);
  QTRY_COMPARE(clicked.count(), 1);

  w.form.ShowLoadingPanel();
  const int frame = w.view.loadingPanel()->animator()->Frame();
  // The work lasts until the loop has ticked, turned the wheel and dropped
  // the four input events.
  int ticks = 0;
  std::atomic<bool> turned{false};
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    ++ticks;
    turned = ticks >= 5 && w.view.loadingPanel()->animator()->Frame() > frame &&
             w.ui.Blocker().Dropped() >= 4;
  });
  ticker.start(5);
  std::atomic<bool> worker_thread_differs{false};
  const auto gui_thread = std::this_thread::get_id();
  w.ui.RunBlocking([&] {
    worker_thread_differs = std::this_thread::get_id() != gui_thread;
    PostClick(button);
    // Space on a focused button presses it too.
    QCoreApplication::postEvent(button, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, {}, " "));
    QCoreApplication::postEvent(button, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, {}, " "));
    WaitForTheLoop(turned);
  });
  ticker.stop();
  w.form.HideLoadingPanel();
  QVERIFY(worker_thread_differs);
  QVERIFY(ticks >= 5);
  QVERIFY(w.view.loadingPanel()->animator()->Frame() > frame);
  QVERIFY(!w.ui.Blocking());
  QVERIFY(w.ui.Blocker().Dropped() >= 4);
  // Dropped, not queued: nothing arrives after the exchange either.
  QTest::qWait(50);
  QCOMPARE(clicked.count(), 1);
  // And input works again afterwards.
  QTest::mouseClick(button, Qt::LeftButton);
  QCOMPARE(clicked.count(), 2);
}

void MainWindowTest::RunBlockingKeepsTheWindowOpen() {
  Window& w = *window_;
  // The person closes the window (its close button) during an exchange,
  // which lasts until the close has been delivered.
  std::atomic<bool> delivered{false};
  QTimer::singleShot(0, &w.view, [&] {
    QCloseEvent close;
    QSpontaneKeyEvent::setSpontaneous(&close);
    QApplication::instance()->notify(&w.view, &close);
    delivered = true;
  });
  w.ui.RunBlocking([&] { WaitForTheLoop(delivered); });
  QVERIFY(delivered);
  QVERIFY(w.view.isVisible());
  QVERIFY(!w.form.Closed());
  // Outside an exchange the same close goes through.
  QCloseEvent close;
  QSpontaneKeyEvent::setSpontaneous(&close);
  QApplication::instance()->notify(&w.view, &close);
  QVERIFY(w.form.Closed());
}

void MainWindowTest::RunBlockingShowsTheBusyPointer() {
  Window& w = *window_;
  QVERIFY(QGuiApplication::overrideCursor() == nullptr);
  // The pointer as the loop shows it during the work, which lasts until
  // it has been looked at.
  Qt::CursorShape during = Qt::ArrowCursor;
  std::atomic<bool> looked{false};
  QTimer::singleShot(0, &w.view, [&] {
    const QCursor* pointer = QGuiApplication::overrideCursor();
    if (pointer != nullptr) during = pointer->shape();
    looked = true;
  });
  w.ui.RunBlocking([&] { WaitForTheLoop(looked); });
  QVERIFY(looked);
  QCOMPARE(during, Qt::BusyCursor);
  // Gone afterwards, also when the work failed.
  QVERIFY(QGuiApplication::overrideCursor() == nullptr);
  try {
    w.ui.RunBlocking([] { throw std::runtime_error("connection refused"); });
  } catch (const std::runtime_error&) {
  }
  QVERIFY(QGuiApplication::overrideCursor() == nullptr);
}

void MainWindowTest::RunBlockingCarriesExceptionsBack() {
  Window& w = *window_;
  bool caught = false;
  try {
    w.ui.RunBlocking([] { throw std::runtime_error("connection refused"); });
  } catch (const std::runtime_error& error) {
    caught = std::string(error.what()) == "connection refused";
  }
  QVERIFY(caught);
  QVERIFY(!w.ui.Blocking());
  // Work that ends at once still returns.
  int runs = 0;
  w.ui.RunBlocking([&] { ++runs; });
  QCOMPARE(runs, 1);
}

void MainWindowTest::RunBlockingInsideTheWorkRunsInPlace() {
  Window& w = *window_;
  const auto gui_thread = std::this_thread::get_id();
  std::thread::id outer;
  std::thread::id inner;
  bool blocking_inside = false;
  w.ui.RunBlocking([&] {
    outer = std::this_thread::get_id();
    // A transfer inside an exchange's own work.
    w.ui.RunBlocking([&] {
      inner = std::this_thread::get_id();
      blocking_inside = w.ui.Blocking();
    });
  });
  QVERIFY(outer != gui_thread);
  QVERIFY(inner == outer);
  QVERIFY(blocking_inside);
  QVERIFY(!w.ui.Blocking());
  // An exception of the inner work reaches the GUI thread all the same.
  bool caught = false;
  try {
    w.ui.RunBlocking([&] { w.ui.RunBlocking([] { throw std::runtime_error("inner"); }); });
  } catch (const std::runtime_error& error) {
    caught = std::string(error.what()) == "inner";
  }
  QVERIFY(caught);
  QVERIFY(!w.ui.Blocking());
}

void MainWindowTest::TimerAndProgressBarMirrorTheForm() {
  Window& w = *window_;
  QTimer* timer = w.view.timer1();
  // Whether the window's first activation has started the sign-in timer
  // depends on the window system; the mirror is what counts.
  w.form.Timer1.SetEnabled(false);
  QVERIFY(!timer->isActive());
  QVERIFY(timer->isSingleShot());
  w.form.Timer1.SetEnabled(true);
  QVERIFY(timer->isActive());
  QCOMPARE(timer->interval(), 1000);
  w.form.Timer1.SetEnabled(false);
  QVERIFY(!timer->isActive());

  QProgressBar* bar = w.view.progressBar();
  QCOMPARE(bar->objectName(), QStringLiteral("progressbar1"));
  QVERIFY(!bar->isVisible());
  w.form.progressbar1.Set(true, 2000, 500);
  QVERIFY(bar->isVisible());
  QCOMPARE(bar->height(), 14);
  QCOMPARE(bar->maximum(), 2000);
  QCOMPARE(bar->value(), 500);
  QCOMPARE(bar->geometry().bottom(), w.view.centralWidget()->height() - 1);
  // Files over 2 GB are shown in proportion.
  w.form.progressbar1.Set(true, 6'000'000'000LL, 3'000'000'000LL);
  QVERIFY(bar->maximum() > 0);
  QVERIFY(std::abs(bar->value() * 2 - bar->maximum()) <= 2);
  w.form.progressbar1.Set(false, 100, 0);
  QVERIFY(!bar->isVisible());
}

void MainWindowTest::ClosingTheFormClosesTheWindow() {
  Window& w = *window_;
  QVERIFY(w.view.isVisible());
  w.form.Close();
  QVERIFY(!w.view.isVisible());
  QVERIFY(w.form.Closed());
  // And the window's own close marks the form closed.
  auto other = std::make_unique<Window>();
  other->view.close();
  QVERIFY(other->form.Closed());
}

void MainWindowTest::NamesForPeopleAndTests() {
  Window& w = *window_;
  const char* names[] = {"pager",
                         "page1",
                         "page2",
                         "progressbar1",
                         "pnl_loading",
                         "wait_animator",
                         "Timer1",
                         "Label7",
                         "Label10",
                         "grd_jibun_master",
                         "grd_jibun_detail",
                         "grd_road_master",
                         "grd_road_detail",
                         "grd_group1",
                         "grd_group2",
                         "chk_jibun_master",
                         "chk_jibun_detail",
                         "chk_road_master",
                         "chk_road_detail",
                         "btn_receive_jibun",
                         "btn_receive_road",
                         "btn_send_jibun",
                         "btn_send_road",
                         "btn_jibun_master_save",
                         "btn_excel_jibun",
                         "btn_jibun_master_del",
                         "btn_group1_save",
                         "btn_group1_del",
                         "btn_auto_addr",
                         "btn_jibun_detail_save",
                         "btn_jibun_detail_del",
                         "btn_road_master_save",
                         "btn_road_master_del",
                         "btn_group2_save",
                         "btn_group2_del",
                         "btn_road_detail_save",
                         "btn_road_detail_del"};
  for (const char* name : names) {
    QVERIFY2(w.view.findChild<QObject*>(QString::fromUtf8(name)) != nullptr, name);
  }
  auto korean = [](const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3; });
  };
  for (QTableView* view : w.view.findChildren<QTableView*>()) {
    QVERIFY2(korean(view->accessibleName()), qPrintable(view->objectName()));
  }
  for (GridWidget* grid : w.view.findChildren<GridWidget*>()) {
    QVERIFY2(korean(grid->accessibleName()), qPrintable(grid->objectName()));
  }
  for (QCheckBox* box : w.view.findChildren<QCheckBox*>()) {
    QVERIFY2(korean(box->accessibleName()), qPrintable(box->objectName()));
  }
  for (QLineEdit* box : w.view.findChildren<QLineEdit*>()) {
    QVERIFY2(korean(box->accessibleName()), qPrintable(box->objectName()));
  }
  for (QPushButton* button : w.view.findChildren<QPushButton*>()) {
    QVERIFY2(korean(button->accessibleName()), qPrintable(button->objectName()));
  }
  QCOMPARE(w.Grid("grd_group2")->accessibleName(), QStringLiteral("도로명 주소 그룹"));
}

void MainWindowTest::ModalDialogsThroughTheRegistry() {
  Window& w = *window_;
  QPointer<QDialog> last_view;
  RegisterModalView(typeid(ProbeForm), [&](Form&, QWidget* parent) {
    auto dialog = std::make_unique<QDialog>(parent);
    last_view = dialog.get();
    return dialog;
  });
  ProbeForm probe;
  {
    // The person works in the dialog, which then closes its form.
    ModalWatch person([&](QWidget*) { probe.Close(); });
    w.ui.ShowModal(probe);
    QVERIFY(person.Acted());
  }
  QVERIFY(probe.Closed());
  QVERIFY(last_view.isNull());  // destroyed once closed

  // The person closes the dialog's window instead: the form is closed too.
  {
    ModalWatch person([](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); });
    w.ui.ShowModal(probe);  // shown again although closed before
    QVERIFY(person.Acted());
  }
  QVERIFY(probe.Closed());

  // A form that closes itself while its view is being made does not hang.
  RegisterModalView(typeid(ProbeForm), [&](Form& form, QWidget* parent) {
    auto dialog = std::make_unique<QDialog>(parent);
    form.Close();
    return dialog;
  });
  w.ui.ShowModal(probe);
  QVERIFY(probe.Closed());

  // Closing from the dialog's show, before its loop runs, does not hang either.
  class ClosingOnShow : public QDialog {
   public:
    ClosingOnShow(Form& form, QWidget* parent) : QDialog(parent), form_(form) {}

   protected:
    void showEvent(QShowEvent* event) override {
      QDialog::showEvent(event);
      form_.Close();
    }

   private:
    Form& form_;
  };
  RegisterModalView(typeid(ProbeForm), [&](Form& form, QWidget* parent) {
    return std::make_unique<ClosingOnShow>(form, parent);
  });
  QElapsedTimer clock;
  clock.start();
  w.ui.ShowModal(probe);
  QVERIFY(probe.Closed());
  QVERIFY(clock.elapsed() < 5000);

  // A form without a view closes at once, as if cancelled.
  UnregisteredForm unknown;
  QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No view is registered"));
  w.ui.ShowModal(unknown);
  QVERIFY(unknown.Closed());
}

void MainWindowTest::MessageBoxesHaveKoreanButtons() {
  Window& w = *window_;
  QtUi ui;  // the real boxes, not the scripted ones
  ui.SetMainView(&w.view);
  struct Case {
    MsgKind kind;
    bool press_cancel;
    QStringList buttons;
    QMessageBox::Icon icon;
    MsgButton expected;
  };
  const Case cases[] = {
      {MsgKind::Information, false, {"확인"}, QMessageBox::Information, MsgButton::Ok},
      {MsgKind::Warning, false, {"확인"}, QMessageBox::Warning, MsgButton::Ok},
      {MsgKind::Error, false, {"확인"}, QMessageBox::Critical, MsgButton::Ok},
      {MsgKind::Question, false, {"확인", "취소"}, QMessageBox::Question, MsgButton::Ok},
      {MsgKind::Question, true, {"확인", "취소"}, QMessageBox::Question, MsgButton::Cancel},
  };
  for (const Case& c : cases) {
    QStringList seen;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    ModalWatch person([&](QWidget* window) {
      auto* box = qobject_cast<QMessageBox*>(window);
      if (box == nullptr) return;
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      QAbstractButton* press = nullptr;
      for (QAbstractButton* button : box->buttons()) {
        seen << button->text();
        if (button->text() == (c.press_cancel ? "취소" : "확인")) press = button;
      }
      if (press != nullptr) press->click();
    });
    const MsgButton answer = ui.MessageBox("확인", c.kind, "삭제하시겠습니까?");
    QVERIFY(person.Acted());
    seen.sort();
    QStringList expected = c.buttons;
    expected.sort();
    QCOMPARE(seen, expected);
    QCOMPARE(title, QStringLiteral("확인"));
    QCOMPARE(text, QStringLiteral("삭제하시겠습니까?"));
    QCOMPARE(icon, c.icon);
    QCOMPARE(answer, c.expected);
  }
  // Escape on a question counts as Cancel.
  ModalWatch escape([](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
  QCOMPARE(ui.MessageBox("", MsgKind::Question, "?"), MsgButton::Cancel);
  QVERIFY(escape.Acted());
  ui.SetMainView(nullptr);
}

// The 정보 button at the top right: one click shows the program's box, which
// names the toolkit the window runs with.
void MainWindowTest::InfoButtonNamesTheProgramAndTheToolkit() {
  Window& w = *window_;
  QPushButton* info = w.view.button("btn_info");
  QVERIFY(info != nullptr);
  QVERIFY(info->isVisible());
  QCOMPARE(info->text(), QStringLiteral("정보"));
  QTest::mouseClick(info, Qt::LeftButton);
  QCOMPARE(w.ui.shown.size(), std::size_t{1});
  const QString text = QString::fromStdString(w.ui.shown[0]);
  QVERIFY2(text.startsWith(QStringLiteral("기초DB 생성 " KELVANE_VERSION "\n")), qPrintable(text));
  QVERIFY2(text.contains(QStringLiteral("  Qt ") + QString::fromLatin1(qVersion()) + "\n"),
           qPrintable(text));
}

}  // namespace kelvane::test

QTEST_MAIN(kelvane::test::MainWindowTest)
#include "main_window_test.moc"
