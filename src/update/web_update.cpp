#include "update/web_update.h"

#include <sodium.h>

#include <algorithm>
#include <exception>
#include <fstream>
#include <system_error>

#include "app/mainf.h"
#include "common/global_module.h"
#include "common/program_end.h"
#include "platform/file_system.h"
#include "platform/program_files.h"
#include "update/http_get.h"
#include "update/update_failure.h"
#include "update/update_lock.h"

namespace kelvane {

namespace fs = std::filesystem;

namespace {

constexpr const char* kStoppedText = "update check stopped: the program is ending";

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The keys of a list separated by commas or blanks.
std::vector<std::string> SplitKeyList(const std::string& text) {
  std::vector<std::string> keys;
  std::string current;
  for (const char c : text + ",") {
    if (c == ',' || c == ' ' || c == '\t') {
      if (!current.empty()) keys.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  return keys;
}

}  // namespace

WebUpdateConfig WebUpdateConfig::FromSettings(const Settings& settings) {
  WebUpdateConfig config;
  config.update_url = settings.update_url;
  config.update_key = settings.update_key;
  config.ca_file = settings.ca_file;
  config.program_path = ProgramPath();
  if (!config.program_path.empty()) config.program_dir = config.program_path.parent_path();
  config.log_file = settings.LogPath();
  return config;
}

WebUpdate::WebUpdate(Ui& ui, WebUpdateConfig config) : ui_(ui), config_(std::move(config)) {}

void WebUpdate::DoUpdate() {
  try {
    Run();
  } catch (const std::exception& failure) {
    Status(std::string("update check failed: ") + failure.what(), update_status::kNoConnection);
  } catch (...) {
    Status("update check failed", update_status::kNoConnection);
  }
}

void WebUpdate::Status(const std::string& text, int status, int error_code) {
  if (OnStatus) OnStatus(text, status, error_code);
}

void WebUpdate::TellFailedUpdate() {
  std::optional<FailedUpdate> failed = ReadFailedUpdate(config_.program_dir);
  if (!failed || failed->told) return;
  // Recorded as told before it is shown: a program killed in front of the
  // message does not show it at every start.
  failed->told = true;
  WriteFailedUpdate(config_.program_dir, *failed);
  ShowMessageBox(ui_, Tmainf::kCaption, MsgKind::Warning,
                 FailedUpdateText(failed->version, config_.log_file, failed->passing));
}

void WebUpdate::Run() {
  using namespace update_status;
  TellFailedUpdate();
  const std::string key_text = Trimmed(config_.update_key);
  // Without the publisher's key nothing could ever be trusted, so there is
  // nothing to ask the server for.
  if (key_text.empty()) {
    Status("no publisher key (UPDATE_KEY): updates are off", kNoNewVersion);
    return;
  }
  // A short list, so that a signed update can bring the next key before the
  // publisher moves to it.
  std::vector<std::array<unsigned char, 32>> keys;
  for (const std::string& part : SplitKeyList(key_text)) {
    const std::optional<std::array<unsigned char, 32>> key = ParsePublicKey(part);
    if (!key) {
      Status("UPDATE_KEY is not an Ed25519 public key in base64", kNoConnection);
      return;
    }
    keys.push_back(*key);
  }
  const std::optional<Version> current = ParseVersion(config_.current_version);
  const std::optional<Url> url = ParseUrl(config_.update_url);
  if (!current || !url || (url->scheme != "http" && url->scheme != "https")) {
    Status("the update server's address cannot be read: " + config_.update_url, kNoConnection);
    return;
  }
  std::string base = Trimmed(config_.update_url);
  while (!base.empty() && base.back() == '/') base.pop_back();

  Status("connecting to " + base, kProgress);
  std::string text;
  if (!Fetch(base + WebUpdateConfig::kControlPath, kMaxControlFileBytes, "", 0, true,
             [&text](const char* data, std::size_t size) {
               text.append(data, size);
               return true;
             })) {
    return;
  }
  ControlFileError why = ControlFileError::kNone;
  std::optional<ControlFile> control;
  for (const auto& key : keys) {
    control = ReadControlFile(text, key, &why);
    if (control || why != ControlFileError::kBadSignature) break;
  }
  if (!control) {
    Status(why == ControlFileError::kBadSignature
               ? "the control file does not carry the publisher's signature"
               : "the control file cannot be read",
           kDownloadFailed);
    return;
  }
  if (CompareVersions(control->version, *current) <= 0) {
    Status("no new version (" + VersionText(control->version) + ")", kNoNewVersion);
    return;
  }
  const std::string version = VersionText(control->version);
  if (const std::optional<FailedUpdate> failed = ReadFailedUpdate(config_.program_dir);
      failed && failed->version == version) {
    if (failed->passing) {
      // This is the start the old program made to tell of it: trying again
      // at once could close the window for the same held file at every
      // start. The operator's next start tries.
      ForgetFailedUpdate(config_.program_dir);
      Status("version " + version + " could not be put in place; it is tried at the next start",
             kNoConnection);
      return;
    }
    Status("version " + version + " could not be put in place before; it is not tried again",
           kNoConnection);
    return;
  }
  // A version that does not replace the running program (one for the other
  // system, or of other files only) would be installed, and the program,
  // still the old version, would find it newer at every start and close for
  // it again before the sign-in. It is refused once, told once, and not
  // downloaded again.
  const std::string program_file = config_.program_path.filename().string();
  if (!program_file.empty() &&
      std::none_of(control->files.begin(), control->files.end(),
                   [&](const UpdateFile& file) { return file.name == program_file; })) {
    StagedUpdate refused;
    refused.program_dir = config_.program_dir;
    refused.version = version;
    refused.log_file = config_.log_file;
    NoteFailedUpdate(refused, "the control file does not replace " + program_file);
    TellFailedUpdate();
    Status("version " + version + " does not replace " + program_file, kNoConnection);
    return;
  }
  Status("new version " + version, kNewVersion);

  if (config_.program_dir.empty()) {
    Status("the program's folder is unknown", kNoConnection);
    return;
  }
  const fs::path staging = StagingDir(config_.program_dir);
  // Held until the update is in place or given up, by this program and then
  // by the new program's copy: a second start leaves the folder alone.
  if (!HoldUpdateLock(staging)) {
    Status("the staging folder is another start's, or cannot be written: " + PathToUtf8(staging),
           kNoConnection);
    return;
  }
  EmptyStaging(staging);
  for (const UpdateFile& file : control->files) {
    if (!DownloadFile(base, file, staging)) {
      RemoveStagingUnlessHeld(staging);
      return;
    }
  }
  // The system asked the program to end while the files came: an update is
  // not put in place, nor a new program started, against that.
  if (ProgramEnding()) {
    RemoveStagingUnlessHeld(staging);
    Status(kStoppedText, kNoConnection);
    return;
  }

  StagedUpdate staged;
  staged.program_dir = config_.program_dir;
  staged.staging_dir = staging;
  staged.files = control->files;
  staged.program_path = config_.program_path;
  staged.version = version;
  staged.log_file = config_.log_file;
  staged.restart = OnAppRestart ? OnAppRestart() : true;
  if (staged.restart) {
    // The files are moved in once the program has closed and written its
    // tables; then the new program starts.
    SetPendingUpdate(std::move(staged));
    if (OnAppDoClose) OnAppDoClose();
    return;
  }
  // No restart allowed: the files go in place now and this run carries on
  // with the program it started with.
  std::string reason;
  UpdateFailure kind = UpdateFailure::kPassing;
  if (!ApplyStagedUpdate(staged, &reason, &kind)) {
    NoteFailedUpdate(staged, reason, kind);
    TellFailedUpdate();
    Status("the update was not applied: " + reason, kNoConnection);
    return;
  }
  if (OnSuccess) OnSuccess();
}

bool WebUpdate::Fetch(const std::string& url, std::int64_t max_bytes, const std::string& file,
                      std::int64_t size, bool control,
                      const std::function<bool(const char*, std::size_t)>& sink) {
  using namespace update_status;
  GetRequest request;
  request.url = url;
  request.user_agent = config_.user_agent;
  request.ca_file = config_.ca_file;
  request.timeout_ms = config_.timeout_ms;
  request.max_bytes = max_bytes;
  request.on_data = sink;
  HttpGet get(std::move(request));
  std::int64_t reported = -1;
  auto progress = [&] {
    if (file.empty() || !OnFileProgress || get.received() == reported) return;
    reported = get.received();
    OnFileProgress(file, reported, size);
  };
  progress();
  while (!get.Done()) {
    ui_.RunBlocking([&] { get.Step(config_.slice); });
    progress();
  }
  const GetResult& result = get.result();
  if (result.ok) return true;
  const std::string what = control ? "the control file" : file;
  if (result.stopped) {
    Status(kStoppedText, kNoConnection, result.code);
  } else if (result.sink_failed) {
    Status("cannot write " + what, kNoConnection, result.code);
  } else if (!result.answered) {
    // Not reaching the server at all is a connection failure for the control
    // file; once the update has started, it is a failed download.
    Status("no answer for " + what + ": " + result.message,
           control ? kNoConnection : kDownloadFailed, result.code);
  } else if (result.status != 200 && result.status != 0) {
    Status("HTTP " + std::to_string(result.status) + " for " + what, kHttpError,
           static_cast<int>(result.status));
    Status("cannot download " + what, kDownloadFailed, static_cast<int>(result.status));
  } else {
    Status("cannot download " + what + ": " +
               (result.too_large ? std::string("longer than announced") : result.message),
           kDownloadFailed, result.code);
  }
  return false;
}

bool WebUpdate::DownloadFile(const std::string& base, const UpdateFile& file,
                             const fs::path& staging) {
  using namespace update_status;
  const fs::path staged = staging / file.name;
  std::ofstream out(staged, std::ios::binary | std::ios::trunc);
  if (!out) {
    Status("cannot write " + staged.string(), kNoConnection);
    return false;
  }
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  std::int64_t written = 0;
  const bool fetched =
      Fetch(base + WebUpdateConfig::kFilesPath + file.name, file.size, file.name, file.size, false,
            [&](const char* data, std::size_t size) {
              out.write(data, static_cast<std::streamsize>(size));
              crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(data),
                                        static_cast<unsigned long long>(size));
              written += static_cast<std::int64_t>(size);
              return static_cast<bool>(out);
            });
  out.close();
  if (!fetched) return false;
  // Durable before anything is moved in place; a program that runs cannot be
  // opened for writing later.
  if (!out || !SyncFileAt(staged)) {
    Status("cannot write " + staged.string(), kNoConnection);
    return false;
  }
  std::array<unsigned char, 32> sha256{};
  crypto_hash_sha256_final(&state, sha256.data());
  if (written != file.size || sha256 != file.sha256) {
    Status(file.name + " does not match the publisher's list", kDownloadFailed);
    return false;
  }
  return true;
}

}  // namespace kelvane
