// The program started a second time on the same root folder (the operator
// double-clicks the icon twice): the real run, through the Qt Ui port, says
// that the program is already running in an information box and ends before
// it opens or makes any file.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "app/view/program.h"
#include "app/view/tmainf_view.h"
#include "common/text.h"
#include "platform/file_system.h"
#include "platform/instance_lock.h"
#include "support/temp_dir.h"
#include "support/thread_warnings.h"

namespace kelvane::test {

namespace {

struct SeenBox {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int count = 0;
};

// Answers every message box that opens with its first button, and notes it.
QTimer* AnswerBoxes(SeenBox& seen) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [&seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    ++seen.count;
    box->buttons().first()->click();
  });
  poll->start(20);
  return poll;
}

}  // namespace

class SecondStartTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { WatchThreadWarnings(); }
  void cleanup() {
    const QString warning = TakeThreadWarning();
    QVERIFY2(warning.isEmpty(), qPrintable(warning));
  }

  void secondStartIsToldAndTouchesNoFile() {
    TempDir temp;
    Settings settings;
    settings.root = temp.path() / "Toran";
    std::filesystem::create_directories(settings.root);
    // The first start holds the root folder.
    std::unique_ptr<InstanceLock> first;
    QCOMPARE(InstanceLock::TryTake(settings.root, first), InstanceLock::Outcome::kTaken);
    const std::set<std::string> before = FolderNames(settings.root);

    SeenBox seen;
    QTimer* poll = AnswerBoxes(seen);
    bool shown = false;
    const int result = RunProgram(settings, [&](TmainfView&) { shown = true; });
    delete poll;

    QCOMPARE(result, 0);
    QVERIFY(!shown);
    QCOMPARE(seen.count, 1);
    QCOMPARE(seen.title, QStringLiteral("기초DB 생성"));
    QCOMPARE(seen.text, QStringLiteral("기초DB 생성이 이미 실행 중입니다."));
    QCOMPARE(seen.icon, QMessageBox::Information);
    // No store folder, no settings file: nothing but the first start's lock.
    QCOMPARE(FolderNames(settings.root), before);
    QVERIFY(!std::filesystem::exists(settings.root / "ROAD"));
  }

  void startAfterTheFirstEndedRuns() {
    TempDir temp;
    Settings settings;
    settings.root = temp.path() / "Toran";
    std::filesystem::create_directories(settings.root);
    {
      std::unique_ptr<InstanceLock> first;
      QCOMPARE(InstanceLock::TryTake(settings.root, first), InstanceLock::Outcome::kTaken);
    }
    SeenBox seen;
    QTimer* poll = AnswerBoxes(seen);
    bool shown = false;
    // Shown, then closed at once: no update check, no sign-in.
    const int result = RunProgram(settings, [&](TmainfView& view) {
      shown = true;
      QTimer::singleShot(0, &view, [&view] { view.close(); });
    });
    delete poll;
    QCOMPARE(result, 0);
    QVERIFY(shown);
    QCOMPARE(seen.count, 0);
    QVERIFY(std::filesystem::exists(settings.root / "ROAD" / "JIBUN.bin"));
    // Every start leaves its line for the support desk.
    std::ifstream log(settings.LogPath(), std::ios::binary);
    const std::string text = Cp949ToUtf8(std::string(std::istreambuf_iterator<char>(log), {}));
    const std::string expected =
        "Start: 기초DB 생성 " KELVANE_VERSION ", root folder " + PathToUtf8(settings.root) + ", ";
    QVERIFY2(text.find(expected) != std::string::npos, text.c_str());
    QVERIFY2(text.find(", display scale ") != std::string::npos, text.c_str());
  }

  // The root folder stays taken for the whole run, not only at its start,
  // and is free again once the run has ended.
  void theRunningProgramHoldsItsRootFolderUntilItEnds() {
    TempDir temp;
    Settings settings;
    settings.root = temp.path() / "Toran";
    bool tried = false;
    InstanceLock::Outcome while_running = InstanceLock::Outcome::kFailed;
    const int result = RunProgram(settings, [&](TmainfView& view) {
      // From inside the message loop of the running program: another start
      // (a lock of its own on the same file) finds the folder taken.
      QTimer::singleShot(0, &view, [&, window = &view] {
        std::unique_ptr<InstanceLock> other;
        while_running = InstanceLock::TryTake(settings.root, other);
        tried = true;
        window->close();
      });
    });
    QCOMPARE(result, 0);
    QVERIFY(tried);
    QCOMPARE(while_running, InstanceLock::Outcome::kHeldElsewhere);
    std::unique_ptr<InstanceLock> next;
    QCOMPARE(InstanceLock::TryTake(settings.root, next), InstanceLock::Outcome::kTaken);
  }
};

}  // namespace kelvane::test

QTEST_MAIN(kelvane::test::SecondStartTest)
#include "second_start_test.moc"
