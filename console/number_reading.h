// The one reading of numbers: typed values, data files and the
// configuration all go through it, whatever the user's locale.
#pragma once

#include <cstdint>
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

// The decimal a number text writes, without its sign, when it has at most 15
// significant digits: `digits` times ten to minus `places`. The double read
// from such a text is the nearest to that decimal and to no other decimal of
// 15 digits or fewer, so the decimal rounds as the value read rounds on its
// number text. `places` is below 0 when the decimal is not known.
struct WrittenDecimal {
  std::uint64_t digits = 0;
  int places = -1;
};

// The same, also giving the decimal the characters write (when the value is
// read as the quotient of two exact doubles and has at most 15 significant
// digits; otherwise `written.places` is below 0).
bool readPlainDecimalAt(const char*& at,
                        const char* end,
                        double& value,
                        WrittenDecimal& written);

}  // namespace kv
