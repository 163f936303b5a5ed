// The lot-number search box of the address search puts the keyboard into
// Hangul when it takes the focus, also when the focus comes from a button or
// the grid: those take the window's input context away, and Qt gives it back
// only after the box has been told it has the focus.
#include <windows.h>
#include <imm.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "app/mainf.h"
#include "common/view/grid_widget.h"
#include "lookup/addressf.h"
#include "lookup/view/addressf_view.h"
#include "store/store.h"
#include "support/fake_ui.h"
#include "support/office_process.h"
#include "support/temp_dir.h"
#include "support/thread_warnings.h"

namespace kelvane::test {

namespace {

// The keyboard's conversion mode of the window's input context; -1 when the
// window has none now.
long ConversionMode(QWidget* window) {
  const auto handle = reinterpret_cast<HWND>(window->winId());
  HIMC context = ::ImmGetContext(handle);
  if (context == nullptr) return -1;
  DWORD conversion = 0;
  DWORD sentence = 0;
  ::ImmGetConversionStatus(context, &conversion, &sentence);
  ::ImmReleaseContext(handle, context);
  return static_cast<long>(conversion);
}

void SetConversionMode(QWidget* window, DWORD conversion) {
  const auto handle = reinterpret_cast<HWND>(window->winId());
  HIMC context = ::ImmGetContext(handle);
  QVERIFY(context != nullptr);
  DWORD old_conversion = 0;
  DWORD sentence = 0;
  ::ImmGetConversionStatus(context, &old_conversion, &sentence);
  ::ImmSetConversionStatus(context, conversion, sentence);
  ::ImmReleaseContext(handle, context);
}

}  // namespace

class HangulInputTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { WatchThreadWarnings(); }
  void cleanup() {
    const QString warning = TakeThreadWarning();
    QVERIFY2(warning.isEmpty(), qPrintable(warning));
  }

  void TheSearchBoxSwitchesToHangulWhateverHadTheFocus_data() {
    QTest::addColumn<QString>("before");
    QTest::newRow("from the search button") << QStringLiteral("btn_jibun_search");
    QTest::newRow("from the grid") << QStringLiteral("grid");
  }

  void TheSearchBoxSwitchesToHangulWhateverHadTheFocus() {
    QFETCH(QString, before);
    OfficeProcess office;
    TempDir pc;
    Settings settings;
    settings.root = pc.path();
    settings.head_http = office.http_url();
    settings.db_server = office.db_server();
    TDMF dm(settings.StoreDir());
    FakeUi ui;
    Tmainf main(dm, ui, settings);
    main.UserId = "demo";
    Taddressf form(main);
    form.Tag = 0;
    TaddressfView view(form);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));

    auto* box = view.findChild<QLineEdit*>(QStringLiteral("txt_jibun_search"));
    QVERIFY(box != nullptr);
    QTRY_VERIFY(box->hasFocus());
    // The operator had switched to Latin letters.
    SetConversionMode(&view, IME_CMODE_ALPHANUMERIC);
    QCOMPARE(ConversionMode(&view) & IME_CMODE_HANGUL, 0L);

    QWidget* other = before == QStringLiteral("grid")
                         ? static_cast<QWidget*>(view.grid())
                         : view.findChild<QPushButton*>(before);
    QVERIFY(other != nullptr);
    other->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(other->hasFocus());
    box->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(box->hasFocus());
    QTRY_VERIFY((ConversionMode(&view) & IME_CMODE_HANGUL) != 0);
  }
};

}  // namespace kelvane::test

QTEST_MAIN(kelvane::test::HangulInputTest)
#include "hangul_input_windows_test.moc"
