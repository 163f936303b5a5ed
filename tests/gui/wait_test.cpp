// The wait of an exchange never traps the operator: what a timer starts
// during the wait (the sign-in dialog above all) opens after it, and takes
// input then; boxes asked for inside a wait come after it.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/mainf.h"
#include "app/view/modal_views.h"
#include "app/view/qt_ui.h"
#include "app/view/tmainf_view.h"
#include "common/view/grid_widget.h"
#include "store/store.h"
#include "support/office_process.h"
#include "support/temp_dir.h"
#include "support/thread_warnings.h"

namespace kelvane::test {

namespace {

// The work of a wait: until the GUI thread, which the wait keeps turning,
// has done what the test looks at. The cap only keeps a loop that never
// turns from hanging the run (the test's checks then fail); a turning loop
// does it within milliseconds.
void WorkUntil(const std::atomic<bool>& flag) {
  const auto cap = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!flag && std::chrono::steady_clock::now() < cap) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The real port; message boxes are recorded instead of shown, with whether
// the wait's work had finished when each came (told by the test's own flag,
// not by the port's idea of whether it waits).
class RecordingQtUi : public QtUi {
 public:
  MsgButton MessageBox(const std::string& caption, MsgKind kind, const std::string& text) override {
    (void)caption;
    (void)kind;
    shown.push_back({text, work_finished && work_finished()});
    return MsgButton::Ok;
  }
  struct Box {
    std::string text;
    bool after_the_work;
  };
  std::vector<Box> shown;
  std::function<bool()> work_finished;
};

// A main window on screen, pointed at the office, not yet signed in.
struct Window {
  explicit Window(const OfficeProcess& office)
      : dm(temp.path() / "ROAD"),
        form(dm, ui, MakeSettings(office)),
        view(std::make_unique<TmainfView>(form)) {
    form.DbServer = office.db_server();
    // The sign-in comes only where a test starts it: the first activation
    // switches its timer on, which then waits longer than any test.
    form.Timer1.interval_ms = 3'600'000;
    ui.SetMainView(view.get());
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get())) qWarning("the main window was not exposed");
  }
  ~Window() { ui.SetMainView(nullptr); }

  Settings MakeSettings(const OfficeProcess& office) {
    Settings settings;
    settings.root = temp.path();
    settings.head_http = office.http_url();
    settings.db_server = office.db_server();
    return settings;
  }

  TempDir temp;
  TDMF dm;
  RecordingQtUi ui;
  Tmainf form;
  std::unique_ptr<TmainfView> view;
};

// `rows` rows with their check boxes, none ticked.
void Fill(Grid& grid, int rows) {
  grid.BeginUpdate();
  grid.SetRowCount(grid.FirstDataRow() + rows);
  for (int row = grid.FirstDataRow(); row < grid.DataRowsEnd(); ++row) {
    grid.SetCell(row, 1, "그룹 " + std::to_string(row));
  }
  grid.AddCheckBoxes();
  grid.EndUpdate();
}

QDialog* OpenDialog(const char* name) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(widget);
    if (dialog != nullptr && dialog->isVisible() && dialog->objectName() == name) return dialog;
  }
  return nullptr;
}

}  // namespace

class WaitTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { WatchThreadWarnings(); }
  void cleanup() {
    const QString warning = TakeThreadWarning();
    QVERIFY2(warning.isEmpty(), qPrintable(warning));
  }
  void initTestCase() { RegisterDialogViews(); }

  // The operator presses 자동추가등록 before the sign-in dialog has come,
  // while the head office answers slowly; the sign-in timer fires inside
  // the registration dialog's wait for its lists.
  void TheSignInTimerDuringAWaitOpensItsDialogAfterIt() {
    OfficeProcess office({"--fault", "slow:zonemasterlist", "--fault-delay-ms", "1500"});
    Window window(office);
    window.form.Timer1.interval_ms = 200;
    window.form.Timer1.SetEnabled(true);

    bool login_seen = false;
    qint64 login_after_ms = -1;
    // The lists come 1.5 s after they are asked for, so a dialog opened
    // after the wait opens at least that long after the click.
    QElapsedTimer since_click;
    bool login_took_input = false;
    bool registration_seen = false;
    // Acts as the person would, from the event loop of whichever dialog is
    // up: reads the sign-in dialog, types into it, closes it; then closes
    // the registration dialog.
    QTimer person;
    person.setInterval(20);
    connect(&person, &QTimer::timeout, [&] {
      if (OpenDialog("setaddrf") != nullptr) registration_seen = true;
      if (QDialog* login = OpenDialog("loginf"); login != nullptr && !login_seen) {
        login_seen = true;
        login_after_ms = since_click.elapsed();
        auto* id = login->findChild<QLineEdit*>("txt_id");
        if (id != nullptr) {
          id->setFocus();
          id->clear();
          QTest::keyClicks(id, "shop");
          login_took_input = id->text() == "shop";
        }
        login->reject();
        return;
      }
      if (login_seen && OpenDialog("loginf") == nullptr) {
        if (QDialog* registration = OpenDialog("setaddrf")) registration->reject();
      }
    });
    person.start();
    QTimer::singleShot(0, [&] {
      auto* button = window.view->findChild<QPushButton*>("btn_auto_addr");
      QVERIFY(button != nullptr);
      since_click.start();
      button->click();
    });
    QTRY_VERIFY_WITH_TIMEOUT(
        login_seen && OpenDialog("setaddrf") == nullptr && OpenDialog("loginf") == nullptr, 20000);
    person.stop();
    QVERIFY(registration_seen);
    QVERIFY2(login_after_ms >= 1500,
             qPrintable(QStringLiteral("the sign-in dialog opened inside the wait, %1 ms after the "
                                       "click, before the lists had come")
                            .arg(login_after_ms)));
    QVERIFY2(login_took_input, "the sign-in dialog took no input");
    QVERIFY(!window.ui.Waiting());
  }

  // A box that asks nothing, asked for inside a wait (from a queued call),
  // comes after the wait; the wait's own work is not held up.
  void AnInformationBoxAskedForInsideAWaitComesAfterIt() {
    OfficeProcess office;
    Window window(office);
    std::atomic<bool> go{false};
    std::atomic<bool> work_over{false};
    window.ui.work_finished = [&work_over] { return work_over.load(); };
    QTimer::singleShot(50, [&] {
      QtUi& port = window.ui;
      port.QtUi::MessageBox("기초DB 생성", MsgKind::Information, "안내");
      go = true;
    });
    window.ui.RunBlocking([&] {
      WorkUntil(go);
      work_over = true;
    });
    QVERIFY(window.ui.shown.empty());
    QTRY_COMPARE(window.ui.shown.size(), std::size_t{1});
    QCOMPARE(window.ui.shown[0].text, std::string("안내"));
    QVERIFY2(window.ui.shown[0].after_the_work, "the box came while the wait's work ran");
  }

  // 취소 on the loading panel is the one thing the wait lets the person
  // click: it reaches the form while the exchange is waited for; a click
  // elsewhere is dropped.
  void TheCancelButtonGetsThroughTheWait() {
    OfficeProcess office;
    Window window(office);
    Tmainf::ExchangeScope exchange(window.form);
    QVERIFY(exchange.acquired());
    window.form.ShowLoadingPanel();
    auto* cancel = window.view->findChild<QPushButton*>("btn_loading_cancel");
    auto* other = window.view->findChild<QPushButton*>("btn_auto_addr");
    QVERIFY(cancel != nullptr && other != nullptr);
    QTRY_VERIFY(cancel->isVisible());
    const int dropped_before = window.ui.Blocker().Dropped();
    QSignalSpy other_clicked(other, &QPushButton::clicked);
    QSignalSpy cancel_clicked(cancel, &QPushButton::clicked);
    QTimer::singleShot(100, [&] {
      QTest::mouseClick(other, Qt::LeftButton);
      QTest::mouseClick(cancel, Qt::LeftButton);
    });
    bool stopped = false;
    window.ui.RunBlocking([&] {
      for (int i = 0; i < 1000 && !window.form.ExchangeCancelled(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      stopped = window.form.ExchangeCancelled();
    });
    window.form.HideLoadingPanel();
    QVERIFY2(stopped, "the press of 취소 did not reach the exchange");
    QCOMPARE(cancel_clicked.count(), 1);
    QVERIFY2(other_clicked.isEmpty(), "a click on another button got through the wait");
    QVERIFY(window.ui.Blocker().Dropped() > dropped_before);
    QVERIFY(!cancel->isEnabled());
  }

  // A grid's click that comes inside a wait (from a queued call) is handled
  // after it, with the row and column it came with, although the signal
  // that carried them is long over.
  void AGridClickHeldForAfterAWaitKeepsItsArguments() {
    OfficeProcess office;
    Window window(office);
    GridWidget* groups = window.view->gridWidget(QStringLiteral("grd_group1"));
    QVERIFY(groups != nullptr);
    Fill(window.form.grd_group1, 3);
    std::atomic<bool> clicked{false};
    QTimer::singleShot(50, [&] {
      emit groups->checkBoxClicked(0, 2, true);
      clicked = true;
    });
    window.ui.RunBlocking([&] { WorkUntil(clicked); });
    QVERIFY(!window.form.grd_group1.IsTicked(2));
    QTRY_VERIFY(window.form.grd_group1.IsTicked(2));
    QCOMPARE(window.form.grd_group1.TickedRows(), std::vector<int>{2});
  }

  // A handler lets its window repaint (an exchange shows and hides its
  // loading panel so) and goes on: a handler that a wait held back, or that
  // arrives during the repaint, runs once that handler has returned, not
  // inside it, where a dialog it opened would stand in the middle of the
  // exchange's end.
  void AHeldHandlerWaitsForTheHandlerThatRuns_data() {
    QTest::addColumn<bool>("held_by_a_wait");
    QTest::newRow("held by the handler's wait, then the panel hidden") << true;
    QTest::newRow("arriving while the handler shows its panel") << false;
  }
  void AHeldHandlerWaitsForTheHandlerThatRuns() {
    QFETCH(bool, held_by_a_wait);
    OfficeProcess office;
    Window window(office);
    std::atomic<bool> held{false};
    bool handler_over = false;
    bool ran = false;
    bool ran_after_the_handler = false;
    const auto arrive = [&] {
      window.ui.WhenNotWaiting([&] {
        ran = true;
        ran_after_the_handler = handler_over;
      });
      held = true;
    };
    if (held_by_a_wait) QTimer::singleShot(50, arrive);
    QTimer::singleShot(0, [&] {
      if (!held_by_a_wait) QMetaObject::invokeMethod(qApp, arrive, Qt::QueuedConnection);
      window.form.ShowLoadingPanel();
      if (held_by_a_wait) window.ui.RunBlocking([&] { WorkUntil(held); });
      window.form.HideLoadingPanel();
      window.ui.ProcessEvents();
      handler_over = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(ran, 10000);
    QVERIFY2(ran_after_the_handler, "a held handler ran inside the handler that was running");
  }

  // What was held back for after a wait acts on the main window and its
  // form: once the window goes, it never runs.
  void WhatWasHeldIsDroppedWhenTheWindowGoes_data() {
    QTest::addColumn<bool>("let_go_first");
    QTest::newRow("the port lets go of the window, then it is destroyed") << true;
    QTest::newRow("the window is destroyed") << false;
  }
  void WhatWasHeldIsDroppedWhenTheWindowGoes() {
    QFETCH(bool, let_go_first);
    OfficeProcess office;
    Window window(office);
    bool ran = false;
    std::atomic<bool> held{false};
    QTimer::singleShot(50, [&] {
      window.ui.WhenNotWaiting([&ran] { ran = true; });
      held = true;
    });
    window.ui.RunBlocking([&] { WorkUntil(held); });
    // The wait is over and the handler is on its way; the window goes first.
    if (let_go_first) window.ui.SetMainView(nullptr);
    window.view.reset();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY2(!ran, "a handler held for the window ran after the window had gone");
  }

  // The wait lets the input through again however it ends: a click after a
  // wait whose work threw reaches its button.
  void TheWaitEndsWhenItsWorkThrows() {
    OfficeProcess office;
    Window window(office);
    QPushButton probe(QStringLiteral("확인"));
    probe.show();
    QVERIFY(QTest::qWaitForWindowExposed(&probe));
    QSignalSpy probe_clicked(&probe, &QPushButton::clicked);
    bool thrown = false;
    try {
      window.ui.RunBlocking([] { throw std::runtime_error("disk"); });
    } catch (const std::runtime_error&) {
      thrown = true;
    }
    QVERIFY(thrown);
    QTest::mouseClick(&probe, Qt::LeftButton);
    QCOMPARE(probe_clicked.count(), 1);
    QVERIFY(!window.ui.Waiting());
  }
};

}  // namespace kelvane::test

QTEST_MAIN(kelvane::test::WaitTest)
#include "wait_test.moc"
