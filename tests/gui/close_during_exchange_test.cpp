// The operator closes the program while an exchange runs and chooses to stop
// the work: the exchange stops, says what was kept, and the program then ends
// by itself, with no second close asked of the operator.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "app/mainf.h"
#include "app/view/modal_views.h"
#include "app/view/qt_ui.h"
#include "app/view/tmainf_view.h"
#include "store/store.h"
#include "support/answering_qt_ui.h"
#include "support/modal_watch.h"
#include "support/office_process.h"
#include "support/store_probe.h"
#include "support/temp_dir.h"
#include "support/thread_warnings.h"

namespace kelvane::test {

namespace {

// The head office answers the fetch after this long: the program must have
// ended long before, once the operator stopped the work.
constexpr const char* kOfficeDelayMs = "60000";
constexpr int kEndBoundMs = 30000;

}  // namespace

class CloseDuringExchangeTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { WatchThreadWarnings(); }
  void cleanup() {
    const QString warning = TakeThreadWarning();
    QVERIFY2(warning.isEmpty(), qPrintable(warning));
  }
  void initTestCase() { RegisterDialogViews(); }

  void StoppingTheWorkFromTheCloseBoxTellsWhatWasKeptAndEndsTheProgram() {
    OfficeProcess office({"--fault", "slow:zoneaddresslist", "--fault-delay-ms", kOfficeDelayMs});
    TempDir temp;
    Settings settings;
    settings.root = temp.path();
    settings.head_http = office.http_url();
    settings.db_server = office.db_server();
    TDMF dm(temp.path() / "ROAD");
    ExecOrFail(dm, "INSERT INTO JIBUN (PART, CODE, BIGO) VALUES ('JUSO', 'A0001', '역삼동')");
    const Rows before = SelectRows(dm, "SELECT PART, CODE, BIGO FROM JIBUN ORDER BY PART, CODE");
    AnsweringQtUi ui;
    Tmainf form(dm, ui, settings);
    form.UserId = "demo";
    // Signed in already: the window's first activation, which may come only
    // now (under Wine it comes late), switches the sign-in timer on, which
    // then waits longer than the test.
    form.Timer1.interval_ms = 3'600'000;
    TmainfView view(form);
    ui.SetMainView(&view);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    form.Timer1.SetEnabled(false);

    // The person answers the close box's question with 작업 취소.
    QString asked;
    ModalWatch stop(
        [&asked](QWidget* window) {
          auto* box = qobject_cast<QMessageBox*>(window);
          asked = box->text();
          for (QAbstractButton* button : box->buttons()) {
            if (button->text() == QStringLiteral("작업 취소")) button->click();
          }
        },
        [](QWidget* window) { return qobject_cast<QMessageBox*>(window) != nullptr; });
    // Once the fetch waits, the person closes the window: the wait drops
    // that close and says so, as for the close box. The fetch waits more
    // than once: for the head office (the copy it keeps of the PC's data is
    // written meanwhile), for the copy should it still be going, then for the
    // store. A person whose close brought no question closes again: so once
    // in each wait, until the question has been asked.
    QTimer closer;
    closer.setInterval(10);
    bool closed_in_this_wait = false;
    int closes = 0;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (stop.Acted()) {
        closer.stop();
        return;
      }
      if (!ui.Waiting()) {
        closed_in_this_wait = false;
        return;
      }
      if (closed_in_this_wait) return;
      closed_in_this_wait = true;
      ++closes;
      emit const_cast<InputBlocker&>(ui.Blocker()).closeDropped(&view);
    });
    closer.start();
    bool last_window_closed = false;
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed,
                     [&last_window_closed] { last_window_closed = true; });
    QTimer::singleShot(0, [&form] { form.btn_receive_jibunClick(); });
    // Bounded by the reason above: without the program's own end the loop
    // stays until this.
    QTimer::singleShot(kEndBoundMs, [] { QCoreApplication::exit(2); });
    const int exit_code = QCoreApplication::exec();
    ui.SetMainView(nullptr);
    QStringList shown;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
      if (window->isVisible() || window->handle() != nullptr) {
        shown << QStringLiteral("%1 \"%2\"%3").arg(window->metaObject()->className(),
                                                 window->title(),
                                                 window->isVisible() ? QString() : " (hidden)");
      }
    }
    if (last_window_closed) shown << QStringLiteral("last window closed was signalled");

    // Which step did not come, when the program did not end by itself.
    QVERIFY2(
        exit_code == 0,
        qPrintable(
            QStringLiteral("the program did not end within %1 ms: closes %2, question "
                           "%3, exchange %4, stop asked %5, windows shown: %7, told: %6")
                .arg(kEndBoundMs)
                .arg(closes)
                .arg(stop.Acted() ? QStringLiteral("asked") : QStringLiteral("never"))
                .arg(form.ExchangeRunning() ? QStringLiteral("running") : QStringLiteral("ended"))
                .arg(form.ExchangeCancelled() ? QStringLiteral("yes") : QStringLiteral("no"))
                .arg(QString::fromStdString(ui.told.empty() ? std::string("nothing")
                                                            : ui.told.back()))
                .arg(shown.isEmpty() ? QStringLiteral("none") : shown.join(QStringLiteral(", ")))));
    QVERIFY(stop.Acted());
    QVERIFY2(asked.contains(QStringLiteral("프로그램이 닫힙니다")), qPrintable(asked));
    QVERIFY(!view.isVisible());
    QVERIFY(form.ExchangeCancelled());
    QVERIFY(!form.ExchangeRunning());
    // Told what was kept before the end.
    QCOMPARE(ui.told.size(), std::size_t{1});
    QVERIFY(ui.told[0].find("취소했습니다") != std::string::npos);
    QVERIFY(SelectRows(dm, "SELECT PART, CODE, BIGO FROM JIBUN ORDER BY PART, CODE") == before);
  }
};

}  // namespace kelvane::test

QTEST_MAIN(kelvane::test::CloseDuringExchangeTest)
#include "close_during_exchange_test.moc"
