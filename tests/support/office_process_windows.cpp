// On Windows (the tests run under Wine) kelvane-office, a Linux program, is
// started by the office supervisor (tests/windows/office_supervisor.cpp) that
// the test script runs beside the tests; KELVANE_OFFICE_SUPERVISOR names its
// URL. The server's folder is on the Linux side and reached through Wine's
// drive Z:, which maps the Linux root.
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "support/office_process.h"

namespace kelvane::test {

namespace {

std::string SupervisorUrl() {
  const char* url = std::getenv("KELVANE_OFFICE_SUPERVISOR");
  if (url == nullptr || *url == '\0') {
    throw std::runtime_error("KELVANE_OFFICE_SUPERVISOR is not set: run the Windows tests "
                             "through scripts/windows/test-wine.sh");
  }
  return url;
}

// One request to the supervisor; its reply's lines, or an exception with its text.
std::vector<std::string> AskSupervisor(const std::string& what, long long id,
                                       const std::vector<std::string>& args = {}) {
  HttpRequest request;
  request.url = SupervisorUrl() + "/" + what + "?id=" + std::to_string(id);
  for (const std::string& arg : args) request.body += arg + "\n";
  request.timeout_ms = 60000;
  HttpReply reply = Send(request);
  if (!reply.ok() || reply.status != 200) {
    throw std::runtime_error("office supervisor: " + what + " failed: " + reply.error + " " +
                             reply.body);
  }
  std::vector<std::string> lines;
  std::istringstream text(reply.body);
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

}  // namespace

OfficeProcess::OfficeProcess(std::vector<std::string> extra_args)
    : extra_args_(std::move(extra_args)) {
  Start();
}

OfficeProcess::~OfficeProcess() {
  try {
    if (pid_ > 0) AskSupervisor("end", pid_);
  } catch (const std::exception&) {
    // The supervisor ends with the test run and removes what is left.
  }
}

void OfficeProcess::Start() {
  // Lines: number, http port, https port, admin port, folder (a Linux path).
  const std::vector<std::string> lines = AskSupervisor("start", pid_, extra_args_);
  if (lines.size() < 5) throw std::runtime_error("office supervisor: short reply");
  pid_ = std::stoll(lines[0]);
  http_port_ = std::stoi(lines[1]);
  https_port_ = std::stoi(lines[2]);
  admin_port_ = std::stoi(lines[3]);
  folder_ = std::filesystem::path("Z:" + lines[4]).make_preferred();
  running_ = true;
}

void OfficeProcess::Stop() {
  if (running_) AskSupervisor("stop", pid_);
  running_ = false;
}

}  // namespace kelvane::test
