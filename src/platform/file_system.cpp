#include "platform/file_system.h"

namespace kelvane {

std::filesystem::path PathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string PathToUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path Beside(const std::filesystem::path& file, std::string_view suffix) {
  std::filesystem::path result = file;
  result += PathFromUtf8(suffix).native();
  return result;
}

}  // namespace kelvane
