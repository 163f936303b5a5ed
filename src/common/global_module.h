// The small free routines that every window uses: cleaning texts before they
// are sent to the head office, turning cells into integers, emptying grids and
// showing message boxes. They keep no state.
//
// Texts are UTF-8. A digit is one of the ASCII characters "0" to "9" only;
// Korean and full-width digits are not digits. The characters these routines
// look for are all ASCII, which never occur inside a multi-byte UTF-8
// character, so other characters pass through whole.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "common/form.h"
#include "common/grid.h"
#include "common/ui.h"

namespace kelvane {

// Removes every "&", "|", "^", "*", "$", "#", "+" and "'"; nothing else changes
// (no trimming).
std::string StripSpecialChars(std::string_view text);
// Removes every "&", "|" and "^"; the default when nothing is left (a text of
// blanks is not empty).
std::string StripSeparators(std::string_view text, std::string_view default_text);
// Replaces every occurrence, case-sensitive, left to right, without rescanning
// what was inserted. An empty old text leaves the text as it is.
std::string ReplaceAll(std::string_view text, std::string_view old_text, std::string_view new_text);

bool IsDigit(char c);
bool IsDecimalPoint(char c);
// Digits and decimal points of the trimmed text, with a leading "-" when the
// trimmed text begins with one; empty for a lone point or more than one point.
std::string NumericText(std::string_view text);
// NumericText cut before its first ".".
std::string IntegerText(std::string_view text);
// Digits of the trimmed text, with a leading "-" when it begins with one;
// empty when there is no digit.
std::string DigitsOnly(std::string_view text);
// DigitsOnly of IntegerText; the default when that is empty.
std::string DigitsOrDefault(std::string_view text, std::string_view default_text);

// Thrown by TextToInt for a number outside the signed 32-bit range.
struct ConversionError : std::exception {
  const char* what() const noexcept override { return "number out of range"; }
};
// The value of DigitsOrDefault(text, "0") as a signed 32-bit number, widened.
// Throws ConversionError outside -2147483648 … 2147483647.
std::int64_t TextToInt(std::string_view text);

// Empties every data cell (check boxes too) and leaves exactly one blank data
// row; header and footer rows stay as they are. One reset for the observer.
void ClearGrid(Grid& grid);
// Empties the row (all columns, its check box too); removes it unless it is the
// only data row. A row that is not a data row is left alone.
void ClearGridRow(Grid& grid, int row);

// A modal message box with the caption as its title; returns the button pressed.
MsgButton ShowMessageBox(Ui& ui, const std::string& caption, MsgKind kind, const std::string& text);
// The same with the title taken from the form's active page caption, or empty.
MsgButton ShowFormMessage(Ui& ui, const Form& form, MsgKind kind, const std::string& text);

}  // namespace kelvane
