/*
 * Reads CSV files one line at a time and passes on just the requested columns. ReadCsv finds the
 * columns by header name, then splits each line with ParseCsvLine, so column order in the file
 * does not matter and a record is always one line.
 */
#include "csv.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kelvane::office {

std::vector<std::string> ParseCsvLine(std::string_view line) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      if (c == '"') {
        // A doubled quote inside quotes stands for one: "a""b",c gives a"b and c.
        if (i + 1 < line.size() && line[i + 1] == '"') {
          field.push_back('"');
          ++i;
        } else {
          quoted = false;
        }
      } else {
        field.push_back(c);
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.push_back(std::move(field));
      field.clear();
    } else {
      field.push_back(c);
    }
  }
  fields.push_back(std::move(field));
  return fields;
}

void ReadCsv(const std::filesystem::path& file, const std::vector<std::string>& columns,
             const std::function<void(const std::vector<std::string>&)>& row) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::string line;
  if (!std::getline(in, line)) throw std::runtime_error(file.string() + " is empty");
  // A UTF-8 byte order mark would otherwise become part of the first column's name and hide that
  // column.
  if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::vector<std::string> header = ParseCsvLine(line);
  std::vector<size_t> positions;
  for (const std::string& column : columns) {
    size_t at = 0;
    while (at < header.size() && header[at] != column) ++at;
    if (at == header.size()) throw std::runtime_error(file.string() + " has no column " + column);
    positions.push_back(at);
  }
  std::vector<std::string> picked(columns.size());
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::vector<std::string> fields = ParseCsvLine(line);
    // A line too short for a column yields an empty string there. The vector is reused for the
    // next line, so a callback must copy what it keeps.
    for (size_t k = 0; k < positions.size(); ++k) {
      picked[k] = positions[k] < fields.size() ? fields[positions[k]] : std::string();
    }
    row(picked);
  }
}

}  // namespace kelvane::office
