// The small free routines that every window uses: cleaning texts before they
// are sent to the head office, turning cells into integers, emptying grids and
// showing message boxes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/grid.h"
#include "common/ui.h"

namespace kelvane {

// Removes every "&", "|", "^", "*", "$", "#", "+" and "'"; nothing else changes.
std::string StripSpecialChars(std::string_view text);
// Removes every "&", "|" and "^"; the default when nothing is left.
std::string StripSeparators(std::string_view text, std::string_view default_text);
// Replaces every occurrence, left to right, without rescanning what was inserted.
std::string ReplaceAll(std::string_view text, std::string_view old_text,
                       std::string_view new_text);

bool IsDigit(char c);
bool IsDecimalPoint(char c);
std::string NumericText(std::string_view text);
std::string IntegerText(std::string_view text);
std::string DigitsOnly(std::string_view text);
std::string DigitsOrDefault(std::string_view text, std::string_view default_text);

// Thrown by TextToInt for a number outside the signed 32-bit range.
struct ConversionError : std::exception {
  const char* what() const noexcept override { return "number out of range"; }
};
std::int64_t TextToInt(std::string_view text);

// Empties every data cell and leaves exactly one blank data row.
void ClearGrid(Grid& grid);
// Empties the row; removes it unless it is the only data row.
void ClearGridRow(Grid& grid, int row);

// A form that may own a tabbed page control. ShowFormMessage takes its title
// from the caption of that control's active page, or leaves it empty.
class Form {
 public:
  virtual ~Form() = default;
  virtual std::optional<std::string> ActivePageCaption() const { return std::nullopt; }
};

MsgButton ShowMessageBox(Ui& ui, const std::string& caption, MsgKind kind,
                         const std::string& text);
MsgButton ShowFormMessage(Ui& ui, const Form& form, MsgKind kind, const std::string& text);

}  // namespace kelvane
