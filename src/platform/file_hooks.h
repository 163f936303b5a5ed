// What the systems' halves of the file layer tell the tests' hooks
// (platform/file_system.h) beyond a call's fault: which file a stream is, and
// that a rename was made.
#pragma once

#include <cstdio>
#include <filesystem>

namespace kelvane {

// Remembers the file behind `stream` while a fault hook is set; gives `stream`.
std::FILE* NoteOpenedStdioFile(std::FILE* stream, const std::filesystem::path& file);
// The file behind a stream noted so; empty for any other.
std::filesystem::path OpenedStdioFile(std::FILE* stream);
// Tells the moved hook, if one is set, that `from` now is `to`.
void NoteFileMoved(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace kelvane
