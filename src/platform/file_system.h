// File work whose system calls differ: opening by a path that may hold
// Hangul (UTF-8 inside, wide strings at the Windows API), making written
// bytes and renames durable, replacing a file in one step, the local time.
#pragma once

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace kelvane {

// A path from UTF-8 text and back, on every system. (A path made from a plain
// std::string is read in the C library's code page on Windows, which garbles
// Hangul.)
std::filesystem::path PathFromUtf8(std::string_view text);
std::string PathToUtf8(const std::filesystem::path& path);

// The file's name with an ASCII suffix added ("JIBUN.bin" + "-wal"), keeping
// the rest of the path as it is.
std::filesystem::path Beside(const std::filesystem::path& file, std::string_view suffix);

// The calls of this layer that a PC's disk can fail. kSyncFolder is the
// folder's own sync (SyncFolder); kSync is a file's, on Windows also the
// flush of a file just renamed into place.
enum class FileCall { kOpen, kWrite, kSync, kRename, kSyncFolder };

// Where a test makes the program's own file work fail, as the store's files
// are failed below SQLite: asked before each call above, it gives the system
// error to fail with (ENOSPC for a full disk, EACCES, EIO ...) or 0. `file`
// is the file the call is about (for a rename its target, for a folder sync
// the folder). The program never sets it; an empty hook removes it.
// kSystemErrorFault + CODE is the system's own error CODE instead (on Windows
// a sharing violation or access denied at a rename), met where the system
// meets it: a replacement tries again as it does for the real one.
constexpr int kSystemErrorFault = 0x40000000;
using FileFaultHook = std::function<int(FileCall call, const std::filesystem::path& file)>;
void SetFileFaultHook(FileFaultHook hook);
// The hook's answer for this call, with errno set to it; 0 without a hook.
int InjectedFileFault(FileCall call, const std::filesystem::path& file);

// Told after each rename this layer made, so that a test can follow where a
// file's bytes went (a power cut loses a rename no folder sync kept). The
// program never sets it; an empty hook removes it.
using FileMovedHook =
    std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)>;
void SetFileMovedHook(FileMovedHook hook);

// std::fopen for a path of any characters; nullptr when it cannot be opened.
std::FILE* OpenStdioFile(const std::filesystem::path& file, const char* mode);

// Writes all the bytes; false when they did not all go.
bool WriteStdioFile(std::FILE* file, std::string_view bytes);

// Flushes the stream and makes its bytes durable on the disk.
bool SyncStdioFile(std::FILE* file);

// Makes the folder's entries (a rename, a new file, a deleted file) durable;
// false, with errno set, when the system refused. On Windows the folder is
// opened for writing and flushed, which NTFS honours; a rename made by
// MoveIntoPlace does not depend on it there (see below).
bool SyncFolder(const std::filesystem::path& folder);

// Renames `from` to `to`, replacing `to` in one step: a reader sees the old
// file or the new one, never neither and never a part. On Windows a target
// that another program holds for a moment (antivirus, the search indexer,
// backup software) is tried again for about a second, and the target is
// flushed after the move: MOVEFILE_WRITE_THROUGH only waits for a move done
// as a copy (to another drive), and the flush writes the file's new name out
// with it. On Linux the rename is durable only after SyncFolder of its folder.
bool MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to,
                   std::error_code& error);

// Whether a replacement failed because another program holds the target
// open and keeps it from being replaced (Excel keeps a CSV it shows open).
// Never on Linux, where an open file can be replaced.
bool HeldByAnotherProgram(const std::error_code& error);

// Writes a new file that only its owner may read (a secret key): no moment
// in which others could open it. False when it cannot be written.
bool WriteOwnerOnlyFile(const std::filesystem::path& file, std::string_view bytes);

// The local time of `t` as calendar parts.
std::tm LocalTime(std::time_t t);

}  // namespace kelvane
