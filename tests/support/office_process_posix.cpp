// Starting and stopping kelvane-office as a child process of the test.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <stdexcept>
#include <thread>

#include "support/office_process.h"

extern char** environ;

namespace kelvane::test {

namespace {

constexpr auto kStartTimeout = std::chrono::seconds(30);
constexpr auto kStopGrace = std::chrono::seconds(5);

// The office that the tests start: the one built beside them, unless
// KELVANE_OFFICE_PROGRAM names another. The sanitizer pass names the plain
// build's for every suite but the office's own, whose faults are the office's:
// elsewhere an instrumented office only makes each start four times slower.
std::string OfficeProgram() {
  const char* other = std::getenv("KELVANE_OFFICE_PROGRAM");
  return other != nullptr && *other != '\0' ? other : KELVANE_OFFICE_PATH;
}

}  // namespace

OfficeProcess::OfficeProcess(std::vector<std::string> extra_args)
    : own_folder_(std::make_unique<TempDir>()),
      folder_(own_folder_->path()),
      extra_args_(std::move(extra_args)) {
  std::filesystem::create_directories(update_dir());
  Start();
}

OfficeProcess::~OfficeProcess() { Stop(); }

void OfficeProcess::Start() {
  std::vector<std::string> args = {OfficeProgram(),
                                   "--http-port",
                                   "0",
                                   "--https-port",
                                   "0",
                                   "--admin-port",
                                   "0",
                                   "--db",
                                   db_path().string(),
                                   "--cert-dir",
                                   cert_dir().string(),
                                   "--update-dir",
                                   update_dir().string(),
                                   "--data",
                                   KELVANE_DATA_DIR};
  args.insert(args.end(), extra_args_.begin(), extra_args_.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log_path().c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    throw std::runtime_error("cannot start " + args[0]);
  }
  pid_ = pid;
  running_ = true;
  stdout_fd_ = out[0];

  // Read standard output until the listening line, the end of the process or the time-out.
  const std::regex listening(R"(kelvane-office listening http=(\d+) https=(\d+) admin=(\d+))");
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd wait{stdout_fd_, POLLIN, 0};
    if (::poll(&wait, 1, 100) > 0) {
      char buffer[512];
      ssize_t got = ::read(stdout_fd_, buffer, sizeof buffer);
      if (got <= 0) break;  // the server closed its output: it has ended
      seen.append(buffer, static_cast<size_t>(got));
      std::smatch match;
      if (std::regex_search(seen, match, listening)) {
        http_port_ = std::stoi(match[1]);
        https_port_ = std::stoi(match[2]);
        admin_port_ = std::stoi(match[3]);
        return;
      }
    }
  }
  Stop();
  throw std::runtime_error("kelvane-office did not come up; its output: " + seen +
                           "; its log: " + log());
}

void OfficeProcess::Stop() {
  if (pid_ > 0) {
    const auto pid = static_cast<pid_t>(pid_);
    ::kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kStopGrace;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
  }
  running_ = false;
  if (stdout_fd_ >= 0) {
    ::close(stdout_fd_);
    stdout_fd_ = -1;
  }
}

}  // namespace kelvane::test
