// The one reading of numbers: typed values, data files and the
// configuration all go through it, whatever the user's locale.
#pragma once

#include <cstdint>
#include <cstring>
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
inline bool readPlainDecimalAt(const char*& at,
                               const char* end,
                               double& value,
                               WrittenDecimal& written);

// ---- the common amount's reading, inline for the data reader's loop --------

namespace plain_decimal {

// The powers of ten that are exact doubles, and those of up to eight digits.
inline constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
inline constexpr std::uint64_t kWholePowersOfTen[] = {1,      10,      100,      1000,     10000,
                                                      100000, 1000000, 10000000, 100000000};

// Eight characters as one word, the first in its lowest byte.
inline std::uint64_t eightBytes(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The bytes of a word that are no digit, each as a byte that is not 0: a
// byte is a digit when its high half is 3 and it stays so with 6 added (a
// carry out of a byte of 0xFA or more only reaches the bytes after it).
inline std::uint64_t notDigitBytes(std::uint64_t word) {
  return ((word & 0xF0F0F0F0F0F0F0F0) ^ 0x3030303030303030) |
         (((word + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) ^ 0x3030303030303030);
}

// The digits that begin an eight-character word, one to eight of them, as a
// whole number: the word less '0' in every byte, shifted so that the digits stand
// in its high bytes behind leading zeros, their pairs, fours and eights added.
inline std::uint64_t valueOfDigits(std::uint64_t word, int count) {
  std::uint64_t value = (word - 0x3030303030303030) << (8 * (8 - count));
  value = value * 10 + (value >> 8);
  return (((value & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
          (((value >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
         32;
}

// The common amount, of at most seven digits and a point followed by
// something else, read from one word: the point is taken out of the word,
// so that the digits before and after it are one run; up to seven more
// digits after those are read from the next word. False, with nothing read,
// for any other (and when fewer than eight bytes remain).
[[gnu::always_inline]] inline bool readShortDecimal(const char*& p,
                                                    const char* end,
                                                    bool negative,
                                                    double& value,
                                                    WrittenDecimal& written) {
  if (end - p < 8)
    return false;
  std::uint64_t word = eightBytes(p);
  std::uint64_t notDigits = notDigitBytes(word);
  if (notDigits == 0)
    return false;
  int before = __builtin_ctzll(notDigits) / 8;  // the digits before the point
  bool point = p[before] == '.';
  int count = before;
  std::uint64_t digits = 0;
  if (point) {
    std::uint64_t low = (std::uint64_t{1} << (8 * before)) - 1;  // before is below 8
    word = (word & low) | ((word >> 8) & ~low);
    // The top byte is now 0, no digit: with seven digits in the word, more
    // may follow in the next one, up to seven of them.
    count = __builtin_ctzll(notDigitBytes(word)) / 8;
    if (count == 7 && end - p >= 16) {
      std::uint64_t next = eightBytes(p + 8);
      std::uint64_t notDigitsNext = notDigitBytes(next);
      if (notDigitsNext == 0)
        return false;
      int more = __builtin_ctzll(notDigitsNext) / 8;
      digits = valueOfDigits(word, 7);
      if (more > 0)
        digits = digits * kWholePowersOfTen[more] + valueOfDigits(next, more);
      count += more;
    } else if (count == 7 && (end - p < 9 || (p[8] >= '0' && p[8] <= '9'))) {
      return false;
    } else if (count > 0) {
      digits = valueOfDigits(word, count);
    }
  } else if (count > 0) {
    digits = valueOfDigits(word, count);
  }
  if (count == 0)
    return false;
  int decimals = count - before;
  // Fewer than 15 digits: exact as a signed whole number, converted at once.
  double whole = static_cast<double>(static_cast<std::int64_t>(digits));
  value = (negative && digits != 0 ? -whole : whole) / kExactPowersOfTen[decimals];
  written.digits = digits;
  written.places = decimals;
  p += count + (point ? 1 : 0);
  return true;
}

// Any other plain decimal from `p` (after its sign) on, eight digits at a
// time, out of line.
bool readDecimalWordByWord(const char*& at,
                           const char* p,
                           const char* end,
                           bool negative,
                           double& value,
                           WrittenDecimal& written);

}  // namespace plain_decimal

inline bool readPlainDecimalAt(const char*& at,
                               const char* end,
                               double& value,
                               WrittenDecimal& written) {
  const char* p = at;
  bool negative = p < end && *p == '-';
  if (p < end && (*p == '-' || *p == '+'))
    ++p;
  if (plain_decimal::readShortDecimal(p, end, negative, value, written)) {
    at = p;
    return true;
  }
  return plain_decimal::readDecimalWordByWord(at, p, end, negative, value, written);
}

}  // namespace kv
