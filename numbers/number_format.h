// The spreadsheet library's number formatter.
#pragma once

#include <string>
#include <string_view>

#include "numbers/format.h"

namespace kv {

// The value with exactly `decimals` digits after the point, rounded half
// away from zero on its number text; no separators, no blanks.
std::string formatNumber(double value, int decimals);
// Appends the same text to `out`. Amounts below 1E14 with up to 8 decimals
// are laid out by the number field of the masks the printed reports use
// (prepared once, no mask read per amount); the others take the formatter's
// own mask language.
void appendFormattedNumber(std::string& out, double value, int decimals);
// The same for a number already rounded for its decimals (at least 0).
void appendFormattedNumber(std::string& out, const RoundedNumber& number);
// The text formed the long way, through the formatter's own mask language,
// for every value: what the prepared path is checked against.
std::string formatNumberThroughMask(double value, int decimals);
// The number text laid out in the fixed-width field the mask describes;
// empty for an invalid mask.
std::string maskFormat(std::string_view numberText, std::string_view mask);

}  // namespace kv
