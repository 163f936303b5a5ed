/*
 * Runs the program in a forked child and polls it until it ends or the limit passes, when it is
 * killed and reaped.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "support/program_chain.h"

namespace kelvane::test {

ChainRun RunProgramChain(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments, std::chrono::seconds limit) {
  ChainRun run;
  // These pointers borrow the strings of `arguments`; execv needs the closing null.
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return run;
  if (child == 0) {
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  run.started = true;
  // The programs of a hand-over start in place of each other: one process.
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= end) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  run.ended = true;
  // A child ended by a signal leaves exit_code at -1, while a failed execv shows as 127 with
  // started true.
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

}  // namespace kelvane::test
