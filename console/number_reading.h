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

// Reads the common number at `at`, as the data files hold amounts (a sign,
// then digits with at most one point), as far as its characters go, and
// moves `at` past it: the value readNumberText gives for those characters
// alone. Digits that make a whole number of at most 2 to the 53rd are read
// as the quotient of two exact doubles (rounded once, as from_chars rounds
// the same text), others by from_chars. False, with `at` and `value` as they
// were, when no digit stands there or the value is out of range.
bool readPlainDecimalAt(const char*& at, const char* end, double& value);

}  // namespace kv
