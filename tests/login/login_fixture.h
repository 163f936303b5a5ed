// What the sign-in tests share: a main window on a store of its own under a
// fresh root folder, pointed at a running kelvane-office (or at a port where
// nobody listens), with a scripted person in front of it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "app/mainf.h"
#include "common/settings.h"
#include "login/loginf.h"
#include "store/store.h"
#include "support/fake_ui.h"
#include "support/loopback_port.h"
#include "support/office_process.h"
#include "support/temp_dir.h"

namespace kelvane::test {

inline std::string FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Settings that point every server at the office and trust its test CA.
inline Settings OfficeSettings(const OfficeProcess& office, const std::filesystem::path& root) {
  Settings settings;
  settings.root = root;
  settings.head_https = office.https_url();
  settings.head_http = office.http_url();
  settings.admin_app = office.admin_url();
  settings.db_server = "127.0.0.1:1";  // replaced by the sign-in's dbserver
  settings.update_url = office.http_url();
  settings.ca_file = office.ca_path().string();
  return settings;
}

// Counts the office's log lines that name the command, waiting a moment for
// the line of a request that has just been answered.
inline int OfficeRequests(const OfficeProcess& office, const std::string& command,
                          int at_least = 0) {
  const std::string needle = "key1=" + command + " ";
  int count = 0;
  for (int attempt = 0; attempt < 40; ++attempt) {
    const std::string log = office.log();
    count = 0;
    for (std::size_t at = log.find(needle); at != std::string::npos;
         at = log.find(needle, at + 1)) {
      ++count;
    }
    if (count >= at_least) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return count;
}

// One start of the program: a store under the root, the main window, and the
// person in front of it.
class Program {
 public:
  Program(Settings settings, const Clock& clock = SystemClock())
      : dm(settings.StoreDir()), main(dm, ui, std::move(settings), clock) {}

  IniFile Ini() const { return IniFile(main.settings.IniPath()); }

  FakeUi ui;
  TDMF dm;
  Tmainf main;
};

}  // namespace kelvane::test
