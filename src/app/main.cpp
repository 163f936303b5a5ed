// Entry point of the desktop program: the application, the settings of this
// run, the stop signals, one run of the program (program.h), and a verified
// update put in place once the tables are written.
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "app/update_apply.h"
#include "app/view/program.h"
#include "common/settings.h"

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

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  kelvane::SetUpApplication();

  // Qt has taken its own options out of the arguments by now.
  std::vector<std::string> args;
  const QStringList arguments = QApplication::arguments();
  for (qsizetype i = 1; i < arguments.size(); ++i) args.push_back(arguments[i].toStdString());
  const kelvane::Settings settings = kelvane::LoadSettings(args);

  const std::unique_ptr<QSocketNotifier> stop_signals = CatchStopSignals();
  const int result = kelvane::RunProgram(settings);
  // An update that the check downloaded and verified goes in place once the
  // tables are written and closed; then the new program starts with these
  // arguments.
  return kelvane::ApplyPendingUpdateAndRestart(result);
}
