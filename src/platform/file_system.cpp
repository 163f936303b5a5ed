#include "platform/file_system.h"

#include <cerrno>
#include <utility>

namespace kelvane {

namespace {

FileFaultHook& Hook() {
  static FileFaultHook hook;
  return hook;
}

}  // namespace

void SetFileFaultHook(FileFaultHook hook) { Hook() = std::move(hook); }

int InjectedFileFault(FileCall call, const std::filesystem::path& file) {
  if (!Hook()) return 0;
  const int error = Hook()(call, file);
  if (error != 0) errno = error;
  return error;
}

bool WriteStdioFile(std::FILE* file, std::string_view bytes) {
  if (InjectedFileFault(FileCall::kWrite, {}) != 0) return false;
  return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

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
