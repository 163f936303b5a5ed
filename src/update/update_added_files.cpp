/*
 * Keeps a growing list of file names beside the program by reading it whole, merging in the names
 * an update brings and writing it back whole.
 */
#include "update/update_added_files.h"

#include <algorithm>
#include <sstream>

#include "platform/atomic_file.h"
#include "store/files.h"

namespace kelvane {

namespace fs = std::filesystem;

fs::path UpdateAddedFilesList(const fs::path& program_dir) {
  return program_dir / ".kelvane-update-files";
}

std::vector<std::string> ReadUpdateAddedFiles(const fs::path& program_dir) {
  std::vector<std::string> names;
  std::string bytes;
  // No list yet, as before the first update, reads as an empty one.
  if (!ReadWholeFile(UpdateAddedFilesList(program_dir), bytes)) return names;
  std::istringstream lines(bytes);
  for (std::string line; std::getline(lines, line);) {
    // Left on, the CR of the written CRLF would make each listed name look new to
    // NoteUpdateAddedFiles.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || std::find(names.begin(), names.end(), line) != names.end()) continue;
    names.push_back(line);
  }
  return names;
}

bool NoteUpdateAddedFiles(const StagedUpdate& update, std::string& error) {
  std::vector<std::string> names = ReadUpdateAddedFiles(update.program_dir);
  const std::size_t listed = names.size();
  for (const UpdateFile& file : update.files) {
    if (std::find(names.begin(), names.end(), file.name) == names.end()) {
      names.push_back(file.name);
    }
  }
  // Names are only ever appended, so an equal count means nothing new and the file is not
  // rewritten.
  if (names.size() == listed) return true;
  std::string text;
  // CRLF: the uninstaller reads it with NSIS's FileRead, a line at a time.
  for (const std::string& name : names) text += name + "\r\n";
  return WriteFileAtomically(UpdateAddedFilesList(update.program_dir), text, &error);
}

}  // namespace kelvane
