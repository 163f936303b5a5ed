// What the title bars say, for an operator who reads them to the support
// desk: the main window names the program's version, the signed-in shop and
// the last exchange of the base DB with the head office (which outlives the
// program); a message box names the operation it belongs to, and one without
// a title of its own names the program.
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/mainf.h"
#include "app/view/modal_views.h"
#include "app/view/qt_ui.h"
#include "app/view/tmainf_view.h"
#include "common/global_module.h"
#include "net/transport_text.h"
#include "store/store.h"
#include "support/modal_watch.h"
#include "support/office_process.h"
#include "support/store_probe.h"
#include "support/temp_dir.h"
#include "support/thread_warnings.h"

namespace kelvane::test {

namespace {

// One start of the program on a root folder, signed in as the demo shop of
// the office.
struct Start {
  Start(const std::filesystem::path& root, const OfficeProcess& office)
      : dm(root / "ROAD"), form(dm, ui, MakeSettings(root, office)), view(form) {
    form.UserId = "demo";
    form.ChangeIp = "127.0.0.1";
    form.DbServer = office.db_server();
    ui.SetMainView(&view);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) qWarning("the main window was not exposed");
    form.Timer1.SetEnabled(false);
  }
  ~Start() { ui.SetMainView(nullptr); }
  static Settings MakeSettings(const std::filesystem::path& root, const OfficeProcess& office) {
    Settings settings;
    settings.root = root;
    settings.head_http = office.http_url();
    settings.db_server = office.db_server();
    return settings;
  }
  // What the operator's click does: the view runs the handler.
  void Click(const char* button) {
    QPushButton* found = view.button(QString::fromUtf8(button));
    QVERIFY(found != nullptr);
    found->click();
  }

  TDMF dm;
  QtUi ui;
  Tmainf form;
  TmainfView view;
};

}  // namespace

class TitlesTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { WatchThreadWarnings(); }
  void cleanup() {
    const QString warning = TakeThreadWarning();
    QVERIFY2(warning.isEmpty(), qPrintable(warning));
  }
  void initTestCase() { RegisterDialogViews(); }

  void TheMainWindowNamesVersionShopAndLastExchangeAcrossStarts() {
    OfficeProcess office;
    TempDir temp;
    const QString program = QStringLiteral("기초DB 생성 " KELVANE_VERSION);
    {
      Start start(temp.path(), office);
      QCOMPARE(start.view.windowTitle(), program);
      ExecOrFail(start.dm,
                 "INSERT INTO JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG) VALUES "
                 "('JUSO', 'A0001', '역삼동', '서울특별시', '강남구', '역삼동')");
      start.form.Company = "켈베인 데모점";
      start.Click("btn_send_jibun");
      const QString title = start.view.windowTitle();
      QVERIFY2(title.startsWith(program + QStringLiteral(" - 켈베인 데모점 | 마지막 본사저장: ")),
               qPrintable(title));
      QVERIFY2(title.endsWith(QStringLiteral("마지막 가져오기: 없음")), qPrintable(title));
    }
    // The next start, before the sign-in names the shop, still knows it.
    Start again(temp.path(), office);
    const QString title = again.view.windowTitle();
    QVERIFY2(title.startsWith(program + QStringLiteral(" | 마지막 본사저장: 20")),
             qPrintable(title));
  }

  void MessageBoxesNameTheirOperationOrTheProgram() {
    OfficeProcess office;
    TempDir temp;
    Start start(temp.path(), office);
    struct TitleCase {
      const char* name;
      std::function<void()> show;
      QString title;
    };
    const std::vector<TitleCase> cases = {
        {"no title", [&] { ShowMessageBox(start.ui, "", MsgKind::Information, "안내"); },
         QStringLiteral("기초DB 생성")},
        {"its own title",
         [&] { ShowMessageBox(start.ui, "지번DB본사저장", MsgKind::Information, "안내"); },
         QStringLiteral("지번DB본사저장")},
        {"a transfer's error",
         [&] { ShowTransportError(start.ui, "연결할 수 없습니다.", "지번DB본사저장"); },
         QStringLiteral("지번DB본사저장 오류")},
    };
    for (const TitleCase& c : cases) {
      QString seen;
      ModalWatch close([&seen](QWidget* window) {
        seen = window->windowTitle();
        qobject_cast<QMessageBox*>(window)->accept();
      });
      c.show();
      QVERIFY2(close.Acted(), c.name);
      QCOMPARE(seen, c.title);
    }
  }
};

}  // namespace kelvane::test

QTEST_MAIN(kelvane::test::TitlesTest)
#include "titles_test.moc"
