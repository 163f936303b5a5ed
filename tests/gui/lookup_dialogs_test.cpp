// The address search and auto-registration dialogs on screen (offscreen),
// typed into and clicked like a person would, against a real kelvane-office.
#include <QApplication>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>
#include <string>

#include "app/mainf.h"
#include "app/view/modal_views.h"
#include "app/view/qt_ui.h"
#include "app/view/tmainf_view.h"
#include "common/view/grid_widget.h"
#include "lookup/addressf.h"
#include "lookup/setaddrf.h"
#include "lookup/view/addressf_view.h"
#include "lookup/view/setaddrf_view.h"
#include "store/store.h"
#include "support/fake_ui.h"
#include "support/modal_watch.h"
#include "support/office_process.h"
#include "support/store_probe.h"
#include "support/temp_dir.h"
#include "support/thread_warnings.h"

namespace kelvane::test {

namespace {

// A main window signed in at the office, on a store of its own.
struct Program {
  // Without a `port` the messages go to the FakeUi kept here;
  // mainWindowButtonsOpenTheRegisteredViews passes a QtUi so that real dialogs open. The user id
  // and the database server are set by hand, so no sign-in has to run first.
  explicit Program(const OfficeProcess& office, Ui* port = nullptr)
      : settings(MakeSettings(office, dir.path())),
        dm(settings.StoreDir()),
        main(dm, port != nullptr ? *port : fake, settings) {
    main.UserId = "demo";
    main.DbServer = office.db_server();
  }

  // Static because it runs in the initializer list, while the object is still being built; it
  // works only on its arguments.
  static Settings MakeSettings(const OfficeProcess& office, const std::filesystem::path& root) {
    Settings settings;
    settings.root = root;
    settings.head_http = office.http_url();
    settings.db_server = office.db_server();
    return settings;
  }

  // The order counts: the settings need the folder's path, the store needs the settings, and the
  // main form needs the store and the Ui. Torn down in reverse, the store is gone before the
  // folder is removed.
  TempDir dir;
  FakeUi fake;
  Settings settings;
  TDMF dm;
  Tmainf main;
};

// Puts two zones and three details into the office's base data. Fields end with "|" and records
// with "||". The details carry the code of the first zone, so A0001 has three and A0002 has none;
// the registration test counts on these numbers.
void SeedBaseDb(const OfficeProcess& office) {
  // The two saves differ only in the command, the parameter that carries the list, and the list
  // itself.
  for (const auto& [command, field, list] :
       {std::tuple{"zoneaddresssave", "param8",
                   "A0001|서울특별시 영등포구 여의도동|서울특별시|영등포구|여의도동|x||"
                   "A0002|경기도 양평군 양평읍 양근리|경기도|양평군|양평읍|양근리||"},
        std::tuple{"zonedetailsave", "param9",
                   "JUA0001|0001|공작|21-2|1||JUA0001|0002|광장|28|0||JUA0001|0003|삼부|"
                   "17|0||"}}) {
    HttpReply reply = office.Post(OfficeListener::kHttp, office_path::kEdit2,
                                  {{"key1", command},
                                   {"key2", OfficeProcess::Key2()},
                                   {"param1", "demo"},
                                   {"param6", "켈베인 데모점"},
                                   {"param7", "127.0.0.1"},
                                   {field, list},
                                   {"param10", "1|아파트||"}});
    // A reply that arrives is not enough: the office has to report "1" in its results, or the test
    // would go on with lists that were not stored.
    QVERIFY2(reply.ok() && reply.body.find("\"results\":\"1\"") != std::string::npos,
             reply.body.c_str());
  }
}

// The literals are taken as UTF-8, which keeps the Hangul intact whatever the system's own code
// page is.
QString Qs(const char* text) { return QString::fromUtf8(text); }

// Hangul arrives through the input method, as committed syllables.
void TypeHangul(QWidget* box, const QString& text) {
  // The event is sent straight to the box, so neither a Hangul keyboard nor the focus is needed.
  // sendEvent has delivered it by the time it returns, and the event can live on the stack.
  QInputMethodEvent event;
  event.setCommitString(text);
  QApplication::sendEvent(box, &event);
}

}  // namespace

// The tests share one office but have a store each. The test that saves into the office starts one
// of its own, so its zones do not turn up in the others.
class LookupDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { office_ = std::make_unique<OfficeProcess>(); }
  void cleanupTestCase() { office_.reset(); }
  void init() { WatchThreadWarnings(); }
  void cleanup() {
    const QString warning = TakeThreadWarning();
    QVERIFY2(warning.isEmpty(), qPrintable(warning));
  }

  void addressDialogInLotNumberMode() {
    Program program(*office_);
    Taddressf form(program.main);
    // Tag is set before the view is built: 0 shows the lot-number row, 1 the road-name row.
    form.Tag = 0;
    TaddressfView view(form);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    QCOMPARE(view.windowTitle(), Qs("주소찾기"));
    QCOMPARE(view.size(), QSize(784, 562));
    auto* pnl_jibun = view.findChild<QWidget*>("pnl_jibun");
    auto* pnl_road = view.findChild<QWidget*>("pnl_road");
    QVERIFY(pnl_jibun != nullptr && pnl_road != nullptr);
    QVERIFY(pnl_jibun->isVisible());
    QVERIFY(!pnl_road->isVisible());
    QCOMPARE(pnl_jibun->height(), 46);
    // The row that shows sits at the top; the hidden one takes no space above it.
    QCOMPARE(pnl_jibun->y(), 0);
    auto* hint = view.findChild<QLabel*>("pnl_jibun_hint");
    QVERIFY(hint != nullptr);
    QCOMPARE(hint->text(),
             Qs("시/구/군을 입력하세요.(예 : 서울 영등포구->영등포, 경기 고양시->고양)"));
    QVERIFY(hint->frameShape() != QFrame::NoFrame);
    for (const char* name : {"btn_jibun_search", "btn_road_search"}) {
      QCOMPARE(view.findChild<QPushButton*>(name)->text(), Qs("주소찾기"));
    }
    for (const char* name : {"btn_jibun_save", "btn_road_save"}) {
      QCOMPARE(view.findChild<QPushButton*>(name)->text(), Qs("주소저장"));
    }
    auto* box = view.findChild<QLineEdit*>("txt_jibun_search");
    QVERIFY(box != nullptr);
    QVERIFY(view.findChild<QLineEdit*>("txt_road_search") != nullptr);
    // Focus arrives through the event loop, so this is retried rather than checked once.
    QTRY_VERIFY(box->hasFocus());

    GridWidget* grid = view.grid();
    QCOMPARE(grid->objectName(), QStringLiteral("grd_address"));
    QCOMPARE(grid->view()->horizontalHeader()->sectionSize(0), 60);
    QCOMPARE(grid->view()->horizontalHeader()->sectionSize(2), 210);
    // These columns belong to the grid's data but are not shown to the operator.
    for (int col = 5; col <= 7; ++col) QVERIFY(grid->view()->isColumnHidden(col));
    // One row is there before a search, which is why a later count of 1 says little by itself.
    QCOMPARE(grid->model()->rowCount(), 1);

    // Typed, the last syllable still being composed when Enter comes: it is
    // searched for with the rest.
    TypeHangul(box, Qs("영등"));
    QCOMPARE(form.txt_jibun_search, std::string("영등"));
    // Composing text without a commit: the form still holds only the first two syllables at this
    // point, as checked above.
    QInputMethodEvent composing(Qs("포"), {});
    QApplication::sendEvent(box, &composing);
    QTest::keyClick(box, Qt::Key_Return);
    // Return has taken in the open syllable before the search ran: "영등" and "포" make "영등포".
    QCOMPARE(form.txt_jibun_search, std::string("영등포"));
    QVERIFY(grid->model()->rowCount() > 10);
    // The model counts rows from 0, while the grid's own calls, such as Cell and IndexOf, start
    // the data at 1: row 0 here is row 1 there.
    QCOMPARE(grid->model()->index(0, 1).data().toString(), Qs("서울특별시"));
    QCOMPARE(grid->model()->index(0, 0).data(Qt::CheckStateRole).toInt(),
             static_cast<int>(Qt::Unchecked));

    // A ticked row saved: a zone in the table, the dialog closes.
    QVERIFY(grid->model()->setData(grid->model()->index(0, 0), Qt::Checked, Qt::CheckStateRole));
    QTest::mouseClick(view.findChild<QPushButton*>("btn_jibun_save"), Qt::LeftButton);
    // The form closes within the click; the window may follow a little later, hence the retry
    // below.
    QVERIFY(form.Closed());
    QTRY_VERIFY(!view.isVisible());
    // The save reached the main window's list too, and the first zone of an empty store has the
    // code A0001.
    QCOMPARE(program.main.grd_jibun_master.DataRowCount(), 1);
    QCOMPARE(program.main.grd_jibun_master.Cell(1, jibun_master_col::kCode), std::string("A0001"));
  }

  void addressDialogInRoadModeSearchesByButton() {
    Program program(*office_);
    Taddressf form(program.main);
    form.Tag = 1;
    TaddressfView view(form);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(!view.findChild<QWidget*>("pnl_jibun")->isVisible());
    auto* pnl_road = view.findChild<QWidget*>("pnl_road");
    QVERIFY(pnl_road->isVisible());
    // At the top, so the hidden lot-number row leaves no gap.
    QCOMPARE(pnl_road->y(), 0);
    // The road-name row's own hint, in the text the operator reads.
    auto* hint = view.findChild<QLabel*>("pnl_road_hint");
    QVERIFY(hint != nullptr);
    QVERIFY(hint->isVisible());
    // Compared as UTF-8 bytes, so the check does not depend on how the compiler reads Hangul in
    // this source.
    QCOMPARE(
        hint->text().toUtf8(),
        QByteArray("\xEC\x8B\x9C/\xEA\xB5\xAC/\xEA\xB5\xB0\xEC\x9D\x84 "
                   "\xEC\x9E\x85\xEB\xA0\xA5\xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94.(\xEC\x98\x88 : "
                   "\xEC\x84\x9C\xEC\x9A\xB8 \xEC\x98\x81\xEB\x93\xB1\xED\x8F\xAC\xEA\xB5\xAC->"
                   "\xEC\x98\x81\xEB\x93\xB1\xED\x8F\xAC, \xEA\xB2\xBD\xEA\xB8\xB0 "
                   "\xEA\xB3\xA0\xEC\x96\x91\xEC\x8B\x9C->\xEA\xB3\xA0\xEC\x96\x91)"));
    QVERIFY(hint->frameShape() != QFrame::NoFrame);
    auto* box = view.findChild<QLineEdit*>("txt_road_search");
    QTRY_VERIFY(box->hasFocus());
    TypeHangul(box, Qs("양평"));
    QTest::mouseClick(view.findChild<QPushButton*>("btn_road_search"), Qt::LeftButton);
    // The count alone would not show a hit, since a grid can have one row before a search; the
    // district's name in the row does.
    QCOMPARE(view.grid()->model()->rowCount(), 1);
    QCOMPARE(view.grid()->model()->index(0, 2).data().toString(), Qs("양평군"));
    QCOMPARE(view.grid()->model()->index(0, 3).data().toString(), QString());
    // A row ticked as the operator ticks it, then the window's close box:
    // nothing is saved and the zone list is not reloaded.
    QTableView* table = view.grid()->view();
    // A real click in the middle of the check box cell, not a value set in the model, so the way
    // from the mouse to the form's tick is covered.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(view.grid()->IndexOf(1, 0)).center());
    // Without this the checks below could pass only because nothing was ticked.
    QVERIFY(form.grd_address.IsTicked(1));
    // Written into the main window's list as a trace: a reload would replace it with what the
    // store holds.
    program.main.grd_road_master.SetCell(1, 1, "reload marker");
    view.close();
    QVERIFY(form.Closed());
    QVERIFY(!view.isVisible());
    // Looks into the store itself, since the list on screen would not show a zone that was saved
    // without a reload.
    QVERIFY(SelectRows(program.dm, "SELECT * FROM ROAD").empty());
    QCOMPARE(program.main.grd_road_master.DataRowCount(), 1);
    QCOMPARE(program.main.grd_road_master.Cell(1, 1), std::string("reload marker"));
    // The same ticked row saved does add the zone: the test can tell.
    Taddressf again(program.main);
    again.Tag = 1;
    // No view is built for this form, so the test makes the call that belongs to showing it and
    // then uses the handlers directly.
    again.FormShow();
    again.txt_road_search = "양평";
    again.btn_road_searchClick();
    again.grd_address.SetCheck(1, CheckState::Ticked);
    // The one save handler serves both modes: with Tag 1 it writes the zone to ROAD.
    again.btn_jibun_saveClick();
    // The district was found without a smaller unit below it, so DONG is empty and GUGUN holds the
    // name.
    QCOMPARE(SelectRows(program.dm, "SELECT DONG, GUGUN FROM ROAD WHERE PART = 'ROAD'"),
             (Rows{{"", "양평군"}}));
  }

  void setAddrDialogShowsItsGridsAndRegisters() {
    OfficeProcess office;
    // Stored before the view is shown, because the dialog fetches its lists when it opens.
    SeedBaseDb(office);
    Program program(office);
    Tsetaddrf form(program.main);
    TsetaddrfView view(form);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    QCOMPARE(view.windowTitle(), Qs("자동 추가 주소 등록"));
    QCOMPARE(view.size(), QSize(1008, 615));
    QCOMPARE(view.masterGrid()->width(), 295);
    QCOMPARE(view.findChild<QWidget*>("pnl_change")->width(), 375);
    // The detail grid takes what the other two leave: 1008 - 295 - 375 = 338.
    QCOMPARE(view.detailGrid()->width(), 1008 - 295 - 375);
    QCOMPARE(view.findChild<QLabel*>("lbl_change")->text(), Qs("등록된 자료"));
    QCOMPARE(view.findChild<QPushButton*>("btn_jibun_close")->text(), Qs("닫 기"));
    QCOMPARE(view.findChild<QPushButton*>("btn_jibun_save")->text(), Qs("선택항목등록"));
    QCOMPARE(view.findChild<QPushButton*>("btn_jibun_del")->text(), Qs("선택항목삭제"));
    QCOMPARE(view.findChild<QLabel*>("lbl_notice")->text(),
             Qs("주소를 본사서버에 저장한 다음 처리하시기 바라며 동별로 등록해 주세요.\n"
                "등록된 주소는 5일간  업소에서 사용하는 프로그램에 자동 추가됩니다."));
    QCOMPARE(view.findChild<QWidget*>("pnl_bottom")->height(), 40);
    for (const char* name :
         {"grd_jibun_master_search", "grd_jibun_detail_search", "grd_jibun_addr_change_search"}) {
      // The name is the failure message, so the report tells which of the three boxes is not
      // there.
      QVERIFY2(view.findChild<QLineEdit*>(name) != nullptr, name);
    }
    QCOMPARE(view.changeGrid()->view()->horizontalHeader()->sectionSize(1), 120);
    QVERIFY(view.changeGrid()->view()->isColumnHidden(4));

    // The lists arrive once the window shows.
    QTRY_COMPARE(view.masterGrid()->model()->rowCount(), 2);
    QCOMPARE(view.masterGrid()->model()->index(0, 1).data().toString(),
             Qs("서울특별시 영등포구 여의도동"));

    // A click on a zone lists its details.
    QTableView* master = view.masterGrid()->view();
    // The click has to land inside the zone's text cell, so its place is asked of the view.
    // IndexOf(1, 1) is the first zone, A0001.
    QTest::mouseClick(master->viewport(), Qt::LeftButton, {},
                      master->visualRect(view.masterGrid()->IndexOf(1, 1)).center());
    // All three seeded details belong to this zone; they may arrive after the click, hence the
    // retry.
    QTRY_COMPARE(view.detailGrid()->model()->rowCount(), 3);

    // The detail search finds the text anywhere in a cell (삼부), as every
    // grid's search does; Enter goes on to the next match, here the same.
    TypeHangul(view.detailSearch(), Qs("부"));
    // "부" is the second syllable of "삼부", so a search from the start of the cell would miss it.
    // Row 2 is the third detail.
    QCOMPARE(view.detailGrid()->view()->currentIndex().row(), 2);
    QTest::keyClick(view.detailSearch(), Qt::Key_Return);
    // The only match is the current row, so the search goes round and comes back to it.
    QCOMPARE(view.detailGrid()->view()->currentIndex().row(), 2);
    // Return in a dialog can press a default button; here it must stay with the search and leave
    // the dialog open.
    QVERIFY(view.isVisible());

    // Register the first detail.
    QVERIFY(view.detailGrid()->model()->setData(view.detailGrid()->model()->index(0, 0),
                                                Qt::Checked, Qt::CheckStateRole));
    QTest::mouseClick(view.findChild<QPushButton*>("btn_jibun_save"), Qt::LeftButton);
    // The whole list is compared, so this is also the only message since the dialog opened.
    QCOMPARE(program.fake.MessageTexts(), std::vector<std::string>{"등록 성공"});
    // The registered detail shows up in the middle grid without the dialog being opened again.
    QCOMPARE(view.changeGrid()->model()->rowCount(), 1);
    QCOMPARE(view.changeGrid()->model()->index(0, 2).data().toString(), Qs("공작"));

    QTest::mouseClick(view.findChild<QPushButton*>("btn_jibun_close"), Qt::LeftButton);
    QVERIFY(form.Closed());
    QTRY_VERIFY(!view.isVisible());
  }

  void mainWindowButtonsOpenTheRegisteredViews() {
    // QtUi finds a dialog's view through this registration, so it comes before the first button.
    RegisterDialogViews();
    // Declared before the program, which keeps a reference to it, and so destroyed after it.
    QtUi ui;
    Program program(*office_, &ui);
    // Each button opens its dialog, the address search in the mode of its
    // page: Tag 0 and the lot-number search row, or Tag 1 and the road-name
    // row. (-1: not an address search.)
    struct Opener {
      // A pointer to the member function lets one loop press three different buttons.
      void (Tmainf::*handler)();
      const char* name;
      int tag;
      const char* search_row;
    };
    for (const Opener& opener :
         {Opener{&Tmainf::btn_jibun_master_saveClick, "addressf", 0, "pnl_jibun"},
          Opener{&Tmainf::btn_road_master_saveClick, "addressf", 1, "pnl_road"},
          Opener{&Tmainf::btn_auto_addrClick, "setaddrf", -1, nullptr}}) {
      // Fresh for each button, so a dialog that does not come cannot pass on what the last one
      // left here.
      QString seen;
      int tag = -1;
      QString rows_shown;
      // The registration dialog asks the head office for its lists before
      // it opens, so its time to show is the office's; the watch waits for it.
      ModalWatch watch([&](QWidget* modal) {
        // Runs while the handler below is still waiting in its modal dialog, which is why the
        // watch is made before the handler is called.
        seen = modal->objectName();
        // Null for the registration dialog; tag then keeps its -1 and rows_shown stays empty, as
        // its entry in the list expects.
        if (auto* address = qobject_cast<TaddressfView*>(modal)) {
          tag = address->form().Tag;
          for (const char* row : {"pnl_jibun", "pnl_road"}) {
            // The names are strung together, so two rows visible at once would give
            // "pnl_jibunpnl_road" and fail the comparison.
            if (modal->findChild<QWidget*>(row)->isVisible())
              rows_shown += QString::fromLatin1(row);
          }
        }
        // Lets the handler return; with the dialog left open the test would wait on.
        modal->close();
      });
      (program.main.*opener.handler)();
      // Checked first, because for the registration dialog the starting values of tag and
      // rows_shown are already the expected ones.
      QVERIFY2(watch.Acted(), opener.name);
      QCOMPARE(seen, QString::fromLatin1(opener.name));
      QCOMPARE(tag, opener.tag);
      // A null name stands for no search row and is compared as an empty string.
      QCOMPARE(rows_shown, QString::fromLatin1(opener.search_row ? opener.search_row : ""));
    }
  }

 private:
  // Started once before the first test and stopped after the last.
  std::unique_ptr<OfficeProcess> office_;
};

}  // namespace kelvane::test

// Supplies main() with a QApplication, which the widgets need before the first of them is made.
QTEST_MAIN(kelvane::test::LookupDialogsTest)
#include "lookup_dialogs_test.moc"
