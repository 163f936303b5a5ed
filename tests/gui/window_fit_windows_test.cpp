// The program's windows on Windows' own window system, where the frame and
// the title bar are the system's: at the display scaling the test is started
// with (KELVANE_TEST_SCALE, a laptop's 125% or 150%), the main
// window and the dialogs open with their title bars and every button on the
// available area.
#include <QApplication>
#include <QScreen>
#include <QtTest>

#include "app/mainf.h"
#include "app/view/tmainf_view.h"
#include "lookup/addressf.h"
#include "lookup/setaddrf.h"
#include "lookup/view/addressf_view.h"
#include "lookup/view/setaddrf_view.h"
#include "store/store.h"
#include "support/fake_ui.h"
#include "support/on_screen.h"
#include "support/temp_dir.h"
#include "support/thread_warnings.h"

namespace kelvane::test {

class WindowFitWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { WatchThreadWarnings(); }
  void cleanup() {
    const QString warning = TakeThreadWarning();
    QVERIFY2(warning.isEmpty(), qPrintable(warning));
  }

  void windowsFitTheScaledScreen() {
    TempDir temp;
    Settings settings;
    settings.root = temp.path();
    // No office: the dialogs' lists stay empty, which changes no layout.
    settings.head_http = "http://127.0.0.1:9";
    settings.db_server = "127.0.0.1:9";
    FakeUi ui;
    TDMF dm(settings.StoreDir());
    Tmainf main(dm, ui, settings);
    TmainfView view(main);
    view.ShowOnScreen();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QRect area = view.screen()->availableGeometry();
    // The scale the case names is the one the windows are drawn at.
    const double scale = qEnvironmentVariable("KELVANE_TEST_SCALE", QStringLiteral("1")).toDouble();
    QVERIFY2(qFuzzyCompare(view.devicePixelRatioF(), scale),
             qPrintable(QString::number(view.devicePixelRatioF())));
    qInfo("scale %s, available area %dx%d, frame %d,%d,%d,%d, maximised %d",
          qgetenv("QT_SCALE_FACTOR").constData(), area.width(), area.height(),
          view.windowHandle()->frameMargins().left(), view.windowHandle()->frameMargins().top(),
          view.windowHandle()->frameMargins().right(), view.windowHandle()->frameMargins().bottom(),
          view.isMaximized());
    CheckOnScreen(view, area);
    // The frame the system drew is the one the placement allowed for.
    const QRect frame = view.frameGeometry();
    if (!view.isMaximized()) QVERIFY(area.contains(frame.topLeft()));

    Tsetaddrf registration(main);
    TsetaddrfView registration_view(registration, &view);
    registration_view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&registration_view));
    CheckOnScreen(registration_view, area);
    QVERIFY(area.contains(registration_view.frameGeometry().topLeft()));
    registration_view.hide();

    Taddressf search(main);
    TaddressfView search_view(search, &view);
    search_view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&search_view));
    CheckOnScreen(search_view, area);
    QVERIFY(area.contains(search_view.frameGeometry().topLeft()));
    search_view.hide();
  }
};

}  // namespace kelvane::test

int main(int argc, char** argv) {
  // Wine does not hand QT_* variables to a Windows program: the scale comes
  // under a name of the test's own.
  const QByteArray scale = qgetenv("KELVANE_TEST_SCALE");
  if (!scale.isEmpty()) qputenv("QT_SCALE_FACTOR", scale);
  QApplication app(argc, argv);
  kelvane::test::WindowFitWindowsTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "window_fit_windows_test.moc"
