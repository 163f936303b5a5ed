// WebUpdate1: the program's own self-update component. One check fetches the
// publisher's control file, and when it names a newer version downloads the
// files into a staging folder, checks each against the signed list and asks
// the program to close so that they can be put in place (update_apply.h).
//
// An update that could not be put in place is told to the operator once, and
// its version is not downloaded again (update_failure.h).
//
// It reports through its events, always on the thread that called DoUpdate:
//   OnStatus(text, status, error_code)  the status codes below
//   OnFileProgress(file, received, size) while a file downloads
//   OnAppRestart() -> allowed?           may the program restart to finish?
//   OnAppDoClose()                       please close; the files follow at the end
//   OnSuccess()                          the update is in place, the program runs on
//
// Every transfer runs through Ui::RunBlocking, in short slices, so the window
// keeps repainting and the progress is reported between slices.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "common/settings.h"
#include "common/ui.h"
#include "update/update_apply.h"
#include "update/update_format.h"

namespace kelvane {

// The status codes of the reports.
namespace update_status {
enum : int {
  // The server cannot be reached, or a local error (a settings value that cannot
  // be read, a staging folder that cannot be written), or the check was stopped
  // because the program is ending.
  kNoConnection = 1,
  // The control file or a file of the update is missing, its download failed,
  // or it does not match the publisher's signature.
  kDownloadFailed = 2,
  // A progress report.
  kProgress = 3,
  // No newer version; also when no publisher key is set, since then no update
  // is ever applied and there is nothing to look for.
  kNoNewVersion = 4,
  // A newer version was found and its download starts.
  kNewVersion = 5,
  // The server answered with an HTTP error status (the error code); a report
  // of 2 follows.
  kHttpError = 6,
};
}

struct WebUpdateConfig {
  std::string update_url;  // the update server; the control file is under kControlPath
  std::string update_key;  // the publisher's Ed25519 public key, base64
  std::string ca_file;
  std::string current_version = KELVANE_VERSION;
  // The running program and the folder whose files an update replaces.
  std::filesystem::path program_path;
  std::filesystem::path program_dir;
  // Info.log, where an update that could not be put in place is told.
  std::filesystem::path log_file;
  long timeout_ms = 5000;  // each network step
  std::string user_agent = "TWebUpdate";
  // How long one slice of a transfer runs before progress is reported.
  std::chrono::milliseconds slice{100};

  static constexpr const char* kControlPath = "/smartupdate/kelvane/kelvane.inf";
  static constexpr const char* kFilesPath = "/smartupdate/kelvane/";

  // The settings of this run and the running program's own path.
  static WebUpdateConfig FromSettings(const Settings& settings);
};

class WebUpdate {
 public:
  WebUpdate(Ui& ui, WebUpdateConfig config);

  // The check, start to end, on the calling thread. Every way through it ends
  // with exactly one of: status 1, 2 or 4; OnAppDoClose; or OnSuccess. Once
  // the program is ending (program_end.h) its transfer stops, nothing is
  // staged, and it ends with status 1.
  void DoUpdate();

  WebUpdateConfig& config() { return config_; }
  const WebUpdateConfig& config() const { return config_; }

  std::function<void(const std::string& text, int status, int error_code)> OnStatus;
  std::function<void(const std::string& file, std::int64_t received, std::int64_t size)>
      OnFileProgress;
  std::function<bool()> OnAppRestart;
  std::function<void()> OnAppDoClose;
  std::function<void()> OnSuccess;

 private:
  void Run();
  void Status(const std::string& text, int status, int error_code = 0);
  // An update that failed since the last check is told to the operator once.
  void TellFailedUpdate();
  // Fetches a URL into `sink`, with progress reports for `file` (empty: none).
  // Reports a failure itself and returns false.
  bool Fetch(const std::string& url, std::int64_t max_bytes, const std::string& file,
             std::int64_t size, bool control,
             const std::function<bool(const char*, std::size_t)>& sink);
  bool DownloadFile(const std::string& base, const UpdateFile& file,
                    const std::filesystem::path& staging);

  Ui& ui_;
  WebUpdateConfig config_;
};

}  // namespace kelvane
