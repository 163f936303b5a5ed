#include "fetch_memory.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "app/mainf.h"
#include "common/ui.h"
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

// Nobody in front of the window; the panel's byte count is the reply's size.
class QuietUi : public Ui {
 public:
  MsgButton MessageBox(const std::string&, MsgKind, const std::string&) override {
    return MsgButton::Ok;
  }
  void ShowLoadingPanel() override {}
  void HideLoadingPanel() override {}
  void SetLoadingBytes(std::int64_t bytes) override { loading_bytes = bytes; }
  void ProcessEvents() override {}
  std::optional<std::string> SaveFileDialog(const std::string&) override { return {}; }
  void ShowModal(Form& dialog) override { dialog.Close(); }
  std::int64_t loading_bytes = 0;
};

}  // namespace

int ReportPeakDuringFetch(const char* root, const char* http_port) {
  Settings settings;
  settings.root = root;
  settings.head_http = std::string("http://127.0.0.1:") + http_port;
  TDMF store(settings.StoreDir());
  QuietUi ui;
  Tmainf form(store, ui, settings);
  form.UserId = "demo";
  const long before = StatusKb("VmRSS");
  form.ReceiveJibunDB();
  Query query(store);
  store.OpenQuery(query, "SELECT count(*) FROM JIBUN", "Bench: ");
  std::printf("%ld %ld %lld %s\n", before, StatusKb("VmHWM"),
              static_cast<long long>(ui.loading_bytes), query.Field(0).c_str());
  return 0;
}

std::optional<FetchMemory> MeasurePeakDuringFetch(const std::filesystem::path& root,
                                                  int http_port) {
  int out[2];
  if (::pipe(out) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string flag = kPeakDuringFetchFlag;
  std::string dir = root.string();
  std::string port = std::to_string(http_port);
  char* argv[] = {self.data(), flag.data(), dir.data(), port.data(), nullptr};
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
  FetchMemory memory;
  if (std::sscanf(text.c_str(), "%ld %ld %ld", &memory.before_kb, &memory.peak_kb,
                  &memory.reply_bytes) != 3) {
    return std::nullopt;
  }
  return memory;
}

}  // namespace kelvane
