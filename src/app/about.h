// What the main window's 정보 button tells: the program and its version, the
// shop signed in, the libraries built into the program with their versions,
// and where their licences are.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kelvane {

inline constexpr const char* kAboutCaption = "기초DB 생성 정보";

// The libraries the program carries, each with the version it runs with. The
// window toolkit is the view's to name.
std::vector<std::pair<std::string, std::string>> LibraryVersions();

struct AboutFacts {
  std::string company;  // the signed-in shop; empty before the sign-in
  std::string user_id;
  std::string toolkit;  // "Qt 6.4.2"
  std::filesystem::path licences;
};

std::string AboutText(const AboutFacts& facts);

}  // namespace kelvane
