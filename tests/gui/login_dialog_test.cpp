// The sign-in dialog on screen (offscreen), typed into and clicked like a
// person would, against a real kelvane-office. Only the message boxes go to
// the scripted Ui, which records them.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QtTest>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/mainf.h"
#include "app/view/modal_views.h"
#include "app/view/qt_ui.h"
#include "app/view/tmainf_view.h"
#include "common/text.h"
#include "login/loginf.h"
#include "login/view/loginf_view.h"
#include "store/store.h"
#include "support/fake_ui.h"
#include "support/loopback_port.h"
#include "support/office_process.h"
#include "support/temp_dir.h"
#include "support/thread_warnings.h"

namespace kelvane::test {

namespace {

// One start of the program with its sign-in dialog on screen.
struct Session {
  // The members are built in the order they are declared below, not in the order written here: the
  // Ui and the store exist before the main form takes them, and the view comes last because it
  // works on the login form. Waiting for the window to become active matters, since the focus
  // checks of the tests mean nothing in an inactive window.
  Session(const Settings& settings, const Clock& clock = SystemClock())
      : dm(settings.StoreDir()), main(dm, ui, settings, clock), login(main), view(login) {
    view.show();
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
  }

  // The child must have both this object name and a type that casts to T; otherwise the result is
  // null. The layout test checks for that, the others use the pointer straight away.
  template <typename T>
  T* Find(const char* name) {
    return view.findChild<T*>(name);
  }

  // This order is also the order of teardown, reversed: the view goes first, then the forms, then
  // the store and the Ui they were given by reference.
  FakeUi ui;
  TDMF dm;
  Tmainf main;
  Tloginf login;
  TloginfView view;
};

// The program's own Ui, with the message boxes answered and recorded by the
// test instead of a person.
class RecordingQtUi : public QtUi {
 public:
  // Answers at once, so no second modal box waits for a person while the sign-in dialog is up. The
  // messages stay in the order shown.
  MsgButton MessageBox(const std::string& caption, MsgKind kind, const std::string& text) override {
    messages.push_back({caption, kind, text});
    return MsgButton::Ok;
  }
  // Filled by MessageBox above. An empty list at the end of a run means that the operator was told
  // nothing.
  std::vector<ShownMessage> messages;
};

// Waits for the sign-in dialog to come up modally, then lets `act` work in it.
void WhenTheDialogShows(std::function<void(TloginfView&)> act) {
  // Call this before the code that opens the dialog, because that call returns only when the
  // dialog has closed. The timer then ticks inside the dialog's own event loop. It lives on the
  // heap since it has to outlast this function.
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, act] {
    // No modal window, or one of another type, gives null here, and the next tick looks again.
    auto* view = qobject_cast<TloginfView*>(QApplication::activeModalWidget());
    if (view == nullptr || !view->isVisible()) return;
    // Stopped before `act` runs: the work in `act` can spin the event loop, and another tick would
    // start it a second time in the same dialog.
    poll->stop();
    // Not a plain delete, because this code runs inside the timer's own signal and its captures
    // belong to the connection. The deletion waits until control is back in the event loop.
    poll->deleteLater();
    // Becomes null by itself if the work in `act` ends with the view destroyed, so the check after
    // it does not touch a dead dialog.
    QPointer<TloginfView> still(view);
    act(*view);
    // A dialog that the person left open would keep the run waiting forever:
    // close it, and the test's checks tell what went wrong.
    if (still && still->isVisible()) still->reject();
  });
  // Looks every 20 ms. There is no time limit here: if no sign-in dialog comes, `act` does not
  // run, and the counters or flags of the test show it.
  poll->start(20);
}

// Both boxes are emptied first because a second try starts from what the first one left: "demo"
// typed after "demo" would otherwise make "demodemo". The boxes and the button are addressed
// directly, so the focus plays no part here.
void TypeAndSignIn(TloginfView& view, const char* id, const char* password) {
  auto* id_box = view.findChild<QLineEdit*>("txt_id");
  auto* pass_box = view.findChild<QLineEdit*>("txt_pass");
  id_box->clear();
  pass_box->clear();
  QTest::keyClicks(id_box, id);
  QTest::keyClicks(pass_box, password);
  QTest::mouseClick(view.findChild<QPushButton*>("btn_login"), Qt::LeftButton);
}

}  // namespace

// One office process serves the whole run, while the PC's folder is new for each test. An id
// remembered by one test is therefore not found by the next; within a test, two Sessions share the
// folder, which is how a restart of the program is played.
class LoginDialogTest : public QObject {
  Q_OBJECT

 private:
  // Calls within one test give the same root, so a second Session reads what the first one stored.
  // The database server is left out on purpose of this helper's result: the sign-in has to supply
  // it.
  Settings MakeSettings() {
    Settings settings;
    settings.root = root_->path() / "Toran";
    settings.head_https = office_->https_url();
    settings.head_http = office_->http_url();
    settings.admin_app = office_->admin_url();
    settings.ca_file = office_->ca_path().string();
    return settings;
  }

  // Made once in initTestCase and kept until cleanupTestCase.
  std::unique_ptr<OfficeProcess> office_;
  // Replaced in init and emptied in cleanup; null between tests.
  std::unique_ptr<TempDir> root_;

 private slots:
  // Only the tests that go through QtUi need the registered views, as a Session builds its view
  // itself.
  void initTestCase() {
    office_ = std::make_unique<OfficeProcess>();
    RegisterDialogViews();
  }
  void cleanupTestCase() { office_.reset(); }
  void init() {
    // The watch starts before anything of the test exists, so warnings from building the forms
    // count as well.
    WatchThreadWarnings();
    root_ = std::make_unique<TempDir>();
  }
  void cleanup() {
    // Removed before the check below, because a failing QVERIFY2 leaves the function at once. By
    // now the test function has returned and its forms and store are gone.
    root_.reset();
    const QString warning = TakeThreadWarning();
    QVERIFY2(warning.isEmpty(), qPrintable(warning));
  }

  void layout() {
    Session s(MakeSettings());
    QCOMPARE(s.view.size(), QSize(400, 304));
    QVERIFY(s.view.windowFlags().testFlag(Qt::FramelessWindowHint));
    QScreen* screen = s.view.screen();
    QVERIFY(screen != nullptr);
    // Centres are whole pixels, and halving an odd size loses half of one. A sum of 2 leaves room
    // for one pixel of rounding on each axis.
    QVERIFY((s.view.frameGeometry().center() - screen->availableGeometry().center())
                .manhattanLength() <= 2);

    auto* picture = s.Find<QLabel>("img_top");
    QVERIFY(picture != nullptr);
    QCOMPARE(picture->geometry(), QRect(0, 0, 400, 179));
    // A label without a picture still has its geometry, so the picture itself is checked too, and
    // then that it has the label's size and is not cut off.
    QVERIFY(!picture->pixmap().isNull());
    QCOMPARE(picture->pixmap().size(), QSize(400, 179));

    auto* id = s.Find<QLineEdit>("txt_id");
    auto* pass = s.Find<QLineEdit>("txt_pass");
    auto* admin = s.Find<QCheckBox>("chk_adm_login");
    auto* sign_in = s.Find<QPushButton>("btn_login");
    auto* quit = s.Find<QPushButton>("btn_cancel");
    QVERIFY(id && pass && admin && sign_in && quit);
    QCOMPARE(id->width(), 140);
    QCOMPARE(id->accessibleName(), QStringLiteral("아이디"));
    QCOMPARE(pass->accessibleName(), QStringLiteral("비밀번호"));
    QCOMPARE(admin->text(), QStringLiteral("관리자앱 계정로그인"));
    QCOMPARE(sign_in->text(), QStringLiteral("사용인증"));
    QCOMPARE(quit->text(), QStringLiteral("종 료"));
    QVERIFY(!admin->accessibleName().isEmpty());
    QVERIFY(!quit->accessibleName().isEmpty());
    // Everything of the panel is below the picture and inside the dialog.
    for (QWidget* widget : std::initializer_list<QWidget*>{id, pass, admin, sign_in, quit}) {
      // The picture is 179 pixels high and starts at 0, so it covers rows 0 to 178, and 179 is the
      // first row free for the panel.
      QVERIFY2(widget->geometry().top() >= 179, qPrintable(widget->objectName()));
      QVERIFY2(s.view.rect().contains(widget->geometry()), qPrintable(widget->objectName()));
    }
    // The check box sits right of the password box, the buttons below both.
    QVERIFY(admin->geometry().left() >= pass->geometry().right());
    // The two widgets may differ in height, so their middles are compared rather than their tops.
    QVERIFY(qAbs(admin->geometry().center().y() - pass->geometry().center().y()) <= 2);
    QVERIFY(sign_in->geometry().top() > pass->geometry().bottom());
    QVERIFY(quit->geometry().left() > sign_in->geometry().right());
    // The check box's text fits.
    QVERIFY(admin->sizeHint().width() <= admin->width());

    // The password shows one "*" per character.
    QTest::keyClicks(pass, "abc");
    // The mode alone does not settle which character is drawn, as that comes from the style; hence
    // the look at the displayed text.
    QCOMPARE(pass->echoMode(), QLineEdit::Password);
    QCOMPARE(pass->displayText(), QStringLiteral("***"));
  }

  void tabOrder() {
    Session s(MakeSettings());
    // The order of the Tab stops after the id box. The check box comes after both buttons although
    // it sits beside the password box, and the fifth Tab is back at the start, which closes the
    // ring.
    QWidget* expected[] = {s.Find<QWidget>("txt_pass"), s.Find<QWidget>("btn_login"),
                           s.Find<QWidget>("btn_cancel"), s.Find<QWidget>("chk_adm_login"),
                           s.Find<QWidget>("txt_id")};
    // A first start: the focus is in the id box.
    QTRY_COMPARE(QApplication::focusWidget(), s.Find<QWidget>("txt_id"));
    for (QWidget* next : expected) {
      // The key goes to the widget that the last Tab reached, so the loop follows the real chain,
      // and the first wrong step fails the test.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), next);
    }
  }

  void ordinaryAccountWithTheKeyboard() {
    {
      // The inner block ends this Session before the next one opens the same store folder.
      Session s(MakeSettings());
      auto* id = s.Find<QLineEdit>("txt_id");
      auto* pass = s.Find<QLineEdit>("txt_pass");
      QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(id));
      // A capital letter and a trailing space: the id has to come out as "demo" below, both in the
      // main form and at the next start.
      QTest::keyClicks(id, "Demo ");
      // Return in the id box only moves on to the password. Had it tried to sign in, the empty
      // password would have brought a message, as in emptyBoxesWarn.
      QTest::keyClick(id, Qt::Key_Return);
      QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(pass));
      QVERIFY(s.view.isVisible());
      QVERIFY(s.ui.messages.empty());
      QTest::keyClicks(pass, OfficeProcess::kDemoPassword);
      // This is the Enter key of the number pad, which Qt reports apart from the Return used
      // above; both have to work.
      QTest::keyClick(pass, Qt::Key_Enter);
      QVERIFY(!s.view.isVisible());
      QVERIFY(s.ui.messages.empty());
      QCOMPARE(s.main.LoginState, std::string("T"));
      QCOMPARE(s.main.UserId, std::string("demo"));
      // The settings of this test name no database server, so this value has to come out of the
      // sign-in.
      QCOMPARE(s.main.DbServer, office_->db_server());
      // The typed password does not stay behind in the box once the dialog has gone.
      QVERIFY(pass->text().isEmpty());
    }
    // The next start remembers the id and waits for the password.
    Session s(MakeSettings());
    QCOMPARE(s.Find<QLineEdit>("txt_id")->text(), QStringLiteral("demo"));
    QVERIFY(s.Find<QLineEdit>("txt_pass")->text().isEmpty());
    QVERIFY(!s.Find<QCheckBox>("chk_adm_login")->isChecked());
    QTRY_COMPARE(QApplication::focusWidget(), s.Find<QWidget>("txt_pass"));
  }

  void administratorAccount() {
    {
      Session s(MakeSettings());
      // Ticked before the sign-in, since the tick decides which kind of account the click on the
      // button signs in.
      QTest::mouseClick(s.Find<QCheckBox>("chk_adm_login"), Qt::LeftButton);
      QTest::keyClicks(s.Find<QLineEdit>("txt_id"), "admin");
      QTest::keyClicks(s.Find<QLineEdit>("txt_pass"), "demo");
      QTest::mouseClick(s.Find<QPushButton>("btn_login"), Qt::LeftButton);
      QVERIFY(!s.view.isVisible());
      QCOMPARE(s.main.LoginState, std::string("T"));
      // "admin" was typed but the user is "demo": for an administrator the user id is not the text
      // of the box. The next start then offers that id, with the tick kept.
      QCOMPARE(s.main.UserId, std::string("demo"));
    }
    Session s(MakeSettings());
    QCOMPARE(s.Find<QLineEdit>("txt_id")->text(), QStringLiteral("demo"));
    QVERIFY(s.Find<QCheckBox>("chk_adm_login")->isChecked());
  }

  // The counterpart of refusedOtherDate: the PC's clock is right, so a wrong password must not be
  // blamed on the date.
  void refusedSameDate() {
    Session s(MakeSettings());
    QTest::keyClicks(s.Find<QLineEdit>("txt_id"), "demo");
    QTest::keyClicks(s.Find<QLineEdit>("txt_pass"), "wrong");
    QTest::mouseClick(s.Find<QPushButton>("btn_login"), Qt::LeftButton);
    QVERIFY(s.view.isVisible());
    QCOMPARE(s.ui.messages.size(), std::size_t{1});
    QCOMPARE(s.ui.messages[0].caption, std::string("사용인증"));
    QVERIFY(s.ui.messages[0].text != "컴퓨터 날짜 확인 후 사용하세요.");
    QVERIFY(!s.ui.messages[0].text.empty());
    // Empty means undecided: neither signed in ("T") nor quit ("C"), so the operator can try
    // again.
    QCOMPARE(s.main.LoginState, std::string());
  }

  void refusedOtherDate() {
    // Three days, 259,200 seconds, ahead of the real time: the date differs whatever the hour or
    // the time zone. The clock is declared before the Session, so it outlives the forms that are
    // given it.
    FixedClock later(std::time(nullptr) + 3 * 24 * 3600);
    Session s(MakeSettings(), later);
    QTest::keyClicks(s.Find<QLineEdit>("txt_id"), "demo");
    // The same id and password sign in elsewhere in these tests, so the clock is what makes the
    // difference here.
    QTest::keyClicks(s.Find<QLineEdit>("txt_pass"), "demo");
    QTest::mouseClick(s.Find<QPushButton>("btn_login"), Qt::LeftButton);
    QVERIFY(s.view.isVisible());
    QCOMPARE(s.ui.messages.size(), std::size_t{1});
    QCOMPARE(s.ui.messages[0].text, std::string("컴퓨터 날짜 확인 후 사용하세요."));
  }

  void emptyBoxesWarn() {
    Session s(MakeSettings());
    // With both boxes empty only the id is asked for; the password's turn comes once the id is
    // there. Each click brings one message and puts the focus into the box that needs text.
    QTest::mouseClick(s.Find<QPushButton>("btn_login"), Qt::LeftButton);
    QCOMPARE(s.ui.messages.size(), std::size_t{1});
    QCOMPARE(s.ui.messages[0].text, std::string("아이디를 입력하세요."));
    QCOMPARE(QApplication::focusWidget(), s.Find<QWidget>("txt_id"));
    QTest::keyClicks(s.Find<QLineEdit>("txt_id"), "demo");
    QTest::mouseClick(s.Find<QPushButton>("btn_login"), Qt::LeftButton);
    QCOMPARE(s.ui.messages.size(), std::size_t{2});
    QCOMPARE(s.ui.messages[1].text, std::string("비밀번호를 입력하세요."));
    QCOMPARE(QApplication::focusWidget(), s.Find<QWidget>("txt_pass"));
    QVERIFY(s.view.isVisible());
  }

  void serverDown() {
    Settings settings = MakeSettings();
    // Kept until the end of the test, so that the port goes on refusing while the dialog tries it.
    const RefusingLoopbackPort down;
    // Only the https address is replaced, and it is the one the ordinary sign-in depends on.
    settings.head_https = down.Url("https");
    Session s(settings);
    QTest::keyClicks(s.Find<QLineEdit>("txt_id"), "demo");
    QTest::keyClicks(s.Find<QLineEdit>("txt_pass"), "demo");
    QTest::mouseClick(s.Find<QPushButton>("btn_login"), Qt::LeftButton);
    QVERIFY(s.view.isVisible());
    QCOMPARE(s.ui.messages.size(), std::size_t{1});
    // A connection that fails is shown as an error and leaves the dialog up with the state
    // undecided.
    QCOMPARE(s.ui.messages[0].kind, MsgKind::Error);
    QCOMPARE(s.main.LoginState, std::string());
  }

  // The whole run through the program's Ui: the registry finds the view, the
  // request runs on a worker thread while the modal dialog waits.
  void signInRunThroughTheProgramsUi() {
    Settings settings = MakeSettings();
    TDMF dm(settings.StoreDir());
    RecordingQtUi ui;
    Tmainf main(dm, ui, settings);
    int tries = 0;
    // The lambda may take the locals by reference because Timer1Timer below returns only after the
    // dialog has closed, while they still exist.
    WhenTheDialogShows([&](TloginfView& view) {
      TypeAndSignIn(view, "demo", "wrong");
      ++tries;
      // Refused: the dialog stays up for another try.
      QVERIFY(view.isVisible());
      TypeAndSignIn(view, "demo", "demo");
      ++tries;
    });
    main.Timer1Timer();
    // A failing QVERIFY inside the lambda leaves only the lambda, so the count tells how far it
    // got: 0 when no dialog came, 1 when it stopped after the refused try.
    QCOMPARE(tries, 2);
    // The one message belongs to the refused try; the successful one says nothing.
    QCOMPARE(ui.messages.size(), std::size_t{1});
    QCOMPARE(ui.messages[0].caption, std::string("사용인증"));
    QCOMPARE(main.LoginState, std::string("T"));
    QVERIFY(!main.Closed());
    // The group list is filled, so the start of the program went on after the sign-in.
    QCOMPARE(main.grd_group1.DataRowCount(), 8);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
  }

  void quitThroughTheProgramsUi() {
    Settings settings = MakeSettings();
    TDMF dm(settings.StoreDir());
    RecordingQtUi ui;
    Tmainf main(dm, ui, settings);
    WhenTheDialogShows([](TloginfView& view) {
      QTest::mouseClick(view.findChild<QPushButton*>("btn_cancel"), Qt::LeftButton);
    });
    main.Timer1Timer();
    // "C" is what the quit button leaves behind, and the main form closes on it without a message.
    QCOMPARE(main.LoginState, std::string("C"));
    QVERIFY(main.Closed());
    QVERIFY(ui.messages.empty());
  }

  void quitAndEscape() {
    {
      Session s(MakeSettings());
      // Text in the password box gives the check below something to find: quitting has to empty
      // the form's copy.
      QTest::keyClicks(s.Find<QLineEdit>("txt_pass"), "typed");
      QTest::mouseClick(s.Find<QPushButton>("btn_cancel"), Qt::LeftButton);
      QVERIFY(!s.view.isVisible());
      QCOMPARE(s.main.LoginState, std::string("C"));
      QVERIFY(s.login.Closed());
      QCOMPARE(s.login.txt_pass, std::string());
    }
    Session s(MakeSettings());
    QTest::keyClicks(s.Find<QLineEdit>("txt_pass"), "typed");
    // Escape, wherever it is pressed, closes nothing: a key pressed by
    // mistake must not end the program.
    QTest::keyClick(s.Find<QLineEdit>("txt_pass"), Qt::Key_Escape);
    // Each widget gets the key for itself, because a child may handle a key before the dialog sees
    // it. The dialog comes last: a plain QDialog would close on Escape.
    QTest::keyClick(s.Find<QLineEdit>("txt_id"), Qt::Key_Escape);
    QTest::keyClick(s.Find<QPushButton>("btn_login"), Qt::Key_Escape);
    QTest::keyClick(&s.view, Qt::Key_Escape);
    QVERIFY(s.view.isVisible());
    QVERIFY(!s.login.Closed());
    QCOMPARE(s.main.LoginState, std::string());
    // Escape does not empty the box either.
    QCOMPARE(s.login.txt_pass, std::string("typed"));
    // The window's close command still closes it, LoginState as it was.
    s.view.close();
    QVERIFY(!s.view.isVisible());
    QVERIFY(s.login.Closed());
    // Closing the window is not the same as quitting by the button, which would have set "C". The
    // password is forgotten all the same, in the form and in the box.
    QCOMPARE(s.main.LoginState, std::string());
    QCOMPARE(s.login.txt_pass, std::string());
    QVERIFY(s.Find<QLineEdit>("txt_pass")->text().isEmpty());
  }

  // The whole run: an Escape in the dialog keeps it up, and the operator
  // signs in afterwards; the program goes on.
  void escapeThroughTheProgramsUi() {
    Settings settings = MakeSettings();
    TDMF dm(settings.StoreDir());
    RecordingQtUi ui;
    Tmainf main(dm, ui, settings);
    bool open_after_escape = false;
    WhenTheDialogShows([&](TloginfView& view) {
      QTest::keyClick(view.findChild<QLineEdit*>("txt_id"), Qt::Key_Escape);
      QTest::keyClick(&view, Qt::Key_Escape);
      // Noted while the dialog is up, since nothing is left to look at once Timer1Timer returns.
      // It has to be visible and still the modal window.
      open_after_escape = view.isVisible() && QApplication::activeModalWidget() == &view;
      TypeAndSignIn(view, "demo", "demo");
    });
    main.Timer1Timer();
    QVERIFY(open_after_escape);
    QCOMPARE(main.LoginState, std::string("T"));
    QVERIFY(!main.Closed());
  }
};

}  // namespace kelvane::test

// Makes the QApplication and runs the private slots as tests. The moc file is included after it
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(kelvane::test::LoginDialogTest)
#include "login_dialog_test.moc"
