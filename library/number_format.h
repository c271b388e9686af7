// The spreadsheet library's number formatter.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// The value with exactly `decimals` digits after the point, rounded half
// away from zero on its number text; no separators, no blanks.
std::string formatNumber(double value, int decimals);
// The number text laid out in the fixed-width field the mask describes;
// empty for an invalid mask.
std::string maskFormat(std::string_view numberText, std::string_view mask);

}  // namespace kv
