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

// Writes the bytes to a new file beside the target, syncs it and renames it
// over the target, so that a failed write (disk full, no rights) or a power
// cut never leaves half a file, or an empty one, in place of a whole one. The
// folder is not created. False with the reason in `error`, and in
// `disk_full` whether the disk was full.
bool WriteFileReplacing(const std::filesystem::path& target, std::string_view bytes,
                        std::string* error, bool* disk_full = nullptr);

}  // namespace kelvane
