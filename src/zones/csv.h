// The comma-separated export of a grid, as spreadsheet programs on Korean
// Windows read it: CP949 text without a byte-order mark, every line ended by
// CR LF, the last one too.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/grid.h"
#include "platform/file_system.h"

namespace kelvane {

// One field: "" when empty; a line break (CR LF, CR or LF) becomes the
// character 11 and the field is quoted; a field holding a comma or a double
// quote is quoted with its quotes doubled; anything else as it is. UTF-8.
std::string CsvField(std::string_view text);

// The header row and every data row of the grid, all columns, as UTF-8 lines.
// Column 0 holds the check boxes, whose text is always written empty.
std::string GridToCsvUtf8(const Grid& grid);
// The same in CP949 bytes; a character that CP949 lacks becomes "?".
std::string GridToCsv(const Grid& grid);

// The chosen file name with ".csv" appended unless it contains ".csv"
// anywhere (with case: "a.CSV" becomes "a.CSV.csv").
std::string CsvFileName(const std::string& chosen);

// Why a file could not be written: the system's words, and the two causes
// the operator is told apart.
struct FileWriteFailure {
  std::string error;
  bool disk_full = false;
  bool held_elsewhere = false;  // open in another program (Excel)
};

// Writes the bytes to a new file beside the target, syncs it and renames it
// over the target, so that a failed write (disk full, no rights, the file
// open in Excel) or a power cut never leaves half a file, or an empty one, in
// place of a whole one. The folder is not created. False with the reason in
// `failure`.
bool WriteFileReplacing(const std::filesystem::path& target, std::string_view bytes,
                        FileWriteFailure& failure);

}  // namespace kelvane
