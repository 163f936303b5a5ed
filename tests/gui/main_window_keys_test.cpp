// The main window from the keyboard and against slips (offscreen): where the
// focus starts, the questions that delete or replace data and the one about
// unsaved group assignments, Delete and Space in the grids, Escape during an
// exchange, and the grids' search boxes.
#include <QtTest/qtestspontaneevent.h>

#include <QAbstractButton>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QWindow>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "app/mainf.h"
#include "app/view/qt_ui.h"
#include "app/view/tmainf_view.h"
#include "common/view/grid_widget.h"
#include "store/store.h"
#include "support/modal_watch.h"
#include "support/temp_dir.h"
#include "support/thread_warnings.h"

namespace kelvane::test {

namespace {

// The real port; boxes that only inform are recorded and not shown, so that
// no test waits for a person. Questions are the real ones.
class InformingQtUi : public QtUi {
 public:
  MsgButton MessageBox(const std::string& caption, MsgKind kind, const std::string& text) override {
    if (kind == MsgKind::Question) return QtUi::MessageBox(caption, kind, text);
    shown.push_back(text);
    return MsgButton::Ok;
  }
  std::vector<std::string> shown;
};

struct Window {
  Window() : dm(temp.path() / "ROAD"), form(dm, ui, MakeSettings()), view(form) {
    ui.SetMainView(&view);
    view.show();
    view.activateWindow();
    if (!QTest::qWaitForWindowExposed(&view)) qWarning("the main window was not exposed");
  }
  ~Window() { ui.SetMainView(nullptr); }
  Settings MakeSettings() {
    Settings settings;
    settings.root = temp.path();
    return settings;
  }
  GridWidget* Grid(const char* name) { return view.gridWidget(QString::fromUtf8(name)); }
  void Exec(const std::string& sql, const std::vector<std::string>& params = {}) {
    Query query(dm);
    if (!form.ExecQuery(query, sql, "test:", params)) qWarning("failed: %s", sql.c_str());
  }
  // Zone A0001 with two details (one in group 아파트) and zone A0002; the
  // lists loaded and zone A0001 shown, as after the operator's click.
  void Stock() {
    Exec("INSERT INTO \"GROUP\" (PART, CODE, NAME) VALUES ('JUSO', '1', '아파트')");
    Exec("INSERT INTO JIBUN (PART, CODE, BIGO, DONG) VALUES ('JUSO', 'A0001', '역삼동', '역삼동')");
    Exec("INSERT INTO JIBUN (PART, CODE, BIGO, DONG) VALUES ('JUSO', 'A0002', '삼성동', '삼성동')");
    Exec(
        "INSERT INTO JIBUN (PART, CODE, BIGO, RI, EXT1) VALUES ('JUA0001', '0001', '개나리', '1', "
        "'')");
    Exec(
        "INSERT INTO JIBUN (PART, CODE, BIGO, RI, EXT1) VALUES ('JUA0001', '0002', '래미안', '2', "
        "'1')");
    Exec(
        "INSERT INTO JIBUN (PART, CODE, BIGO, RI, EXT1) VALUES ('JUA0002', '0001', '삼성', '3', "
        "'')");
    form.LoadGroup1();
    form.LoadJibunMaster();
    form.grd_jibun_masterClickCell(ZoneRow("A0001"), jibun_master_col::kAddress);
  }
  int ZoneRow(const std::string& code) {
    for (int row = 1; row < form.grd_jibun_master.DataRowsEnd(); ++row) {
      if (form.grd_jibun_master.Cell(row, jibun_master_col::kCode) == code) return row;
    }
    return -1;
  }
  std::string StoredGroup(const std::string& code) {
    Query query(dm);
    if (!form.OpenQuery(query, "SELECT EXT1 FROM JIBUN WHERE PART = 'JUA0001' AND CODE = ?",
                        "t:", {code})) {
      return "?";
    }
    return query.Field(0);
  }

  TempDir temp;
  TDMF dm;
  InformingQtUi ui;
  Tmainf form;
  TmainfView view;
};

// A question box as it was shown, and the button pressed on it.
struct SeenBox {
  QString text;
  QString default_button;
  QString escape_button;
  QStringList buttons;
};

// Records the first question box and then presses `press` on it (a button's
// text), or types `key` when `press` is empty.
ModalWatch::Action Answer(SeenBox& seen, const QString& press, int key = 0) {
  return [&seen, press, key](QWidget* window) {
    auto* box = qobject_cast<QMessageBox*>(window);
    if (box == nullptr) return;
    seen.text = box->text();
    seen.default_button = box->defaultButton() ? box->defaultButton()->text() : QString();
    seen.escape_button = box->escapeButton() ? box->escapeButton()->text() : QString();
    for (QAbstractButton* button : box->buttons()) seen.buttons << button->text();
    if (press.isEmpty()) {
      // To the button that has the focus, as a person's key goes.
      QWidget* focused = box->focusWidget() != nullptr ? box->focusWidget() : box;
      QTest::keyClick(focused, static_cast<Qt::Key>(key));
      return;
    }
    for (QAbstractButton* button : box->buttons()) {
      if (button->text() == press) button->click();
    }
  };
}

}  // namespace

class MainWindowKeysTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { WatchThreadWarnings(); }
  void cleanup() {
    const QString warning = TakeThreadWarning();
    QVERIFY2(warning.isEmpty(), qPrintable(warning));
  }

  // The window's first focus is the zone list, not the fetch button that
  // replaces the PC's data.
  void FirstFocusIsTheZoneGrid() {
    Window w;
    QTRY_COMPARE(QApplication::focusWidget(), w.Grid("grd_jibun_master")->view());
  }

  // A question that deletes or replaces data keeps it on Enter, Space and
  // Escape: only a deliberate 확인 goes on.
  void DestructiveQuestionKeepsTheDataOnKeys_data() {
    QTest::addColumn<QString>("press");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("Enter") << QString() << int(Qt::Key_Return) << false;
    QTest::newRow("Escape") << QString() << int(Qt::Key_Escape) << false;
    QTest::newRow("Space") << QString() << int(Qt::Key_Space) << false;
    QTest::newRow("확인") << QStringLiteral("확인") << 0 << true;
  }
  void DestructiveQuestionKeepsTheDataOnKeys() {
    QFETCH(QString, press);
    QFETCH(int, key);
    QFETCH(bool, confirmed);
    Window w;
    SeenBox seen;
    ModalWatch person(Answer(seen, press, key));
    const MsgButton answer = w.ui.AskDestructive("삭제확인", "구역 1건을 삭제합니다.");
    QVERIFY(person.Acted());
    QCOMPARE(seen.default_button, QStringLiteral("취소"));
    QCOMPARE(seen.escape_button, QStringLiteral("취소"));
    QCOMPARE(answer == MsgButton::Ok, confirmed);
  }

  void SaveQuestionOffersThreeAnswers_data() {
    QTest::addColumn<QString>("press");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("choice");
    QTest::newRow("저장") << QStringLiteral("저장") << 0 << int(SaveChoice::Save);
    QTest::newRow("저장 안 함") << QStringLiteral("저장 안 함") << 0 << int(SaveChoice::Discard);
    QTest::newRow("취소") << QStringLiteral("취소") << 0 << int(SaveChoice::Cancel);
    QTest::newRow("Escape") << QString() << int(Qt::Key_Escape) << int(SaveChoice::Cancel);
    QTest::newRow("Enter") << QString() << int(Qt::Key_Return) << int(SaveChoice::Save);
  }
  void SaveQuestionOffersThreeAnswers() {
    QFETCH(QString, press);
    QFETCH(int, key);
    QFETCH(int, choice);
    Window w;
    SeenBox seen;
    ModalWatch person(Answer(seen, press, key));
    const SaveChoice answer = w.ui.AskSaveDiscardCancel("기초DB 생성", "?");
    QVERIFY(person.Acted());
    seen.buttons.sort();
    QStringList expected{"저장", "저장 안 함", "취소"};
    expected.sort();
    QCOMPARE(seen.buttons, expected);
    QCOMPARE(int(answer), choice);
  }

  // The window's close box with an unsaved group assignment asks; the answer
  // decides whether the window closes and what the table holds.
  void ClosingAsksAboutUnsavedGroups_data() {
    QTest::addColumn<QString>("press");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("저장") << QStringLiteral("저장") << true << QStringLiteral("1");
    QTest::newRow("저장 안 함") << QStringLiteral("저장 안 함") << true << QString();
    QTest::newRow("취소") << QStringLiteral("취소") << false << QString();
  }
  void ClosingAsksAboutUnsavedGroups() {
    QFETCH(QString, press);
    QFETCH(bool, closed);
    QFETCH(QString, stored);
    Window w;
    w.Stock();
    w.form.grd_group1.SetCheck(1, CheckState::Ticked);
    w.form.grd_jibun_detailClickCell(1, jibun_detail_col::kGroupName);  // 개나리 gets 아파트
    SeenBox seen;
    ModalWatch person(Answer(seen, press));
    QCloseEvent close;
    QSpontaneKeyEvent::setSpontaneous(&close);
    QApplication::sendEvent(&w.view, &close);
    QVERIFY(person.Acted());
    QCOMPARE(seen.text,
             QStringLiteral("저장하지 않은 그룹 지정 1건이 있습니다. 저장하시겠습니까?"));
    QCOMPARE(close.isAccepted(), closed);
    QCOMPARE(w.form.Closed(), closed);
    QCOMPARE(QString::fromStdString(w.StoredGroup("0001")), stored);
  }

  // Delete in a grid runs its panel's 삭제, question first.
  void DeleteKeyDeletesAsTheButtonDoes_data() {
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QString>("question");
    QTest::newRow("zones") << QStringLiteral("grd_jibun_master")
                           << QStringLiteral(
                                  "구역 1건과 그 상세주소 2건을 삭제합니다.\n삭제하시겠습니까?");
    QTest::newRow("details") << QStringLiteral("grd_jibun_detail")
                             << QStringLiteral("상세주소 1건을 삭제합니다.\n삭제하시겠습니까?");
    QTest::newRow("groups")
        << QStringLiteral("grd_group1")
        << QStringLiteral(
               "그룹 '아파트'을(를) 삭제합니다. 이 그룹으로 지정된 상세주소 1건은 그룹이 "
               "해제됩니다.\n삭제하시겠습니까?");
  }
  void DeleteKeyDeletesAsTheButtonDoes() {
    QFETCH(QString, grid);
    QFETCH(QString, question);
    Window w;
    w.Stock();
    w.form.grd_jibun_master.SetCurrentRow(w.ZoneRow("A0001"));
    QTableView* view = w.view.gridWidget(grid)->view();
    view->setFocus();
    SeenBox seen;
    ModalWatch person(Answer(seen, QStringLiteral("확인")));
    QTest::keyClick(view, Qt::Key_Delete);
    QVERIFY(person.Acted());
    QCOMPARE(seen.text, question);
    QCOMPARE(seen.default_button, QStringLiteral("취소"));
  }

  // Space on a detail row assigns the ticked group, and again takes it
  // away; on the check box it still ticks the row.
  void SpaceAssignsTheTickedGroup() {
    Window w;
    w.Stock();
    w.form.grd_group1.SetCheck(1, CheckState::Ticked);
    GridWidget* details = w.Grid("grd_jibun_detail");
    QTableView* view = details->view();
    view->setFocus();
    view->setCurrentIndex(details->IndexOf(1, jibun_detail_col::kDetailAddress));
    QTest::keyClick(view, Qt::Key_Space);
    QCOMPARE(w.form.grd_jibun_detail.Cell(1, jibun_detail_col::kGroupCode), std::string("1"));
    QCOMPARE(w.form.grd_jibun_detail.Cell(1, jibun_detail_col::kGroupName), std::string("아파트"));
    QTest::keyClick(view, Qt::Key_Space);
    QCOMPARE(w.form.grd_jibun_detail.Cell(1, jibun_detail_col::kGroupCode), std::string("0"));
    view->setCurrentIndex(details->IndexOf(1, 0));
    QTest::keyClick(view, Qt::Key_Space);
    QVERIFY(w.form.grd_jibun_detail.IsTicked(1));
    QCOMPARE(w.form.grd_jibun_detail.Cell(1, jibun_detail_col::kGroupCode), std::string("0"));
  }

  // Escape while an exchange runs asks, as the close box does, whether to
  // stop it; the answer decides.
  void EscapeDuringAnExchangeAsksToStopIt_data() {
    QTest::addColumn<QString>("press");
    QTest::addColumn<bool>("stopped");
    QTest::newRow("작업 취소") << QStringLiteral("작업 취소") << true;
    QTest::newRow("계속 진행") << QStringLiteral("계속 진행") << false;
  }
  void EscapeDuringAnExchangeAsksToStopIt() {
    QFETCH(QString, press);
    QFETCH(bool, stopped);
    Window w;
    Tmainf::ExchangeScope exchange(w.form);
    QVERIFY(exchange.acquired());
    w.form.ShowLoadingPanel();
    SeenBox seen;
    std::atomic<bool> answered{false};
    ModalWatch person([&](QWidget* window) {
      Answer(seen, press)(window);
      answered = true;
    });
    QTimer::singleShot(0, &w.view, [&] { QTest::keyClick(w.view.windowHandle(), Qt::Key_Escape); });
    w.ui.RunBlocking([&] {
      // Bounded only so that a fault ends the test instead of hanging it; the
      // question comes within milliseconds.
      for (int i = 0; i < 3000 && !answered; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    w.form.HideLoadingPanel();
    QVERIFY2(answered, "Escape asked nothing");
    QVERIFY(seen.text.contains(QStringLiteral("진행 중인 작업을 취소하시겠습니까?")));
    QCOMPARE(w.form.ExchangeCancelled(), stopped);
  }

  // Each grid's search box finds a cell that contains the text anywhere,
  // Enter the next one, and a syllable still being composed counts.
  void SearchFindsAnywhereNextOnEnterAndWhileComposing() {
    Window w;
    GridWidget* zones = w.Grid("grd_jibun_master");
    kelvane::Grid& grid = w.form.grd_jibun_master;
    grid.BeginUpdate();
    grid.SetRowCount(5);
    const char* names[] = {"서울 강남구 역삼동", "서울 강남구 삼성동", "부산 해운대구 우동",
                           "서울 서초구 삼성동"};
    for (int row = 1; row <= 4; ++row) grid.SetCell(row, 1, names[row - 1]);
    grid.AddCheckBoxes();
    grid.EndUpdate();
    QLineEdit* box = zones->searchBar();
    QVERIFY(qobject_cast<GridSearchBox*>(box) != nullptr);
    box->setFocus();

    struct Step {
      const char* what;
      std::function<void()> act;
      int row;  // grid row of the selection afterwards
    };
    const auto compose = [box](const QString& preedit) {
      QInputMethodEvent event(preedit, {});
      QCoreApplication::sendEvent(box, &event);
    };
    const auto commit = [box](const QString& text) {
      QInputMethodEvent event;
      event.setCommitString(text);
      QCoreApplication::sendEvent(box, &event);
    };
    const Step steps[] = {
        // 역삼동 holds 삼 but not 성: the first match is 삼성동.
        {"a syllable being composed, in the middle of the text", [&] { compose("성"); }, 2},
        {"Enter: the next match", [&] { QTest::keyClick(box, Qt::Key_Return); }, 4},
        {"Enter past the last: from the top", [&] { QTest::keyClick(box, Qt::Key_Return); }, 2},
        {"committed and composed: 성동", [&] {
           commit("성");
           compose("동");
         }, 2},
        {"another word, at the end of a cell", [&] {
           box->clear();
           commit("우동");
         }, 3},
    };
    for (const Step& step : steps) {
      step.act();
      QVERIFY2(grid.CurrentRow() == step.row, step.what);
    }
  }
};

}  // namespace kelvane::test

QTEST_MAIN(kelvane::test::MainWindowKeysTest)
#include "main_window_keys_test.moc"
