/*
 * Forks a child, listens to its marks on a pipe and, if asked, sends SIGKILL a set delay after the
 * chosen one. In RunInChild the child runs `body` with the write end while the parent polls the
 * read end until it closes. Each mark is stored with its arrival time, and the first match fixes
 * the moment of the kill. How the child really ended is known from waitpid, so the flags set along
 * the way are corrected after it.
 */
#include "support/killed_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <sstream>
#include <thread>

namespace kelvane::test {

namespace {

using Clock = std::chrono::steady_clock;

double MsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

void ChildMarks::Mark(char mark) const {
  while (::write(fd_, &mark, 1) != 1) {
    if (errno != EINTR) ::_exit(124);
  }
}

double ChildRun::MsTo(char mark) const {
  std::size_t at = marks.find(mark);
  return at == std::string::npos ? -1.0 : mark_ms[at];
}

std::string ChildRun::Describe() const {
  std::ostringstream text;
  text << "marks \"" << marks << "\", ";
  if (kill) text << "kill " << kill->delay.count() << " us after '" << kill->after << "', ";
  if (killed) {
    text << "killed";
  } else if (signal != 0) {
    text << "ended by signal " << signal;
  } else {
    text << "exit code " << exit_code;
  }
  return text.str();
}

ChildRun RunInChild(const std::function<int(const ChildMarks&)>& body, std::optional<KillAt> kill,
                    std::chrono::seconds limit) {
  ChildRun run;
  run.kill = kill;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    run.exit_code = 126;
    return run;
  }
  // Output still buffered here would be copied by the fork and printed by both processes.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    int code = 125;
    try {
      code = body(ChildMarks(fds[1]));
    } catch (...) {
      code = 125;
    }
    // _exit does not flush the stdio buffers.
    std::fflush(nullptr);
    ::_exit(code);
  }
  ::close(fds[1]);
  if (child < 0) {
    ::close(fds[0]);
    run.exit_code = 126;
    return run;
  }

  const Clock::time_point deadline = Clock::now() + limit;
  std::optional<Clock::time_point> first;
  std::optional<Clock::time_point> kill_at;
  bool open = true;
  bool timed_out = false;
  // Reads the marks as they come until the pipe closes, killing the child at
  // its moment.
  while (open) {
    const Clock::time_point now = Clock::now();
    if (kill_at && now >= *kill_at && !run.killed) {
      ::kill(child, SIGKILL);
      run.killed = true;
    }
    if (now >= deadline && !run.killed) {
      ::kill(child, SIGKILL);
      timed_out = true;
      run.killed = true;
    }
    Clock::time_point until = deadline;
    if (kill_at && !run.killed && *kill_at < until) until = *kill_at;
    // With 7.4 ms to go this is 7, poll waits 6, and sleep_until covers the rest: poll's whole
    // milliseconds are too coarse for a delay given in microseconds.
    int wait_ms = run.killed ? 1000 : static_cast<int>(MsBetween(now, until));
    // The last millisecond is slept exactly below, not polled away.
    pollfd wait{fds[0], POLLIN, 0};
    int ready = ::poll(&wait, 1, wait_ms > 1 ? wait_ms - 1 : 0);
    if (ready == 0) {
      if (kill_at && !run.killed) std::this_thread::sleep_until(*kill_at);
      continue;
    }
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    char buffer[64];
    const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // End of file arrives because the parent closed its own copy of the write end after the fork;
    // with that copy open it would never come.
    if (got <= 0) {
      open = false;
      break;
    }
    const Clock::time_point arrived = Clock::now();
    for (ssize_t i = 0; i < got; ++i) {
      if (!first) first = arrived;
      run.marks.push_back(buffer[i]);
      run.mark_ms.push_back(MsBetween(*first, arrived));
      // A repeat of the mark does not move the kill.
      if (kill && buffer[i] == kill->after && !kill_at) {
        kill_at = arrived + kill->delay;
      }
    }
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    // It ended on its own before the kill came.
    run.killed = false;
    run.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    run.signal = WTERMSIG(status);
    if (run.signal != SIGKILL) run.killed = false;
  }
  if (timed_out) {
    // killed false tells a timeout from the kill that was asked for. signal still holds SIGKILL if
    // that ended the child, so Describe then says "ended by signal 9".
    run.killed = false;
    run.exit_code = -1;
  }
  return run;
}

}  // namespace kelvane::test
