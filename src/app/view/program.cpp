#include "app/view/program.h"

#include <QApplication>
#include <QFont>
#include <QMessageBox>
#include <QScreen>
#include <QSysInfo>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

#include "app/mainf.h"
#include "app/single_start.h"
#include "app/store_notice.h"
#include "app/view/modal_views.h"
#include "app/view/qt_ui.h"
#include "app/view/tmainf_view.h"
#include "common/view/fonts.h"
#include "platform/error_text.h"
#include "platform/file_system.h"
#include "platform/view/system_end.h"
#include "store/store.h"

namespace kelvane {

namespace {

// The tables of the run in progress, for WriteTablesBeforeSystemEnd.
TDMF* running_store = nullptr;

void Fail(const QString& text) {
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(Tmainf::kCaption), text);
  box.exec();
}

}  // namespace

std::string StartLogLine(const Settings& settings) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QString scale = screen == nullptr
                            ? QStringLiteral("unknown")
                            : QString::number(screen->logicalDotsPerInch() / 96.0 * 100.0, 'f', 0) +
                                  QStringLiteral("% (device pixel ratio ") +
                                  QString::number(screen->devicePixelRatio()) + QStringLiteral(")");
  return "Start: 기초DB 생성 " + std::string(KELVANE_VERSION) + ", root folder " +
         PathToUtf8(settings.root) + ", " + QSysInfo::prettyProductName().toStdString() + " (" +
         QSysInfo::kernelVersion().toStdString() + "), display scale " + scale.toStdString();
}

void SetUpApplication() {
  QApplication::setApplicationName(QStringLiteral("kelvane"));
  QApplication::setApplicationVersion(QStringLiteral(KELVANE_VERSION));
  QApplication::setFont(InterfaceFont());
}

int RunProgram(const Settings& settings, const std::function<void(TmainfView&)>& on_shown,
               const QString& layout_path) {
  std::error_code error;
  std::filesystem::create_directories(settings.root, error);
  if (!std::filesystem::is_directory(settings.root)) {
    Fail(QStringLiteral("폴더를 만들 수 없습니다: ") +
         QString::fromStdU16String(settings.root.u16string()));
    return 1;
  }

  QtUi ui;
  // One program per root folder: a second start says so and ends here,
  // before any file is opened.
  const RootClaim claim = ClaimRootFolder(settings.root, ui);
  if (!claim.go_on) return 0;

  // The main window's form works on the data module from its construction, so
  // the module is made first; either way the tables are loaded before the
  // window is first shown.
  std::unique_ptr<TDMF> dm;
  try {
    dm = std::make_unique<TDMF>(settings.StoreDir());
  } catch (const std::exception& failure) {
    Fail(QStringLiteral("자료를 열 수 없습니다: ") + QString::fromUtf8(ErrorText(failure)));
    return 1;
  }

  dm->WriteLog(StartLogLine(settings));
  // Told once a start to the support desk, which may be asked why a server
  // written there is not the one the program talks to.
  if (const std::string ignored = IgnoredRootKeysText(settings); !ignored.empty()) {
    dm->WriteLog(ignored);
  }

  int result = 0;
  running_store = dm.get();
  {
    Tmainf mainf(*dm, ui, settings);
    SetExchangeStopper([&mainf] { mainf.CancelExchange(); });
    RegisterDialogViews();
    TmainfView view(mainf);
    ui.SetMainView(&view);
    view.RememberLayoutIn(layout_path);
    view.ShowOnScreen();
    if (on_shown) on_shown(view);
    try {
      result = QApplication::exec();
    } catch (...) {
      // The tables are still written below.
      result = 1;
    }
    ui.SetMainView(nullptr);
    SetExchangeStopper({});
  }
  // Written on every way out: a close by the operator, a failed or quit
  // sign-in, a close before the sign-in, a stop signal. What could not be
  // written is told.
  running_store = nullptr;
  CloseStore(*dm, ui);
  return result;
}

void WriteTablesBeforeSystemEnd() {
  if (running_store != nullptr) WriteTablesForSystemEnd(*running_store);
}

void WriteTablesForSystemEnd(TDMF& dm) {
  // An exchange's worker may be using the store right now.
  const std::lock_guard<std::mutex> lock(dm.WorkerLock());
  dm.DataModuleDestroy();
}

}  // namespace kelvane
