/*
 * Starts the program inside a job object and polls the job's count of live processes until it
 * reaches zero or the limit passes, when the whole job is terminated.
 */
#include <windows.h>

#include <thread>

#include "platform/program_files.h"
#include "support/program_chain.h"

namespace kelvane::test {

ChainRun RunProgramChain(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments, std::chrono::seconds limit) {
  ChainRun run;
  // Every process the program starts, and those they start, join its job.
  HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return run;
  // CreateProcessW may write into its command line, so it gets a mutable string.
  std::wstring command_line = WindowsCommandLine(arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // Created suspended so that it joins the job before it can start a process outside it.
  if (!::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                        CREATE_SUSPENDED, nullptr, nullptr, &startup, &process)) {
    ::CloseHandle(job);
    return run;
  }
  ::AssignProcessToJobObject(job, process.hProcess);
  ::ResumeThread(process.hThread);
  ::CloseHandle(process.hThread);
  run.started = true;
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
    if (!::QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info,
                                     nullptr)) {
      break;
    }
    // The first process may be long gone while one it started still counts here.
    if (info.ActiveProcesses == 0) {
      run.ended = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= end) {
      ::TerminateJobObject(job, 1);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  DWORD code = 0;
  // After a timeout or a failed query exit_code stays -1.
  if (run.ended && ::GetExitCodeProcess(process.hProcess, &code)) {
    run.exit_code = static_cast<int>(code);
  }
  ::CloseHandle(process.hProcess);
  ::CloseHandle(job);
  return run;
}

}  // namespace kelvane::test
