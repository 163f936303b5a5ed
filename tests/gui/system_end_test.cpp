// The system ends the program (SIGTERM) in the middle of a transfer with a
// head office that takes its time: the exchange is stopped as 취소 stops it,
// and every other transfer (the sign-in, the address search, the
// auto-registration's lists, the update's download) stops where it is, so
// the program does not wait for the head office, tells the operator nothing
// misleading on its way out, and puts no update in place.
#include "platform/view/system_end.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/mainf.h"
#include "app/view/modal_views.h"
#include "app/view/qt_ui.h"
#include "app/view/tmainf_view.h"
#include "common/program_end.h"
#include "store/store.h"
#include "support/answering_qt_ui.h"
#include "support/office_process.h"
#include "support/store_probe.h"
#include "support/temp_dir.h"
#include "support/file_text.h"
#include "support/thread_warnings.h"
#include "update/update_apply.h"
#include "update/update_format.h"
#include "update/update_publish.h"
#include "update/web_update.h"

namespace kelvane::test {

namespace {

// The head office sends the reply of the command named in `fault` over this
// long, a piece at a time, so that the client's own time-outs never end the
// wait for it.
constexpr const char* kReplySpreadMs = "60000";
// The program is to end well before that reply would be whole: within half
// of it, which no machine, however loaded, needs for stopping a transfer.
constexpr qint64 kEndBoundMs = 30000;

// A main window on screen, signed in as the demo account, pointed at the
// office, with the system's end watched as the program watches it.
struct Window {
  explicit Window(const OfficeProcess& office)
      : dm(temp.path() / "ROAD"), form(dm, ui, MakeSettings(office)), view(form) {
    form.UserId = "demo";
    form.DbServer = office.db_server();
    ui.SetMainView(&view);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) qWarning("the main window was not exposed");
    // The first activation's update check, without the publisher's key, ends
    // at once and switches the sign-in timer on; the tests start what they
    // test themselves.
    if (!QTest::qWaitFor([this] { return form.Timer1.enabled; }, 10000)) {
      qWarning("the first activation did not come");
    }
    form.Timer1.SetEnabled(false);
    watch = WatchForSystemEnd({});
    SetExchangeStopper([this] { form.CancelExchange(); });
  }
  ~Window() {
    SetExchangeStopper({});
    ui.SetMainView(nullptr);
  }

  Settings MakeSettings(const OfficeProcess& office) {
    Settings settings;
    settings.root = temp.path();
    settings.head_http = office.http_url();
    settings.head_https = office.https_url();
    settings.db_server = office.db_server();
    settings.ca_file = office.ca_path().string();
    return settings;
  }

  TempDir temp;
  TDMF dm;
  AnsweringQtUi ui;
  Tmainf form;
  TmainfView view;
  std::unique_ptr<QObject> watch;
};

// When the signal came, and how long after it the application's loop ended.
struct Ending {
  bool signalled = false;
  qint64 ms_after_signal = 0;
};

// Runs `act` from the application's message loop, as the program runs what
// a click or a timer starts, raises SIGTERM once `in_flight` says that the
// transfer is under way, and returns once the loop has ended, as the
// program's does on its way out.
Ending EndWhile(const std::function<void()>& act, const std::function<bool()>& in_flight) {
  Ending ending;
  QElapsedTimer since_signal;
  QTimer watch;
  watch.setInterval(10);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (ending.signalled || !in_flight()) return;
    ending.signalled = true;
    since_signal.start();
    std::raise(SIGTERM);
  });
  watch.start();
  QTimer::singleShot(0, [&] {
    act();
    // Over before the signal came: nothing is left to end the loop.
    if (!ending.signalled) QCoreApplication::exit(1);
  });
  QCoreApplication::exec();
  if (ending.signalled) ending.ms_after_signal = since_signal.elapsed();
  return ending;
}

QDialog* OpenDialog(const char* name) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(widget);
    if (dialog != nullptr && dialog->isVisible() && dialog->objectName() == name) return dialog;
  }
  return nullptr;
}

// The person in front of the dialog `name`: once it is up, fills its boxes
// and presses its button, once.
class Person {
 public:
  Person(const char* dialog, std::vector<std::pair<const char*, QString>> boxes, const char* button)
      : dialog_(dialog), boxes_(std::move(boxes)), button_(button) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Act(); });
    timer_.start(20);
  }
  bool pressed() const { return pressed_; }

 private:
  void Act() {
    QDialog* dialog = OpenDialog(dialog_);
    if (pressed_ || dialog == nullptr) return;
    for (const auto& [name, text] : boxes_) {
      if (auto* box = dialog->findChild<QLineEdit*>(name)) box->setText(text);
    }
    auto* button = dialog->findChild<QPushButton*>(button_);
    if (button == nullptr) return;
    pressed_ = true;
    // Pressed from the dialog's own loop, after this tick, as a click comes.
    QTimer::singleShot(0, button, &QPushButton::click);
  }

  const char* dialog_;
  std::vector<std::pair<const char*, QString>> boxes_;
  const char* button_;
  QTimer timer_;
  bool pressed_ = false;
};

std::string Joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& text : texts) all += text + " | ";
  return all;
}

}  // namespace

class SystemEndTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { WatchThreadWarnings(); }
  void cleanup() {
    ForgetProgramEndingForTest();
    const QString warning = TakeThreadWarning();
    QVERIFY2(warning.isEmpty(), qPrintable(warning));
  }
  void initTestCase() { RegisterDialogViews(); }

  // The first signal ends the program in order, through its loop; the
  // system's second one ends it at once, whatever the program is doing.
  void TheFirstSignalEndsTheLoopAndTheNextIsTheSystems() {
    const std::unique_ptr<QObject> watch = WatchForSystemEnd({});
    QVERIFY(watch != nullptr);
    std::raise(SIGTERM);
    QVERIFY(ProgramEnding());
    for (const int signal : {SIGTERM, SIGINT}) {
      struct sigaction now {};
      QCOMPARE(sigaction(signal, nullptr, &now), 0);
      QVERIFY2(now.sa_handler == SIG_DFL, strsignal(signal));
    }
    // The loop reads the pipe at its first turn; one that is not read in
    // ten seconds is never read.
    QTimer::singleShot(10000, [] { QCoreApplication::exit(2); });
    QCOMPARE(QCoreApplication::exec(), 0);
  }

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

  // The operator has pressed 사용인증 and the head office takes its time.
  void ASignInUnderWayIsStopped() {
    OfficeProcess office({"--fault", "drip:companyload", "--fault-delay-ms", kReplySpreadMs});
    Window window(office);
    window.form.UserId.clear();
    Person person("loginf", {{"txt_id", "demo"}, {"txt_pass", "demo"}}, "btn_login");
    const Ending ending =
        EndWhile([&] { window.form.Timer1Timer(); }, [&] { return window.ui.Waiting(); });

    QVERIFY2(ending.signalled, "the sign-in was over before the signal");
    QVERIFY2(ending.ms_after_signal < kEndBoundMs, std::to_string(ending.ms_after_signal).c_str());
    QVERIFY(person.pressed());
    QVERIFY(window.form.LoginState != "T");
    QVERIFY2(window.ui.told.empty(), Joined(window.ui.told).c_str());
    QVERIFY(OpenDialog("loginf") == nullptr);
  }

  // The operator searches the address catalogue for a zone to add.
  void AnAddressSearchUnderWayIsStopped() {
    OfficeProcess office({"--fault", "drip:gugunlist", "--fault-delay-ms", kReplySpreadMs});
    Window window(office);
    Person person("addressf", {{"txt_jibun_search", QStringLiteral("영등포")}}, "btn_jibun_search");
    const Ending ending = EndWhile([&] { window.form.btn_jibun_master_saveClick(); },
                                   [&] { return window.ui.Waiting(); });

    QVERIFY2(ending.signalled, "the search was over before the signal");
    QVERIFY2(ending.ms_after_signal < kEndBoundMs, std::to_string(ending.ms_after_signal).c_str());
    QVERIFY(person.pressed());
    QVERIFY2(window.ui.told.empty(), Joined(window.ui.told).c_str());
    QVERIFY(!window.form.ExchangeRunning());
    QVERIFY(SelectRows(window.dm, "SELECT PART, CODE FROM JIBUN").empty());
  }

  // The auto-registration dialog asks the head office for its lists as it
  // opens.
  void TheAutoRegistrationListsUnderWayAreStopped() {
    OfficeProcess office({"--fault", "drip:zonemasterlist", "--fault-delay-ms", kReplySpreadMs});
    Window window(office);
    const Ending ending =
        EndWhile([&] { window.form.btn_auto_addrClick(); }, [&] { return window.ui.Waiting(); });

    QVERIFY2(ending.signalled, "the lists were in before the signal");
    QVERIFY2(ending.ms_after_signal < kEndBoundMs, std::to_string(ending.ms_after_signal).c_str());
    // Neither "the head office did not answer" nor a second request's wait.
    QVERIFY2(window.ui.told.empty(), Joined(window.ui.told).c_str());
    QVERIFY(!window.form.ExchangeRunning());
    QVERIFY(OpenDialog("setaddrf") == nullptr);
  }

  // The check at the first activation has found a newer version, whose
  // program file is on its way.
  void AnUpdateDownloadUnderWayIsStoppedAndNothingIsPutInPlace() {
    OfficeProcess office({"--fault", "drip:update/kelvane", "--fault-delay-ms", kReplySpreadMs});
    const KeyPair keys = GenerateKeyPair();
    TempDir source;
    const std::filesystem::path new_program = source.path() / "kelvane";
    {
      std::ofstream out(new_program, std::ios::binary);
      out << "#!/bin/sh\n# the new program\n" << std::string(200 * 1024, 'x') << '\n';
    }
    std::string error;
    QVERIFY2(PublishUpdate(keys.secret, "99.0.0.0", office.update_dir(), {new_program}, &error),
             error.c_str());
    TempDir program_dir;
    const std::filesystem::path installed = program_dir.path() / "kelvane";
    { std::ofstream(installed, std::ios::binary) << "the old program\n"; }

    Window window(office);
    WebUpdateConfig& config = window.form.WebUpdate1().config();
    config.update_url = office.http_url();
    config.update_key = ToBase64(keys.public_key.data(), keys.public_key.size());
    config.program_dir = program_dir.path();
    config.program_path = installed;
    // What the first activation runs, now with the publisher's key.
    const Ending ending = EndWhile([&] { window.form.WebUpdate1().DoUpdate(); },
                                   [&] { return window.form.progressbar1.position > 0; });

    // Over before the signal: the check or the download ended on its own
    // (a time-out on a machine loaded beyond the check's five seconds shows
    // here as an answer the office never logged).
    QVERIFY2(ending.signalled, ("the download was over before the signal; the office's log:\n" +
                                FileText(office.log_path()) + "told: " + Joined(window.ui.told))
                                   .c_str());
    QVERIFY2(ending.ms_after_signal < kEndBoundMs, std::to_string(ending.ms_after_signal).c_str());
    QVERIFY2(window.ui.told.empty(), Joined(window.ui.told).c_str());
    // Nothing staged, nothing waiting for the end of main, and that end
    // starts no program.
    QVERIFY(!std::filesystem::exists(StagingDir(program_dir.path())));
    std::vector<std::filesystem::path> started;
    const ExecFunction record = [&](const std::filesystem::path& program,
                                    const std::vector<std::string>&) {
      started.push_back(program);
    };
    QCOMPARE(ApplyPendingUpdateAndRestart(0, record), 0);
    QVERIFY(started.empty());
    QCOMPARE(FileText(installed), std::string("the old program\n"));
  }
};

}  // namespace kelvane::test

QTEST_MAIN(kelvane::test::SystemEndTest)
#include "system_end_test.moc"
