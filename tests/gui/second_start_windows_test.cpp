// The operator starts kelvane.exe again while it runs, its window minimized
// behind another program: the second start says that the program is already
// running, brings the running window back to the front and ends.
#include <windows.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QtTest>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "app/mainf.h"
#include "app/view/qt_ui.h"
#include "app/view/tmainf_view.h"
#include "platform/file_system.h"
#include "platform/instance_lock.h"
#include "platform/program_files.h"
#include "store/store.h"
#include "support/temp_dir.h"
#include "support/thread_warnings.h"

namespace kelvane::test {

namespace {

struct BoxOfProcess {
  DWORD process_id = 0;
  HWND found = nullptr;
};

BOOL CALLBACK FindVisibleWindow(HWND window, LPARAM context) {
  auto* box = reinterpret_cast<BoxOfProcess*>(context);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  if (owner != box->process_id || !::IsWindowVisible(window)) return TRUE;
  box->found = window;
  return FALSE;
}

// Turns the loop until `done` or `limit_ms` has passed.
template <typename Done>
bool WaitFor(Done done, int limit_ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > limit_ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

}  // namespace

class SecondStartWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { WatchThreadWarnings(); }
  void cleanup() {
    const QString warning = TakeThreadWarning();
    QVERIFY2(warning.isEmpty(), qPrintable(warning));
  }

  void TheSecondStartBringsTheRunningWindowBack() {
    TempDir pc;
    Settings settings;
    settings.root = pc.path() / "Toran";
    std::filesystem::create_directories(settings.root);
    // The first start: its claim on the folder and its main window.
    std::unique_ptr<InstanceLock> lock;
    QCOMPARE(InstanceLock::TryTake(settings.root, lock), InstanceLock::Outcome::kTaken);
    TDMF dm(settings.StoreDir());
    QtUi ui;
    Tmainf form(dm, ui, settings);
    form.Timer1.SetEnabled(false);  // nobody signs in here
    TmainfView view(form);
    ui.SetMainView(&view);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const auto main_window = reinterpret_cast<HWND>(view.winId());
    // The operator went on in another program and minimized this one.
    QWidget other;
    other.setWindowTitle(QStringLiteral("다른 프로그램"));
    other.resize(300, 200);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    view.showMinimized();
    other.activateWindow();
    QVERIFY(WaitFor([&] { return ::IsIconic(main_window) != FALSE; }, 10000));
    form.Timer1.SetEnabled(false);

    const std::set<std::string> names_before = FolderNames(settings.root);
    std::wstring command =
        WindowsCommandLine({KELVANE_PROGRAM, "--root", PathToUtf8(settings.root)});
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION second{};
    QVERIFY(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &second));
    ::CloseHandle(second.hThread);

    // It tells the operator in a box of its own, which the operator closes.
    BoxOfProcess box{second.dwProcessId};
    const bool box_seen = WaitFor(
        [&] {
          form.Timer1.SetEnabled(false);
          box.found = nullptr;
          ::EnumWindows(&FindVisibleWindow, reinterpret_cast<LPARAM>(&box));
          return box.found != nullptr;
        },
        60000);
    if (box_seen) {
      wchar_t title[64] = {};
      ::GetWindowTextW(box.found, title, 64);
      QCOMPARE(QString::fromWCharArray(title), QStringLiteral("기초DB 생성"));
      ::PostMessageW(box.found, WM_CLOSE, 0, 0);
    }
    const bool ended = WaitFor(
        [&] { return ::WaitForSingleObject(second.hProcess, 0) == WAIT_OBJECT_0; }, 60000);
    DWORD exit_code = 1;
    ::GetExitCodeProcess(second.hProcess, &exit_code);
    if (!ended) ::TerminateProcess(second.hProcess, 1);
    ::CloseHandle(second.hProcess);
    QVERIFY(box_seen);
    QVERIFY(ended);
    QCOMPARE(exit_code, DWORD{0});

    // The running window is back, in front.
    QVERIFY(WaitFor([&] { return ::IsIconic(main_window) == FALSE; }, 10000));
    QVERIFY(WaitFor([&] { return ::GetForegroundWindow() == main_window; }, 10000));
    // The second start opened and made no file.
    QCOMPARE(FolderNames(settings.root), names_before);
    ui.SetMainView(nullptr);
  }
};

}  // namespace kelvane::test

QTEST_MAIN(kelvane::test::SecondStartWindowsTest)
#include "second_start_windows_test.moc"
