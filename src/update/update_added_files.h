// The files updates put beside the program, for its uninstaller. The
// installer knows only the files it put there itself; an update may bring
// more (a library, a data file), and those would stay behind, keeping the
// program's folder, when the program is uninstalled. Each update adds the
// names of its files to a list beside the program before it puts any of them
// in place, so that whatever a cut-short update left is listed too.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "update/update_apply.h"

namespace kelvane {

// ".kelvane-update-files" beside the program: one plain file name a line.
std::filesystem::path UpdateAddedFilesList(const std::filesystem::path& program_dir);

// The names the list holds, in their order, without repeats.
std::vector<std::string> ReadUpdateAddedFiles(const std::filesystem::path& program_dir);

// Adds the update's file names that the list lacks, written in one step. False
// (with `error`) when the list could not be written; the update goes on then,
// since an uninstall leaving a file behind harms less than no update.
bool NoteUpdateAddedFiles(const StagedUpdate& update, std::string& error);

}  // namespace kelvane
