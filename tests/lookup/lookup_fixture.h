// What the lookup tests share: a main window on a real store in a fresh root
// folder, signed in as the demo account of a running kelvane-office, with a
// scripted person; and the towns of the reference data, read straight from
// the CSV file that the office's catalogue is made from.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/mainf.h"
#include "common/global_module.h"
#include "store/store.h"
#include "support/fake_ui.h"
#include "support/office_process.h"
#include "support/store_probe.h"
#include "support/temp_dir.h"

namespace kelvane::test {

// A legal-dong row in force: its ten-digit code and its full name.
struct LegalDong {
  std::string code;
  std::string name;
};

// The rows in force of data/legal-dong-codes.csv, in file order.
inline const std::vector<LegalDong>& LegalDongs() {
  static const std::vector<LegalDong> rows = [] {
    std::vector<LegalDong> out;
    std::ifstream in(std::filesystem::path(KELVANE_DATA_DIR) / "legal-dong-codes.csv");
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const auto first = line.find(',');
      const auto last = line.rfind(',');
      if (first == std::string::npos || first == last) continue;
      if (line.substr(last + 1) != "존재") continue;
      out.push_back({line.substr(0, first), line.substr(first + 1, last - first - 1)});
    }
    return out;
  }();
  return rows;
}

// The towns (no villages) of a district named "<region> <district>", by code.
inline std::map<std::string, std::string> TownsOf(const std::string& district) {
  std::map<std::string, std::string> towns;  // code -> town name
  const std::string prefix = district + " ";
  for (const LegalDong& row : LegalDongs()) {
    if (row.name.rfind(prefix, 0) != 0 || row.code.substr(8, 2) != "00") continue;
    const std::string rest = row.name.substr(prefix.size());
    if (rest.empty() || rest.find(' ') != std::string::npos) continue;
    towns.emplace(row.code, rest);
  }
  return towns;
}

inline bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A main window signed in at `office` (or at nothing when it is null), its
// head-office exchange server at `head_http` when that is given.
class LookupProgram {
 public:
  explicit LookupProgram(const OfficeProcess* office, const std::string& head_http = {}) {
    settings_.root = dir_.path();
    if (office != nullptr) {
      settings_.head_http = office->http_url();
      settings_.db_server = office->db_server();
    }
    if (!head_http.empty()) settings_.head_http = head_http;
    dm_ = std::make_unique<TDMF>(settings_.StoreDir());
    form_ = std::make_unique<Tmainf>(*dm_, ui, settings_);
    form_->UserId = "Demo";  // the catalogue request sends it in lower case
    if (office != nullptr) form_->DbServer = office->db_server();
  }

  Tmainf& form() { return *form_; }
  TDMF& dm() { return *dm_; }
  const Settings& settings() const { return settings_; }

  void Exec(const std::string& sql, const std::vector<std::string>& params = {}) {
    ExecOrFail(dm(), sql, params);
  }

  Rows Select(const std::string& sql, const std::vector<std::string>& params = {}) {
    return SelectRows(dm(), sql, params);
  }

  std::string Log() const {
    std::ifstream in(settings_.LogPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  FakeUi ui;

 private:
  TempDir dir_;
  Settings settings_;
  std::unique_ptr<TDMF> dm_;
  std::unique_ptr<Tmainf> form_;
};

}  // namespace kelvane::test
