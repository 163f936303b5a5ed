// A file replaced whole or not at all: written under a temporary name beside
// it, synced, then renamed over it, and the folder synced. A reader, or the
// next start after a kill or a power cut, sees the old file or the new one,
// never a part of either.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace kelvane {

class AtomicFileWriter {
 public:
  // `temp_suffix` names the temporary file ("<file><suffix>").
  explicit AtomicFileWriter(std::filesystem::path file, std::string_view temp_suffix = ".tmp");
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  bool Write(std::string_view bytes);
  // Nothing shows under the file's name before this; a writer dropped
  // without it removes its temporary file. True once the new file is in
  // place: a folder that cannot be synced after the rename leaves it there
  // (a power cut may still bring the old one back), and is told through
  // FolderUnsynced() and Info.log, not as a failed write.
  bool Commit();

  // The system's words for the first step that failed (for the log and the
  // operator); empty while nothing failed.
  const std::string& Error() const { return error_; }
  // Whether that step failed for a full disk.
  bool DiskFull() const { return disk_full_; }
  // Whether another program holds the file open, so that it cannot be
  // replaced (a CSV shown in Excel).
  bool HeldElsewhere() const { return held_elsewhere_; }
  // The system's words when the file was put in place but its folder could
  // not be synced; empty otherwise.
  const std::string& FolderUnsynced() const { return folder_unsynced_; }

 private:
  void Fail(std::string what, bool disk_full = false);
  void FailWithErrno();

  std::filesystem::path file_;
  std::filesystem::path temp_;
  std::FILE* out_ = nullptr;
  bool ok_ = false;
  std::string error_;
  bool disk_full_ = false;
  bool held_elsewhere_ = false;
  std::string folder_unsynced_;
};

// The whole file at once; `error` (when given) gets the system's words.
bool WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                         std::string* error = nullptr);

}  // namespace kelvane
