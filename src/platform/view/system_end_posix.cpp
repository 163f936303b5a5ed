#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

#include "common/program_end.h"
#include "platform/view/system_end.h"

namespace kelvane {

namespace {

// A signal handler may only write to a descriptor; the loop reads the other
// end. Neither end goes to a program started from this one (an update's new
// program), and a full pipe never blocks the handler.
int signal_pipe[2] = {-1, -1};

void DefaultSignals() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

void OnSignal(int) {
  // The code the signal interrupted may be about to read errno.
  const int saved_errno = errno;
  // Transfers look at the mark themselves, so they stop even while the GUI
  // thread is waiting for one of them and does not read the pipe.
  MarkProgramEnding();
  // The first request ends the program in order; a second one, of either
  // kind, ends it at once.
  DefaultSignals();
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(signal_pipe[1], &byte, 1);
  errno = saved_errno;
}

class SignalWatch : public QObject {
 public:
  SignalWatch() : notifier_(signal_pipe[0], QSocketNotifier::Read) {
    QObject::connect(&notifier_, &QSocketNotifier::activated, this, [] {
      char byte = 0;
      [[maybe_unused]] const ssize_t got = ::read(signal_pipe[0], &byte, 1);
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
  }

  ~SignalWatch() override {
    // No handler may write to a descriptor that is closed, or by then reused.
    DefaultSignals();
    notifier_.setEnabled(false);
    for (int& end : signal_pipe) {
      ::close(end);
      end = -1;
    }
  }
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

 private:
  QSocketNotifier notifier_;
};

}  // namespace

std::unique_ptr<QObject> WatchForSystemEnd(std::function<void()> /*write_tables_now*/) {
  if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
  return std::make_unique<SignalWatch>();
}

void SetSystemEndReason(QWidget* /*window*/, const QString& /*reason*/) {}

}  // namespace kelvane
