#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>

#include "platform/view/system_end.h"

namespace kelvane {

namespace {

// A signal handler may only write to a descriptor; the loop reads the other end.
int signal_pipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(signal_pipe[0], &byte, 1);
}

}  // namespace

std::unique_ptr<QObject> WatchForSystemEnd(std::function<void()> /*write_tables_now*/) {
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signal_pipe) != 0) return nullptr;
  auto notifier = std::make_unique<QSocketNotifier>(signal_pipe[1], QSocketNotifier::Read);
  QObject::connect(notifier.get(), &QSocketNotifier::activated, [] {
    char byte = 0;
    [[maybe_unused]] const ssize_t got = ::read(signal_pipe[1], &byte, 1);
    // Ends every loop, also a modal dialog's and an exchange's wait, whose
    // work is stopped first so that it is not waited for.
    StopExchangeForSystemEnd();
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

void SetSystemEndReason(QWidget* /*window*/, const QString& /*reason*/) {}

}  // namespace kelvane
