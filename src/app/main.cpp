// Entry point of the desktop program: the application, the settings of this
// run, the data module with its tables, the main window, the message loop,
// and the tables written back on every way out.
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QFont>
#include <QMessageBox>
#include <QSocketNotifier>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/mainf.h"
#include "app/update_apply.h"
#include "app/view/modal_views.h"
#include "app/view/qt_ui.h"
#include "app/view/tmainf_view.h"
#include "common/settings.h"
#include "store/store.h"

namespace {

// SIGTERM and SIGINT end the message loop the ordinary way, so the tables are
// written as on a close. A signal handler may only write to a descriptor; the
// loop reads the other end.
int signal_pipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(signal_pipe[0], &byte, 1);
}

std::unique_ptr<QSocketNotifier> CatchStopSignals() {
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signal_pipe) != 0) return nullptr;
  auto notifier = std::make_unique<QSocketNotifier>(signal_pipe[1], QSocketNotifier::Read);
  QObject::connect(notifier.get(), &QSocketNotifier::activated, [] {
    char byte = 0;
    [[maybe_unused]] const ssize_t got = ::read(signal_pipe[1], &byte, 1);
    // Ends every loop, also a modal dialog's and an exchange's wait.
    QCoreApplication::exit(0);
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  return notifier;
}

void Fail(const QString& text) {
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kelvane::Tmainf::kCaption), text);
  box.exec();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("kelvane"));
  QApplication::setApplicationVersion(QStringLiteral(KELVANE_VERSION));
  // The Korean interface reads best in Nanum; the grids use NanumGothicCoding.
  QFont font(QStringLiteral("NanumGothic"));
  font.setPixelSize(12);
  QApplication::setFont(font);

  // Qt has taken its own options out of the arguments by now.
  std::vector<std::string> args;
  const QStringList arguments = QApplication::arguments();
  for (qsizetype i = 1; i < arguments.size(); ++i) args.push_back(arguments[i].toStdString());
  const kelvane::Settings settings = kelvane::LoadSettings(args);

  std::error_code error;
  std::filesystem::create_directories(settings.root, error);
  if (!std::filesystem::is_directory(settings.root)) {
    Fail(QStringLiteral("폴더를 만들 수 없습니다: ") +
         QString::fromStdString(settings.root.string()));
    return 1;
  }

  // The main window's form works on the data module from its construction, so
  // the module is made first; either way the tables are loaded before the
  // window is first shown.
  std::unique_ptr<kelvane::TDMF> dm;
  try {
    dm = std::make_unique<kelvane::TDMF>(settings.StoreDir());
  } catch (const std::exception& failure) {
    Fail(QStringLiteral("자료를 열 수 없습니다: ") + QString::fromLocal8Bit(failure.what()));
    return 1;
  }

  int result = 0;
  {
    kelvane::QtUi ui;
    kelvane::Tmainf mainf(*dm, ui, settings);
    kelvane::RegisterDialogViews();
    kelvane::TmainfView view(mainf);
    ui.SetMainView(&view);
    const std::unique_ptr<QSocketNotifier> stop_signals = CatchStopSignals();
    view.show();
    try {
      result = app.exec();
    } catch (...) {
      // The tables are still written below.
      result = 1;
    }
    ui.SetMainView(nullptr);
  }
  // Written on every way out: a close by the operator, a failed or quit
  // sign-in, a close before the sign-in, a stop signal.
  dm->DataModuleDestroy();
  // An update that the check downloaded and verified goes in place once the
  // tables are written and closed; then the new program starts with these
  // arguments.
  dm.reset();
  return kelvane::ApplyPendingUpdateAndRestart(result);
}
