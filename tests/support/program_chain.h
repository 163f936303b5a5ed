// Runs a program as a separate process and waits until it and every program
// it started in its place (POSIX exec) or as a new process (Windows) have
// ended: how a test sees the whole of an update's hand-over.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace kelvane::test {

struct ChainRun {
  bool started = false;
  bool ended = false;  // every process ended within the limit
  int exit_code = -1;  // of the first process, when it ended on its own
};

// arguments[0] is the program's name.
ChainRun RunProgramChain(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments,
                         std::chrono::seconds limit = std::chrono::seconds(120));

}  // namespace kelvane::test
