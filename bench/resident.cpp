#include "resident.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "store/store.h"

extern char** environ;

namespace kelvane {

namespace {

long StatusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
  }
  return -1;
}

}  // namespace

int ReportResidentAfterLoad(const char* store_dir) {
  TDMF store{std::filesystem::path(store_dir)};
  if (!store.IsPersistent("JIBUN")) return 2;
  // Every row read once, as the grids read them, so the pages are in.
  Query query(store);
  store.OpenQuery(query, "SELECT count(*), sum(length(BIGO)) FROM JIBUN", "Bench: ");
  std::printf("%ld %ld %s\n", StatusKb("VmRSS"), StatusKb("VmHWM"), query.Field(0).c_str());
  return 0;
}

std::optional<ResidentMemory> MeasureResidentAfterLoad(const std::filesystem::path& store_dir) {
  int out[2];
  if (::pipe(out) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string flag = kResidentAfterLoadFlag;
  std::string dir = store_dir.string();
  char* argv[] = {self.data(), flag.data(), dir.data(), nullptr};
  pid_t child = -1;
  const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  ::close(out[0]);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  ResidentMemory memory;
  if (std::sscanf(text.c_str(), "%ld %ld", &memory.resident_kb, &memory.peak_kb) != 2) {
    return std::nullopt;
  }
  return memory;
}

}  // namespace kelvane
