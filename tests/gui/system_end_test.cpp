// The system ends the program (SIGTERM) in the middle of an exchange with a
// head office that takes its time: the exchange is stopped as 취소 stops it,
// so the program does not wait for the head office, and the PC's data is as
// it was.
#include "platform/view/system_end.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <memory>
#include <string>

#include "app/mainf.h"
#include "app/view/modal_views.h"
#include "app/view/qt_ui.h"
#include "app/view/tmainf_view.h"
#include "store/store.h"
#include "support/office_process.h"
#include "support/store_probe.h"
#include "support/temp_dir.h"
#include "support/thread_warnings.h"

namespace kelvane::test {

namespace {

// Answers every question with OK and keeps the other boxes' texts.
class AnsweringQtUi : public QtUi {
 public:
  MsgButton MessageBox(const std::string&, MsgKind kind, const std::string& text) override {
    if (kind != MsgKind::Question) told.push_back(text);
    return MsgButton::Ok;
  }
  std::vector<std::string> told;
};

}  // namespace

class SystemEndTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { WatchThreadWarnings(); }
  void cleanup() {
    const QString warning = TakeThreadWarning();
    QVERIFY2(warning.isEmpty(), qPrintable(warning));
  }
  void initTestCase() { RegisterDialogViews(); }

  void AFetchUnderWayIsStoppedAndNotWaitedFor() {
    OfficeProcess office({"--fault", "slow:zoneaddresslist", "--fault-delay-ms", "60000"});
    TempDir temp;
    Settings settings;
    settings.root = temp.path();
    settings.head_http = office.http_url();
    settings.db_server = office.db_server();
    TDMF dm(temp.path() / "ROAD");
    ExecOrFail(dm,
               "INSERT INTO JIBUN (PART, CODE, BIGO) VALUES ('JUSO', 'A0001', '역삼동'), "
               "('JUA0001', '0001', '래미안')");
    const Rows before = SelectRows(dm, "SELECT PART, CODE, BIGO FROM JIBUN ORDER BY PART, CODE");
    AnsweringQtUi ui;
    Tmainf form(dm, ui, settings);
    form.UserId = "demo";
    TmainfView view(form);
    ui.SetMainView(&view);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    const std::unique_ptr<QObject> watch = WatchForSystemEnd({});
    QVERIFY(watch != nullptr);
    SetExchangeStopper([&form] { form.CancelExchange(); });
    QTimer::singleShot(500, [] { std::raise(SIGTERM); });
    QElapsedTimer clock;
    clock.start();
    form.btn_receive_jibunClick();
    const qint64 took_ms = clock.elapsed();
    SetExchangeStopper({});
    ui.SetMainView(nullptr);

    // Well before the head office's answer would have come.
    QVERIFY2(took_ms < 20000, std::to_string(took_ms).c_str());
    QVERIFY(form.ExchangeCancelled());
    QVERIFY(SelectRows(dm, "SELECT PART, CODE, BIGO FROM JIBUN ORDER BY PART, CODE") == before);
    QCOMPARE(ui.told.size(), std::size_t{1});
    QVERIFY(ui.told[0].find("취소했습니다") != std::string::npos);
  }
};

}  // namespace kelvane::test

QTEST_MAIN(kelvane::test::SystemEndTest)
#include "system_end_test.moc"
