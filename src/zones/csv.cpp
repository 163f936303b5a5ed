/*
 * Builds the CSV text of a grid in memory and puts finished bytes in place of a file. Rows are
 * assembled field by field in UTF-8, and GridToCsv converts the complete text to CP949 at the end.
 * Writing is a separate step that knows nothing of grids, so the caller joins the two.
 */
#include "zones/csv.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "common/text.h"
#include "platform/atomic_file.h"
#include "platform/file_system.h"

namespace kelvane {

namespace {

constexpr char kLineBreakMark = '\x0B';

std::string WithoutLineBreaks(std::string_view text, bool* had_break) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      *had_break = true;
      result.push_back(kLineBreakMark);
      // Skips the LF of a CR LF pair, so "a\r\nb" gets one mark, not two.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      result.push_back(c);
    }
  }
  return result;
}

void AppendField(std::string& out, std::string_view text) {
  if (text.empty()) {
    out += "\"\"";
    return;
  }
  // Searching byte by byte is sound in UTF-8: no byte of a multi-byte character equals a comma,
  // quote or line break.
  const bool has_break = text.find_first_of("\r\n") != std::string_view::npos;
  const bool has_special = text.find_first_of(",\"") != std::string_view::npos;
  if (!has_break && !has_special) {
    out += text;
    return;
  }
  bool ignored = false;
  const std::string flat = has_break ? WithoutLineBreaks(text, &ignored) : std::string(text);
  out.push_back('"');
  for (char c : flat) {
    // Doubles a quote inside the field: a"b is written as "a""b".
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

void AppendRow(std::string& out, const Grid& grid, int row) {
  for (int col = 0; col < grid.ColCount(); ++col) {
    if (col > 0) out.push_back(',');
    // Column 0 still yields an empty field, so the other columns keep their positions and each
    // line starts with "".
    AppendField(out, col == 0 ? std::string_view() : std::string_view(grid.Cell(row, col)));
  }
  out += "\r\n";
}

}  // namespace

std::string CsvField(std::string_view text) {
  std::string out;
  AppendField(out, text);
  return out;
}

std::string GridToCsvUtf8(const Grid& grid) {
  std::string out;
  out.reserve(static_cast<std::size_t>(grid.RowCount()) * 64);
  AppendRow(out, grid, 0);
  for (int row = grid.FirstDataRow(); row < grid.DataRowsEnd(); ++row) AppendRow(out, grid, row);
  return out;
}

std::string GridToCsv(const Grid& grid) { return Utf8ToCp949(GridToCsvUtf8(grid)); }

std::string CsvFileName(const std::string& chosen) {
  if (chosen.find(".csv") != std::string::npos) return chosen;
  return chosen + ".csv";
}

bool WriteFileReplacing(const std::filesystem::path& target, std::string_view bytes,
                        FileWriteFailure& failure) {
  // Synced before it replaces the old file: a power cut leaves the old file
  // or the whole new one.
  AtomicFileWriter writer(target, ".kelvane-tmp");
  // Commit runs only after a complete Write; if either fails, the reasons are read while the
  // writer still exists. On success `failure` is left untouched.
  if (writer.Write(bytes) && writer.Commit()) return true;
  failure.error = writer.Error();
  failure.disk_full = writer.DiskFull();
  failure.held_elsewhere = writer.HeldElsewhere();
  return false;
}

}  // namespace kelvane
