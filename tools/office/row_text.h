// The list format of the save requests: a row is its fields joined by "|" and closed by
// "||"; a list is its rows one after the other, the empty text for no rows.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::office {

using Rows = std::vector<std::vector<std::string>>;

// Reads a list whose rows have exactly `fields` fields. Fields may be empty anywhere,
// since the row length is known. Nothing when the text is not such a list.
std::optional<Rows> ParseRowText(std::string_view text, size_t fields);

// The client sends "x" for a text that is empty once its separator characters are
// removed; the stored value is the empty text again.
std::string Unmark(std::string_view value);

}  // namespace kelvane::office
