// What the update tests share: a running kelvane-office whose update folder
// the test publishes into, the publisher's key pair, a program folder holding
// the "installed" files, and a main window whose update component points at
// all of them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/mainf.h"
#include "common/settings.h"
#include "store/store.h"
#include "support/fake_ui.h"
#include "support/loopback_port.h"
#include "support/office_process.h"
#include "support/temp_dir.h"
#include "update/update_apply.h"
#include "update/update_format.h"
#include "update/update_handover.h"
#include "update/update_publish.h"
#include "update/web_update.h"

namespace kelvane::test {

using FileMap = std::map<std::string, std::string>;

inline std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Every regular file of a folder (not below it) with its bytes.
// The uninstaller's list of the files updates brought is left out: the
// tests of that list read it themselves.
inline FileMap FolderFiles(const std::filesystem::path& folder) {
  FileMap files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename() == ".kelvane-update-files") continue;
    if (entry.is_regular_file()) files[entry.path().filename().string()] = ReadBytes(entry.path());
  }
  return files;
}

// A replaced file keeps the permissions of the old one (the program stays
// executable). Windows files have no such bits.
inline void ExpectPermissions(const std::filesystem::path& file, std::filesystem::perms perms) {
#ifdef _WIN32
  EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
  (void)perms;
#else
  EXPECT_EQ(std::filesystem::status(file).permissions(), perms) << file;
#endif
}

// What the end of main starts, recorded instead of started. A hand-over's
// new program is played in this process as the started program would play
// it, so that the files are in place afterwards as they would be.
class StartRecorder {
 public:
  struct Start {
    std::filesystem::path program;
    std::vector<std::string> arguments;
  };

  ExecFunction Exec() {
    return [this](const std::filesystem::path& program, const std::vector<std::string>& arguments) {
      if (arguments.size() > 1 && arguments[1] == kFinishUpdateOption) {
        ++hand_overs;
        FinishHandedOverUpdate(arguments, Exec());
        return;
      }
      starts.push_back({program, arguments});
    };
  }

  int hand_overs = 0;
  // The starts of the installed program.
  std::vector<Start> starts;
};

inline std::string KeyText(const PublicKey& key) { return ToBase64(key.data(), key.size()); }

// A file entry of a control file for the given bytes.
inline UpdateFile EntryFor(const std::string& name, const std::string& bytes) {
  UpdateFile file;
  file.name = name;
  file.size = static_cast<std::int64_t>(bytes.size());
  TempDir scratch;
  WriteBytes(scratch.path() / "f", bytes);
  std::int64_t size = 0;
  HashFile(scratch.path() / "f", file.sha256, size);
  return file;
}

// The files the program folder holds before any update.
inline FileMap InstalledFiles() {
  return {{"kelvane", "old program\n"}, {"kelvane.dat", "old data\n"}, {"readme.txt", "keep me\n"}};
}

// The files of the newer version (one replaces, one is new to the folder).
inline FileMap NewFiles() {
  std::string big(300 * 1024, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
  return {{"kelvane", "new program " + big}, {"kelvane.qm", "new translations\n"}};
}

// The office, the publisher and the program folder. The office starts once per
// fixture; its update folder is emptied for each test.
class UpdateTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() { office_ = std::make_unique<OfficeProcess>(); }
  static void TearDownTestSuite() { office_.reset(); }

  void SetUp() override {
    ASSERT_TRUE(office_ && office_->running());
    for (const auto& entry : std::filesystem::directory_iterator(office_->update_dir())) {
      std::filesystem::remove_all(entry.path());
    }
    for (const auto& [name, bytes] : InstalledFiles()) WriteBytes(program_.path() / name, bytes);
    std::filesystem::permissions(program_.path() / "kelvane", std::filesystem::perms(0755));
  }

  Settings ProgramSettings() const {
    Settings settings;
    settings.root = root_.path();
    settings.update_url = office_->http_url();
    settings.update_key = KeyText(keys_.public_key);
    return settings;
  }

  // Writes the files into the office's update folder and a control file signed
  // by `secret` (the publisher's key unless told otherwise).
  void Publish(const std::string& version, const FileMap& files) {
    std::vector<std::filesystem::path> paths;
    TempDir source;
    for (const auto& [name, bytes] : files) {
      WriteBytes(source.path() / name, bytes);
      paths.push_back(source.path() / name);
    }
    std::string error;
    ASSERT_TRUE(PublishUpdate(keys_.secret, version, office_->update_dir(), paths, &error))
        << error;
  }

  // Writes a control file as given, byte for byte.
  void PublishControl(const std::string& text) {
    WriteBytes(office_->update_dir() / kControlFileName, text);
  }

  std::filesystem::path ServedFile(const std::string& name) const {
    return office_->update_dir() / name;
  }

  // The program folder holds what it held before, and no staging is left.
  void ExpectProgramUnchanged() const {
    EXPECT_EQ(FolderFiles(program_.path()), InstalledFiles());
    EXPECT_FALSE(std::filesystem::exists(StagingDir(program_.path())));
    EXPECT_FALSE(TakePendingUpdate().has_value());
  }

  static OfficeProcess& office() { return *office_; }

  static inline std::unique_ptr<OfficeProcess> office_;
  TempDir root_;
  TempDir program_;
  KeyPair keys_ = GenerateKeyPair();
};

struct Report {
  std::string text;
  int status;
  int error_code;
};

// One start of the program: store, main window, the person in front of it, and
// a record of the update component's reports on their way to the handlers.
class Program {
 public:
  Program(Settings settings, const std::filesystem::path& program_dir)
      : dm(settings.StoreDir()), main(dm, ui, std::move(settings)) {
    WebUpdate& update = main.WebUpdate1();
    update.config().program_dir = program_dir;
    update.config().program_path = program_dir / "kelvane";
    auto on_status = update.OnStatus;
    update.OnStatus = [this, on_status](const std::string& text, int status, int error_code) {
      reports.push_back({text, status, error_code});
      on_status(text, status, error_code);
    };
    auto on_progress = update.OnFileProgress;
    update.OnFileProgress = [this, on_progress](const std::string& file, std::int64_t received,
                                                std::int64_t size) {
      progress.push_back({file, received, size});
      on_progress(file, received, size);
    };
    auto on_restart = update.OnAppRestart;
    update.OnAppRestart = [this, on_restart] {
      ++restart_asked;
      return on_restart();
    };
  }

  std::vector<int> Statuses() const {
    std::vector<int> codes;
    for (const Report& report : reports) codes.push_back(report.status);
    return codes;
  }

  struct Progress {
    std::string file;
    std::int64_t received;
    std::int64_t size;
  };

  FakeUi ui;
  TDMF dm;
  Tmainf main;
  std::vector<Report> reports;
  std::vector<Progress> progress;
  int restart_asked = 0;
};

}  // namespace kelvane::test
