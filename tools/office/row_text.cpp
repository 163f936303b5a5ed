#include "row_text.h"

#include "text.h"

namespace kelvane::office {

std::optional<Rows> ParseRowText(std::string_view text, size_t fields) {
  Rows rows;
  if (text.empty()) return rows;
  // "a|b||c|d||" splits into a, b, "", c, d, "", "": each row is its fields and one empty
  // piece, and the text ends with one more empty piece.
  std::vector<std::string> pieces = Split(text, '|');
  const size_t stride = fields + 1;
  if (fields == 0 || pieces.size() % stride != 1 || !pieces.back().empty()) return std::nullopt;
  for (size_t start = 0; start + stride <= pieces.size(); start += stride) {
    if (!pieces[start + fields].empty()) return std::nullopt;
    rows.emplace_back(pieces.begin() + static_cast<long>(start),
                      pieces.begin() + static_cast<long>(start + fields));
  }
  return rows;
}

std::string Unmark(std::string_view value) {
  std::string trimmed = Trim(value);
  return trimmed == "x" ? std::string() : trimmed;
}

}  // namespace kelvane::office
