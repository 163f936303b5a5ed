// The command line of `kelvane-office` (serving; subcommands are dispatched in main).
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvane::office {

struct Options {
  int http_port = 18080;
  int https_port = 18443;
  int admin_port = 18445;
  std::filesystem::path db;
  std::filesystem::path cert_dir;
  std::filesystem::path data_dir;
  std::filesystem::path update_dir;
  long long key2_offset = 0;
  std::string demo_password = "demo";
  std::vector<std::string> faults;
  int fault_delay_ms = 3000;
  std::string cert_hostname;
  size_t max_body_bytes = 64u << 20;
  bool help = false;
};

// Parses the flags ("--name value" or "--name=value"). On an error returns nothing and
// says why in `error`.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);
std::string HelpText();

}  // namespace kelvane::office
