// Reading the comma-separated data files in data/ (UTF-8, header line, RFC 4180 quoting).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::office {

// Splits one line into fields; a quoted field may hold commas and doubled quotes.
std::vector<std::string> ParseCsvLine(std::string_view line);

// Calls `row` for every line after the header with the fields of that line and the
// header's column positions. Throws std::runtime_error when the file cannot be read
// or lacks one of `columns`; `row` receives the fields in the order of `columns`.
void ReadCsv(const std::filesystem::path& file, const std::vector<std::string>& columns,
             const std::function<void(const std::vector<std::string>&)>& row);

}  // namespace kelvane::office
