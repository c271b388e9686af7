// The one reading of numbers: typed values, data files and the
// configuration all go through it, whatever the user's locale.
#pragma once

#include <string_view>

namespace kv {

// What a number text turned out to be.
enum class NumberReading { kNumber, kNotANumber, kOutOfRange };

// Reads a number text: blanks, an optional sign, digits with at most one
// point (at least one digit), an optional exponent (E or D in either case,
// an optional sign, digits; without digits it is 0), blanks. Blanks only: 0;
// minus zero is 0; a value too small to hold is 0. Sets `value` for
// kNumber; kOutOfRange when the value is too large for a double.
NumberReading readNumberText(std::string_view text, double& value);

}  // namespace kv
