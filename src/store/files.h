// File work of the store that must survive a kill at any moment: files are
// written under a temporary name, synced and renamed into place, and a file
// that the store cannot use is renamed aside, never deleted.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/atomic_file.h"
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

// Removes a database file of the store's own making that is not wanted any
// more, with its "-journal", "-wal" and "-shm"; what cannot be removed stays.
void RemoveDatabaseFiles(const std::filesystem::path& file);

// Reads a whole file; false when it cannot be read.
bool ReadWholeFile(const std::filesystem::path& file, std::string& bytes);

// Appends one entry to the log: the local time as "YYYY-MM-DD HH:MM:SS" and
// the message, each a line ending in CR LF, in CP949. Line ends inside the
// message become blanks so that an entry stays two lines. False when the log
// cannot be opened or written.
bool AppendLogEntry(const std::filesystem::path& log, std::string_view message);

}  // namespace kelvane
