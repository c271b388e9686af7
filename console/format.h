// Number texts and masks: how numbers become text on the screen, the
// printer and in the data files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kv {

// A value laid out by a mask: a number or a text.
using FormatValue = std::variant<double, std::string>;

// The number text: at most 15 significant digits, no trailing zeros, no
// zero before the point (".35"), a minus sign for a negative value, the
// D exponent form where the plain form does not fit ("1.5D+16").
std::string numberText(double value);
// The plain digits of a 16-bit integer ("-32768", "1001").
std::string numberText(std::int16_t value);
// The plain form written by putText: blank or minus, number text, blank.
std::string plainForm(double value);
std::string plainForm(std::int16_t value);

// Lays the values out by the mask (text fields, number fields with point,
// commas, "$$", the "%" overflow, literals; the mask starts again while
// values remain). A text for a number field or a number for a text field
// stops the program with "Type mismatch".
std::string formatUsing(std::string_view mask, const std::vector<FormatValue>& values);

}  // namespace kv
