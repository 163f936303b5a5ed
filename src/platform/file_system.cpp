/*
 * Keeps the two test hooks and does the file work that needs no system call of its own. A stream
 * noted while a fault hook is set is remembered by its pointer, so that a later write can be put
 * to the hook under its file's path. Without a hook, nothing is noted and no fault is injected.
 */
#include "platform/file_system.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <utility>

#include "platform/file_hooks.h"

namespace kelvane {

namespace {

FileFaultHook& Hook() {
  static FileFaultHook hook;
  return hook;
}

FileMovedHook& MovedHook() {
  static FileMovedHook hook;
  return hook;
}

// The file behind each stream this layer opened while a hook was set, so that
// the hook is told which file a write or a sync is about.
std::mutex& OpenedMutex() {
  static std::mutex mutex;
  return mutex;
}
std::map<std::FILE*, std::filesystem::path>& Opened() {
  static std::map<std::FILE*, std::filesystem::path> opened;
  return opened;
}

}  // namespace

void SetFileFaultHook(FileFaultHook hook) {
  Hook() = std::move(hook);
  // The noted streams serve the fault hook alone, so they go when it is removed.
  if (!Hook()) {
    std::lock_guard lock(OpenedMutex());
    Opened().clear();
  }
}

void SetFileMovedHook(FileMovedHook hook) { MovedHook() = std::move(hook); }

void NoteFileMoved(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (MovedHook()) MovedHook()(from, to);
}

std::FILE* NoteOpenedStdioFile(std::FILE* stream, const std::filesystem::path& file) {
  if (stream != nullptr && Hook()) {
    std::lock_guard lock(OpenedMutex());
    // Assignment replaces an older entry: the C library may reuse a closed stream's address for
    // another file.
    Opened()[stream] = file;
  }
  return stream;
}

std::filesystem::path OpenedStdioFile(std::FILE* stream) {
  std::lock_guard lock(OpenedMutex());
  const auto found = Opened().find(stream);
  return found == Opened().end() ? std::filesystem::path() : found->second;
}

int InjectedFileFault(FileCall call, const std::filesystem::path& file) {
  if (!Hook()) return 0;
  const int error = Hook()(call, file);
  if (error != 0) errno = error;
  return error;
}

bool WriteStdioFile(std::FILE* file, std::string_view bytes) {
  // Testing the hook first spares ordinary writes the lock and the map lookup.
  if (Hook() && InjectedFileFault(FileCall::kWrite, OpenedStdioFile(file)) != 0) return false;
  // True may mean only that the bytes reached the stream's buffer; a full disk can still show at
  // the flush or close.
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
  // Appending with += adds no separator, where / would make the suffix a child of the file.
  result += PathFromUtf8(suffix).native();
  return result;
}

}  // namespace kelvane
