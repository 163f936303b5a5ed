// Every window of the program on the screens shops have: laptops at 125% and
// 150% display scaling, where the laid-out sizes are larger than the screen.
// Each window must open with its title bar and every button on the screen's
// available area (the taskbar left free), and the main window must keep the
// operator's size, maximised state and column widths from one start to the
// next.
//
// The screens are the offscreen platform's, one per case, side by side, each
// with the pixels and the scaling of a real laptop; the taskbar is taken off
// their height, as Windows takes it off the available area.
#include "common/view/window_fit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/mainf.h"
#include "app/view/tmainf_view.h"
#include "common/view/grid_widget.h"
#include "common/view/window_memory.h"
#include "login/loginf.h"
#include "login/view/loginf_view.h"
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

namespace {

struct ScreenCase {
  const char* name;
  int width;   // physical pixels
  int height;  // physical pixels, the taskbar included
  int scale_percent;
};

// Windows' taskbar is 48 logical pixels high (Windows 11; 40 on Windows 10).
constexpr int kTaskbarHeight = 48;

constexpr ScreenCase kScreens[] = {
    {"1920x1080 at 100%", 1920, 1080, 100},
    {"1366x768 at 100%", 1366, 768, 100},
    {"1366x768 at 125%", 1366, 768, 125},
    {"1920x1080 at 150%", 1920, 1080, 150},
    {"1280x800 at 125%", 1280, 800, 125},
    // A screen smaller than any window's laid-out size.
    {"1024x600 at 100%", 1024, 600, 100},
};

// The offscreen platform's screens: one per case, side by side.
QByteArray ScreensConfig() {
  QByteArray screens;
  int x = 0;
  for (const ScreenCase& screen : kScreens) {
    const int taskbar = kTaskbarHeight * screen.scale_percent / 100;
    if (!screens.isEmpty()) screens += ",";
    screens += QStringLiteral(R"({"name": "%1", "x": %2, "y": 0, "width": %3, "height": %4,)"
                              R"( "logicalDpi": %5, "logicalBaseDpi": 96})")
                   .arg(QString::fromUtf8(screen.name))
                   .arg(x)
                   .arg(screen.width)
                   .arg(screen.height - taskbar)
                   .arg(96 * screen.scale_percent / 100)
                   .toUtf8();
    x += screen.width;
  }
  return R"({"synchronousWindowSystemEvents": true, "windowFrameMargins": true, "screens": [)" +
         screens + "]}";
}

QScreen* ScreenNamed(const QString& name) {
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->name() == name) return screen;
  }
  return nullptr;
}

// With KELVANE_SCREENSHOTS naming a folder, the screen as the operator sees
// it: the window where it opened, the taskbar's strip below the area, in the
// screen's own pixels (for the documentation).
void SaveScreenPicture(QWidget& window, const QScreen& screen) {
  const QString folder = qEnvironmentVariable("KELVANE_SCREENSHOTS");
  if (folder.isEmpty()) return;
  const qreal scale = screen.devicePixelRatio();
  const QRect area = screen.availableGeometry();
  const int taskbar = kTaskbarHeight;
  QImage picture(QSize(area.width(), area.height() + taskbar) * scale, QImage::Format_RGB32);
  picture.setDevicePixelRatio(scale);
  picture.fill(QColor(0x3a, 0x6e, 0xa5));
  QPainter painter(&picture);
  painter.fillRect(QRect(0, area.height(), area.width(), taskbar), QColor(0x20, 0x20, 0x20));
  painter.drawPixmap(window.geometry().topLeft() - area.topLeft(), window.grab());
  painter.end();
  QString name = screen.name();
  name.replace(QLatin1Char(' '), QLatin1Char('-')).remove(QLatin1Char('%'));
  picture.save(folder + QStringLiteral("/main-window-") + name + QStringLiteral(".png"));
}

struct Program {
  Program() : dm(Root() / "ROAD"), main(dm, ui, MakeSettings()) {}
  std::filesystem::path Root() { return temp.path(); }
  Settings MakeSettings() {
    Settings settings;
    settings.root = temp.path();
    // No office: the dialogs' lists stay empty, which changes no layout.
    settings.head_http = "http://127.0.0.1:9";
    settings.db_server = "127.0.0.1:9";
    return settings;
  }
  TempDir temp;
  FakeUi ui;
  TDMF dm;
  Tmainf main;
};

}  // namespace

class WindowFitTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { WatchThreadWarnings(); }
  void cleanup() {
    const QString warning = TakeThreadWarning();
    QVERIFY2(warning.isEmpty(), qPrintable(warning));
  }

  void screensAreTheLaptops() {
    // The platform took the configuration: the logical sizes below are the
    // ones Windows gives the program at these scales.
    QScreen* laptop = ScreenNamed(QStringLiteral("1366x768 at 125%"));
    QVERIFY(laptop != nullptr);
    QCOMPARE(laptop->availableGeometry().size(), QSize(1093, 566));
    QCOMPARE(ScreenNamed(QStringLiteral("1920x1080 at 150%"))->availableGeometry().size(),
             QSize(1280, 672));
  }

  void everyWindowFits_data() {
    QTest::addColumn<QString>("screen");
    for (const ScreenCase& screen : kScreens) {
      QTest::newRow(screen.name) << QString::fromUtf8(screen.name);
    }
  }

  void everyWindowFits() {
    QFETCH(QString, screen);
    QScreen* target = ScreenNamed(screen);
    QVERIFY(target != nullptr);
    const QRect area = target->availableGeometry();

    Program program;
    TmainfView main_view(program.main);
    main_view.ShowOnScreen(target);
    QVERIFY(QTest::qWaitForWindowExposed(&main_view));
    QCOMPARE(main_view.screen(), target);
    CheckOnScreen(main_view, area);
    // The laid-out size where it fits; maximised where it does not, which
    // is what a person would do with it at once.
    const QSize laid_out(Tmainf::kClientWidth, Tmainf::kClientHeight);
    const bool fits = area.size().shrunkBy(kExpectedFrame).expandedTo(laid_out) ==
                      area.size().shrunkBy(kExpectedFrame);
    QCOMPARE(main_view.isMaximized(), !fits);
    if (fits) QCOMPARE(main_view.size(), laid_out);
    SaveScreenPicture(main_view, *target);

    Tloginf login(program.main);
    TloginfView login_view(login, &main_view);
    login_view.setScreen(target);
    login_view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&login_view));
    CheckOnScreen(login_view, area);
    login_view.hide();

    Tsetaddrf registration(program.main);
    TsetaddrfView registration_view(registration, &main_view);
    CheckDialog(registration_view, target,
                QSize(Tsetaddrf::kClientWidth, Tsetaddrf::kClientHeight));
    Taddressf search(program.main);
    TaddressfView search_view(search, &main_view);
    CheckDialog(search_view, target, QSize(Taddressf::kClientWidth, Taddressf::kClientHeight));
  }

  void layoutIsKeptAcrossStarts() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("kelvane/window.ini"));
    QScreen* target = ScreenNamed(QStringLiteral("1920x1080 at 100%"));
    const QString grid_name = QStringLiteral("grd_jibun_master");
    int widened_column = -1;
    {
      Program program;
      TmainfView view(program.main);
      view.RememberLayoutIn(path);
      view.ShowOnScreen(target);
      QVERIFY(QTest::qWaitForWindowExposed(&view));
      QCOMPARE(view.size(), QSize(Tmainf::kClientWidth, Tmainf::kClientHeight));
      view.resize(1100, 600);
      QTableView* table = view.gridWidget(grid_name)->view();
      for (int column = 1; column < table->model()->columnCount(); ++column) {
        if (!table->isColumnHidden(column)) {
          widened_column = column;
          break;
        }
      }
      QVERIFY(widened_column > 0);
      table->setColumnWidth(widened_column, table->columnWidth(widened_column) + 37);
      QVERIFY(QFile::exists(path) == false);
    }
    QVERIFY(QFile::exists(path));
    {
      Program program;
      TmainfView view(program.main);
      const int laid_out_width = view.gridWidget(grid_name)->view()->columnWidth(widened_column);
      view.RememberLayoutIn(path);
      view.ShowOnScreen(target);
      QVERIFY(QTest::qWaitForWindowExposed(&view));
      QCOMPARE(view.size(), QSize(1100, 600));
      QCOMPARE(view.isMaximized(), false);
      QCOMPARE(view.gridWidget(grid_name)->view()->columnWidth(widened_column),
               laid_out_width + 37);
      view.showMaximized();
      QTRY_VERIFY(view.isMaximized());
    }
    {
      Program program;
      TmainfView view(program.main);
      view.RememberLayoutIn(path);
      view.ShowOnScreen(target);
      QVERIFY(QTest::qWaitForWindowExposed(&view));
      QVERIFY(view.isMaximized());
      // Back from maximised: the size it had before.
      view.showNormal();
      QTRY_COMPARE(view.size(), QSize(1100, 600));
    }
  }

  void damagedLayoutFileOpensAsLaidOut_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not an ini file") << QByteArray("\x00\xff\xfe garbage \n[[[\n");
    QTest::newRow("sizes no screen has") << QByteArray(
        "[window]\nwidth=-5\nheight=99999999\nmaximised=false\n"
        "[columns]\ngrd_jibun_master\\1=-40\ngrd_jibun_master\\2=abc\n");
    QTest::newRow("empty") << QByteArray();
  }

  void damagedLayoutFileOpensAsLaidOut() {
    QFETCH(QByteArray, content);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("window.ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    Program program;
    TmainfView view(program.main);
    QTableView* table = view.gridWidget(QStringLiteral("grd_jibun_master"))->view();
    std::vector<int> laid_out;
    for (int column = 0; column < table->model()->columnCount(); ++column) {
      laid_out.push_back(table->columnWidth(column));
    }
    view.RememberLayoutIn(path);
    view.ShowOnScreen(ScreenNamed(QStringLiteral("1920x1080 at 100%")));
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.size(), QSize(Tmainf::kClientWidth, Tmainf::kClientHeight));
    for (int column = 0; column < table->model()->columnCount(); ++column) {
      QCOMPARE(table->columnWidth(column), laid_out[static_cast<std::size_t>(column)]);
    }
  }

 private:
  // A dialog opens on the area at its laid-out size where that fits, and
  // can be made smaller or larger by the person.
  void CheckDialog(QDialog& dialog, QScreen* target, QSize laid_out) {
    dialog.setScreen(target);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QRect area = target->availableGeometry();
    CheckOnScreen(dialog, area);
    if (area.size().shrunkBy(kExpectedFrame).expandedTo(laid_out) ==
        area.size().shrunkBy(kExpectedFrame)) {
      QCOMPARE(dialog.size(), laid_out);
    }
    QVERIFY(dialog.minimumSize().width() < laid_out.width());
    QVERIFY(dialog.minimumSize().height() < laid_out.height());
    QVERIFY(dialog.maximumSize().width() > laid_out.width());
    dialog.hide();
  }
};

}  // namespace kelvane::test

int main(int argc, char** argv) {
  // The screens must be known before the application starts.
  QTemporaryDir folder;
  const QString config = folder.filePath(QStringLiteral("screens.json"));
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly) || file.write(kelvane::test::ScreensConfig()) < 0) return 2;
  file.close();
  qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
  QApplication app(argc, argv);
  kelvane::test::WindowFitTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "window_fit_test.moc"
