// File work of the store that must survive a kill at any moment: files are
// written under a temporary name, synced and renamed into place, and a file
// that the store cannot use is renamed aside, never deleted.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace kelvane {

// Whole units of 128 bytes of a regular file; 0 when it cannot be opened or
// its size cannot be read.
long long FileSizeInUnits(const std::filesystem::path& file);

// "<file>.<reason>-YYYYMMDD-HHMMSS", with a counter ("-2" ...) when that
// name, or a journal of it, exists already.
std::filesystem::path StampedName(const std::filesystem::path& file, std::string_view reason);

// True when a new file can be made in the folder (tried with a file of its
// own, removed again).
bool FolderTakesFiles(const std::filesystem::path& folder);

// Renames the file, together with SQLite's "-journal", "-wal" and "-shm" files
// beside it, to "<name>.<reason>-YYYYMMDD-HHMMSS" (with a counter when that
// exists).
// Returns the new path of the file, or an empty path when nothing could be
// renamed.
std::filesystem::path MoveAside(const std::filesystem::path& file, std::string_view reason);

// Writes the bytes to "<file>.tmp", syncs them, renames over the file and
// syncs the folder: readers see the old file or the new one, never a part.
bool WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes);

// The same, for a file written piece by piece: nothing shows under the file's
// name before Commit(); a writer dropped without Commit() removes its
// temporary file.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(std::filesystem::path file);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  bool Write(std::string_view bytes);
  bool Commit();

 private:
  std::filesystem::path file_;
  std::filesystem::path temp_;
  std::FILE* out_ = nullptr;
  bool ok_ = false;
};

// Reads a whole file; false when it cannot be read.
bool ReadWholeFile(const std::filesystem::path& file, std::string& bytes);

// Appends one entry to the log: the local time as "YYYY-MM-DD HH:MM:SS" and
// the message, each a line ending in CR LF, in CP949. Line ends inside the
// message become blanks so that an entry stays two lines. False when the log
// cannot be opened or written.
bool AppendLogEntry(const std::filesystem::path& log, std::string_view message);

}  // namespace kelvane
