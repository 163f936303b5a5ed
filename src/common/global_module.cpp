/*
 * Number parsing here is a chain of filters: TextToInt calls DigitsOrDefault, which runs
 * IntegerText (built on NumericText) and then DigitsOnly, so the final conversion sees an optional
 * minus and digits and can fail on range alone. The grid helpers work through Grid's public calls
 * and rely on its clamping and change reports. The message helpers meet in ShowMessageBox, where
 * the log line is written.
 */
#include "common/global_module.h"

#include <charconv>
#include <cstdint>
#include <system_error>

#include "common/support_log.h"

namespace kelvane {

namespace {

// Blanks and control characters, the bytes up to 0x20. Kept here so that the
// helpers depend on nothing but the standard library.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string_view TrimView(std::string_view text) {
  while (!text.empty() && IsTrimmed(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsTrimmed(text.back())) text.remove_suffix(1);
  return text;
}

std::string RemoveAnyOf(std::string_view text, std::string_view removed) {
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    if (removed.find(c) == std::string_view::npos) result.push_back(c);
  }
  return result;
}

}  // namespace

std::string StripSpecialChars(std::string_view text) { return RemoveAnyOf(text, "&|^*$#+'"); }

std::string StripSeparators(std::string_view text, std::string_view default_text) {
  std::string result = RemoveAnyOf(text, "&|^");
  if (result.empty()) return std::string(default_text);
  return result;
}

std::string ReplaceAll(std::string_view text, std::string_view old_text,
                       std::string_view new_text) {
  // An empty old text would be found at the same position forever, as `from` would not advance.
  if (old_text.empty()) return std::string(text);
  std::string result;
  result.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at = text.find(old_text); at != std::string_view::npos;
       at = text.find(old_text, from)) {
    result.append(text.substr(from, at - from));
    result.append(new_text);
    // Continues behind the match in the source text: replacing "aa" by "b" in "aaa" matches at 0,
    // goes on at 2 and gives "ba".
    from = at + old_text.size();
  }
  result.append(text.substr(from));
  return result;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsDecimalPoint(char c) { return c == '.'; }

std::string NumericText(std::string_view text) {
  const std::string_view trimmed = TrimView(text);
  if (trimmed.empty()) return {};
  // A minus counts only in front: "-1,234.50" gives "-1234.50", while "12-3" gives "123".
  std::string result = trimmed.front() == '-' ? "-" : "";
  int points = 0;
  for (char c : trimmed) {
    if (IsDigit(c)) {
      result.push_back(c);
    } else if (IsDecimalPoint(c)) {
      result.push_back(c);
      ++points;
    }
  }
  // A "-" without digits passes here, and DigitsOnly drops it later in the chain.
  if (result == "." || result == "-." || points > 1) return {};
  return result;
}

std::string IntegerText(std::string_view text) {
  std::string numeric = NumericText(text);
  const std::size_t point = numeric.find('.');
  // May leave nothing or a bare minus: ".5" becomes "" and "-.5" becomes "-".
  if (point != std::string::npos) numeric.erase(point);
  return numeric;
}

std::string DigitsOnly(std::string_view text) {
  const std::string_view trimmed = TrimView(text);
  if (trimmed.empty()) return {};
  std::string result = trimmed.front() == '-' ? "-" : "";
  for (char c : trimmed) {
    if (IsDigit(c)) result.push_back(c);
  }
  if (result == "-") return {};
  return result;
}

std::string DigitsOrDefault(std::string_view text, std::string_view default_text) {
  // "-1,234.56" gives "-1234"; "1.2.3", "-.5" and "abc" all end up empty and take the default.
  std::string digits = DigitsOnly(IntegerText(text));
  if (digits.empty()) return std::string(default_text);
  return digits;
}

std::int64_t TextToInt(std::string_view text) {
  const std::string digits = DigitsOrDefault(text, "0");
  std::int32_t value = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value);
  // "2147483648" is one past the largest value and throws; blank text has already become "0".
  if (error != std::errc() || stop != end) throw ConversionError();
  return value;
}

void ClearGrid(Grid& grid) {
  grid.BeginUpdate();
  // Cutting first spares emptying rows that are dropped anyway; the outcome is
  // the same: one data row, blank and without a check box.
  grid.SetRowCount(grid.HeaderRows() + grid.FooterRows() + 1);
  // This row exists even if the grid had no data rows before, since SetRowCount then adds one.
  const int row = grid.FirstDataRow();
  for (int col = 0; col < grid.ColCount(); ++col) grid.SetCell(row, col, std::string());
  grid.SetCheck(row, CheckState::None);
  grid.EndUpdate();
}

void ClearGridRow(Grid& grid, int row) {
  if (!grid.IsDataRow(row)) return;
  if (grid.DataRowCount() > 1) {
    // Emptying a row that is removed right away shows nothing.
    grid.RemoveRow(row);
    return;
  }
  // The only data row is blanked in place; outside an update, each cell that held text is reported
  // on its own.
  for (int col = 0; col < grid.ColCount(); ++col) grid.SetCell(row, col, std::string());
  grid.SetCheck(row, CheckState::None);
}

// Logged before the box opens, because the modal call returns only after a button is pressed.
MsgButton ShowMessageBox(Ui& ui, const std::string& caption, MsgKind kind,
                         const std::string& text) {
  // What the operator read, for the support desk they call about it.
  WriteSupportLog(MessageBoxLogLine(caption, text));
  return ui.MessageBox(caption, kind, text);
}

MsgButton ShowFormMessage(Ui& ui, const Form& form, MsgKind kind, const std::string& text) {
  return ShowMessageBox(ui, form.ActivePageCaption().value_or(std::string()), kind, text);
}

}  // namespace kelvane
