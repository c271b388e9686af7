// The calculator's entry field: a 13-position number editor written
// straight into the screen cells, and the two-tone error signal.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// Positions of the entry field.
inline constexpr int kNumberFieldWidth = 13;
// The largest value the entry field accepts (ten thousand million).
inline constexpr double kLargestEntry = 1e10;

// Key codes the entry field ends with.
inline constexpr int kPlusKeyCode = 1;
inline constexpr int kMinusKeyCode = 2;
inline constexpr int kTimesKeyCode = 3;
inline constexpr int kDivideKeyCode = 4;
inline constexpr int kEqualsKeyCode = 5;
inline constexpr int kPrinterKeyCode = 7;
inline constexpr int kEnterKeyCode = 13;
inline constexpr int kEscapeKeyCode = 27;

// Sounds the error signal: about 311 Hz, then about 247 Hz.
void playErrorSignal();

// The value of a field's text: blanks are ignored, reading stops at the
// first character that does not continue the number; all blanks give 0.
double numberFieldValue(std::string_view text);

// Edits the 13-position field at (row, cursorColumn) in `attribute` until
// an operator, F7, Enter or Esc ends it with a value of at most 10^10.
// Gives the key code and the field's text; cursorColumn is where the
// cursor stood.
void editNumberField(int attribute, int& keyCode, std::string& text, int row, int& cursorColumn);

}  // namespace kv
