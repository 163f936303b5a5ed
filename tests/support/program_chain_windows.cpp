#include <windows.h>

#include <thread>

#include "support/program_chain.h"

namespace kelvane::test {

namespace {

std::wstring Widen(const std::string& text) {
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size - 1 : 0), L'\0');
  if (size > 1) ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), size);
  return wide;
}

std::wstring Quote(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

}  // namespace

ChainRun RunProgramChain(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments, std::chrono::seconds limit) {
  ChainRun run;
  // Every process the program starts, and those they start, join its job.
  HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return run;
  std::wstring command_line;
  for (const std::string& argument : arguments) {
    if (!command_line.empty()) command_line.push_back(L' ');
    command_line += Quote(Widen(argument));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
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
  if (run.ended && ::GetExitCodeProcess(process.hProcess, &code)) {
    run.exit_code = static_cast<int>(code);
  }
  ::CloseHandle(process.hProcess);
  ::CloseHandle(job);
  return run;
}

}  // namespace kelvane::test
