// The end of the Windows session (log-off, shutdown) while the program is
// idle, and while it stores a fetch of 200,000 details. Windows ends the
// process as soon as it has answered the session-end messages, so the
// program runs here as a child process of its own (a "shop") that the end of
// the session kills, and the test looks at its table files and scripts
// afterwards: the exchange was stopped, the tables were written before the
// answer, and they hold what they held before the fetch.
//
// Under Wine the messages come from `wineboot --end-session`, which sends
// them to every program with a window and then ends it; the test program
// itself has no window. On Windows the test sends them and ends the shop
// itself.
#include <windows.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/mainf.h"
#include "app/view/modal_views.h"
#include "app/view/program.h"
#include "app/view/qt_ui.h"
#include "app/view/tmainf_view.h"
#include "platform/file_system.h"
#include "platform/program_files.h"
#include "platform/view/system_end.h"
#include "store/store.h"
#include "support/large_account.h"
#include "support/office_process.h"
#include "support/press_on_statement.h"
#include "support/store_probe.h"
#include "support/temp_dir.h"
#include "support/wine.h"

namespace kelvane::test {

namespace {

namespace fs = std::filesystem;

// The end arrives while the fetch stores its first row (the statement holds
// until it does), so a small account proves what a large one would; a large
// account's time is the benchmarks'.
constexpr int kDetails = 2'000;
const char* const kSummary = "SELECT PART, count(*) FROM JIBUN GROUP BY PART ORDER BY PART";

std::string Text(const Rows& rows) {
  std::string text;
  for (const auto& row : rows) {
    for (const std::string& field : row) text += field + "|";
    text += "\n";
  }
  return text;
}

void WriteFile(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// --- the shop: the program whose session ends -------------------------------

// Answers every question with OK and notes every text in ROOT/told.
class AnsweringQtUi : public QtUi {
 public:
  explicit AnsweringQtUi(fs::path told) : told_(std::move(told)) {}
  MsgButton MessageBox(const std::string&, MsgKind, const std::string& text) override {
    std::ofstream(told_, std::ios::binary | std::ios::app) << text << "\n";
    return MsgButton::Ok;
  }
  // The fetch's question, which replaces the PC's data, is answered 확인 too.
  MsgButton AskDestructive(const std::string&, const std::string&) override {
    return MsgButton::Ok;
  }

 private:
  fs::path told_;
};

// args: idle|fetch ROOT [HTTP_URL DB_SERVER]. Marks in ROOT what it has
// reached: "before" (the rows the tables hold before the session ends) and
// "ready" (the moment the session may end).
int RunShop(int argc, char** argv) {
  QApplication app(argc, argv);
  RegisterDialogViews();
  const std::string mode = argv[2];
  Settings settings;
  settings.root = fs::path(argv[3]);
  if (mode == "fetch") {
    settings.head_http = argv[4];
    settings.db_server = argv[5];
  }
  TDMF dm(settings.StoreDir());
  AnsweringQtUi ui(settings.root / "told");
  Tmainf form(dm, ui, settings);
  form.UserId = "demo";
  form.Company = "켈베인 데모점";
  form.ChangeIp = "127.0.0.1";
  form.DbServer = settings.db_server;
  TmainfView view(form);
  ui.SetMainView(&view);
  view.show();
  // Nobody signs in here: the sign-in timer, which the window's first
  // activation starts (after the update check, which finds no server), is
  // switched off as soon as it is on. The cap only keeps an activation that
  // never comes from hanging the shop; the test then finds it not ready.
  QElapsedTimer settling;
  settling.start();
  while (!form.Timer1.enabled && settling.elapsed() < 60000) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  if (!form.Timer1.enabled) return 3;
  form.Timer1.SetEnabled(false);
  const std::unique_ptr<QObject> watch = WatchForSystemEnd([&dm] { WriteTablesForSystemEnd(dm); });
  SetExchangeStopper([&form] { form.CancelExchange(); });

  if (mode == "idle") {
    ExecOrFail(dm,
               "INSERT INTO JIBUN (PART, CODE, BIGO) VALUES ('JUSO', 'A0001', '역삼동'), "
               "('JUA0001', '0001', '래미안')");
    WriteFile(settings.root / "before", Text(SelectRows(dm, kSummary)));
    QTimer::singleShot(0, [&] { WriteFile(settings.root / "ready", ""); });
    const int result = QApplication::exec();
    // Ended here, as Windows ends a program whose session ended: what the
    // tables hold then is what the end of the session wrote, not what an
    // orderly end after the loop would have.
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(result));
    return result;
  }

  // The account goes to the head office; the fetch is to bring back the
  // half of it deleted here. The session ends while the fetch stores its
  // rows, which takes as long as the end needs to arrive.
  const auto step = [&](const char* what) {
    std::ofstream(settings.root / "steps", std::ios::binary | std::ios::app) << what << "\n";
  };
  PutLargeAccount(dm, kDetails);
  step("account put");
  form.btn_send_jibunClick();
  step("account saved");
  ExecOrFail(dm, "DELETE FROM JIBUN WHERE PART = 'JUA0002'");
  WriteFile(settings.root / "before", Text(SelectRows(dm, kSummary)));
  PressOnStatement press(dm, "INSERT INTO JIBUN", [&] {
    WriteFile(settings.root / "ready", "");
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!dm.StopRequested() && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  form.btn_receive_jibunClick();
  // Only when the session's end never came (Windows ends the process once
  // the tables are written).
  WriteFile(settings.root / "not-ended", "");
  return 0;
}

// --- the test ------------------------------------------------------------------

BOOL CALLBACK NoteWindow(HWND window, LPARAM context) {
  auto* windows = reinterpret_cast<std::vector<HWND>*>(context);
  windows->push_back(window);
  return TRUE;
}

// Ends the session of the shop `process` as Windows does: asks, tells it the
// session ends, and ends the process.
void EndTheSession(const PROCESS_INFORMATION& process) {
  if (RunningUnderWine()) {
    wchar_t command[] = L"wineboot.exe --end-session";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION wineboot{};
    ASSERT_TRUE(::CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &startup, &wineboot));
    ::WaitForSingleObject(wineboot.hProcess, 120000);
    ::CloseHandle(wineboot.hThread);
    ::CloseHandle(wineboot.hProcess);
    return;
  }
  std::vector<HWND> all;
  ::EnumWindows(&NoteWindow, reinterpret_cast<LPARAM>(&all));
  std::vector<HWND> shops;
  for (HWND window : all) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == process.dwProcessId) shops.push_back(window);
  }
  DWORD_PTR answer = 0;
  for (HWND window : shops) {
    ::SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000,
                          &answer);
  }
  for (HWND window : shops) {
    ::SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 60000,
                          &answer);
  }
  ::TerminateProcess(process.hProcess, 0);
}

class SystemEndWindowsTest : public ::testing::Test {
 protected:
  fs::path Root() const { return pc_.path() / "Toran"; }

  // Starts the shop, waits until it is ready, ends the session, and waits
  // for the shop to be gone.
  void EndTheSessionOfAShop(const std::vector<std::string>& args) {
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::vector<std::string> arguments = {PathToUtf8(self), "--shop"};
    arguments.insert(arguments.end(), args.begin(), args.end());
    std::wstring command = WindowsCommandLine(arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION shop{};
    ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &startup, &shop));
    ::CloseHandle(shop.hThread);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!fs::exists(Root() / "ready") && std::chrono::steady_clock::now() < limit &&
           ::WaitForSingleObject(shop.hProcess, 100) == WAIT_TIMEOUT) {
    }
    const bool ready = fs::exists(Root() / "ready");
    if (ready) EndTheSession(shop);
    const bool ended = ::WaitForSingleObject(shop.hProcess, 120000) == WAIT_OBJECT_0;
    if (!ended) ::TerminateProcess(shop.hProcess, 1);
    ::CloseHandle(shop.hProcess);
    ASSERT_TRUE(ready) << "the shop did not get ready; it did " << ReadFile(Root() / "steps")
                       << "and was told: " << ReadFile(Root() / "told");
    ASSERT_TRUE(ended) << "the shop did not end with the session";
  }

  // What the next start finds in the table file, and from the scripts alone.
  std::string TableFileSummary() const {
    return Text(SelectFromTableFile(Root() / "ROAD" / "JIBUN.bin", kSummary));
  }
  std::string ScriptSummary() const {
    TempDir copy;
    for (const char* name : {"JIBUN.sql", "ROAD.sql", "GROUP.sql"}) {
      const fs::path script = Root() / "ROAD" / name;
      if (fs::exists(script)) fs::copy_file(script, copy.path() / name);
    }
    TDMF from_scripts(copy.path());
    return Text(SelectRows(from_scripts, kSummary));
  }

  TempDir pc_;
};

TEST_F(SystemEndWindowsTest, AnIdleProgramWritesItsTablesBeforeItEnds) {
  fs::create_directories(Root());
  EndTheSessionOfAShop({"idle", PathToUtf8(Root())});
  const std::string before = ReadFile(Root() / "before");
  ASSERT_NE(before, "");
  EXPECT_EQ(TableFileSummary(), before);
  EXPECT_EQ(ScriptSummary(), before);
}

TEST_F(SystemEndWindowsTest, AFetchBeingStoredIsStoppedAndTheTablesStayWhole) {
  OfficeProcess office;
  fs::create_directories(Root());
  EndTheSessionOfAShop({"fetch", PathToUtf8(Root()), office.http_url(), office.db_server()});
  EXPECT_FALSE(fs::exists(Root() / "not-ended"));
  const std::string before = ReadFile(Root() / "before");
  ASSERT_NE(before, "");
  // Not a row of the fetch: the zone deleted before it stays away.
  EXPECT_EQ(before.find("JUA0002"), std::string::npos);
  EXPECT_EQ(TableFileSummary(), before);
  EXPECT_EQ(ScriptSummary(), before);
}

}  // namespace

}  // namespace kelvane::test

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "--shop") return kelvane::test::RunShop(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
