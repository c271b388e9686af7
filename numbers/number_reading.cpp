#include "numbers/number_reading.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

namespace kv {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The power of ten just above the first significant digit of a normal
// number text (digits, point, "e" exponent): 3 for 123, -1 for .05.
long orderOfMagnitude(std::string_view normal) {
  std::size_t e = normal.find('e');
  std::string_view mantissa = normal.substr(0, e);
  long order = 0;
  bool point = false, significant = false;
  for (char c : mantissa) {
    if (c == '.') {
      point = true;
    } else if (significant || c != '0') {
      significant = true;
      if (!point)
        ++order;
    } else if (point) {
      --order;
    }
  }
  if (!significant || e == std::string_view::npos)
    return order;
  long power = 0;
  bool minus = normal[e + 1] == '-';
  for (char c : normal.substr(e + 1))
    if (isDigit(c) && power < 100000)
      power = power * 10 + (c - '0');
  return order + (minus ? -power : power);
}

// The most digits a whole number of 64 bits always holds, and the largest
// whole number every smaller one of which is an exact double (2 to the 53rd).
constexpr long kWholeDigits = 19;
constexpr std::uint64_t kExactWhole = std::uint64_t{1} << 53;
// The first whole number of 16 digits.
constexpr std::uint64_t kFifteenDigits = 1'000'000'000'000'000;

// Digits with a point, read by from_chars, with their sign (minus zero is
// 0): false, `value` as it was, when out of range. Kept out of line, so that
// the common number's reading needs no room of its own on the stack.
[[gnu::noinline]] bool readLongDecimal(const char* first,
                                       const char* last,
                                       bool negative,
                                       double& value) {
  double read = 0;
  auto [end, ec] = std::from_chars(first, last, read, std::chars_format::general);
  if (ec != std::errc() || end != last || !std::isfinite(read))
    return false;
  value = negative && read != 0 ? -read : read;
  return true;
}

// The digits from `p` on appended to `digits` (which wraps past 19 digits);
// moves `p` past them and returns how many there were. Reads eight
// characters at a time while eight lie before `end`.
[[gnu::always_inline]] inline long appendDigits(const char*& p,
                                                const char* end,
                                                std::uint64_t& digits) {
  const char* start = p;
  while (end - p >= 8) {
    std::uint64_t word = plain_decimal::eightBytes(p);
    std::uint64_t notDigits = plain_decimal::notDigitBytes(word);
    int count = notDigits == 0 ? 8 : __builtin_ctzll(notDigits) / 8;
    if (count == 0)
      return p - start;
    digits = digits * plain_decimal::kWholePowersOfTen[count] +
             plain_decimal::valueOfDigits(word, count);
    p += count;
    if (count < 8)
      return p - start;
  }
  for (; p < end && isDigit(*p); ++p)
    digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
  return p - start;
}

// The common number read as a whole text: nothing may follow it.
bool readPlainDecimal(std::string_view text, double& value) {
  const char* p = text.data();
  const char* end = p + text.size();
  double read = 0;
  if (!readPlainDecimalAt(p, end, read) || p != end)
    return false;
  value = read;
  return true;
}

}  // namespace

bool plain_decimal::readDecimalWordByWord(const char*& at,
                                          const char* p,
                                          const char* end,
                                          bool negative,
                                          double& value,
                                          WrittenDecimal& written) {
  const char* first = p;
  // The digits as one whole number (it wraps past 19 digits, when it is not
  // used): those before the point, then those after it.
  std::uint64_t digits = 0;
  long count = appendDigits(p, end, digits);
  long decimals = 0;
  if (p < end && *p == '.') {
    ++p;
    decimals = appendDigits(p, end, digits);
    count += decimals;
  }
  if (count == 0)
    return false;
  if (count <= kWholeDigits && digits <= kExactWhole &&
      decimals < static_cast<long>(std::size(plain_decimal::kExactPowersOfTen))) {
    // Minus zero is 0: the sign goes on the digits' whole number first.
    double whole = static_cast<double>(digits);
    value = (negative && digits != 0 ? -whole : whole) / plain_decimal::kExactPowersOfTen[decimals];
    written.digits = digits;
    written.places = digits < kFifteenDigits ? static_cast<int>(decimals) : -1;
    at = p;
    return true;
  }
  if (!readLongDecimal(first, p, negative, value))
    return false;
  written.places = -1;
  at = p;
  return true;
}

bool readPlainDecimalAt(const char*& at, const char* end, double& value) {
  WrittenDecimal written;
  return readPlainDecimalAt(at, end, value, written);
}

NumberReading readNumberText(std::string_view text, double& value) {
  if (readPlainDecimal(text, value))
    return NumberReading::kNumber;
  std::size_t k = 0;
  auto skipBlanks = [&] {
    while (k < text.size() && text[k] == ' ')
      ++k;
  };
  skipBlanks();
  if (k == text.size()) {
    value = 0;
    return NumberReading::kNumber;
  }
  bool negative = false;
  if (text[k] == '-' || text[k] == '+')
    negative = text[k++] == '-';
  // The digits and the point, then the exponent: from_chars reads them where
  // they stand, or as it writes them (a "D" exponent as an "e").
  std::size_t first = k;
  bool point = false, anyDigit = false;
  for (; k < text.size() && (isDigit(text[k]) || (text[k] == '.' && !point)); ++k) {
    point = point || text[k] == '.';
    anyDigit = anyDigit || text[k] != '.';
  }
  if (!anyDigit)
    return NumberReading::kNotANumber;
  std::string_view mantissa = text.substr(first, k - first);
  std::string_view exponent;  // the letter, a sign and digits, when it has digits
  bool exponentAsWritten = true;
  if (k < text.size() && (text[k] == 'E' || text[k] == 'e' || text[k] == 'D' || text[k] == 'd')) {
    // An exponent without digits ("3E", "3E+") is an exponent of 0, as the
    // shop's files and configurations already hold it.
    std::size_t letter = k++;
    if (k < text.size() && (text[k] == '-' || text[k] == '+'))
      ++k;
    bool exponentDigit = false;
    for (; k < text.size() && isDigit(text[k]); ++k)
      exponentDigit = true;
    if (exponentDigit) {
      exponent = text.substr(letter, k - letter);
      exponentAsWritten = text[letter] == 'e' || text[letter] == 'E';
    }
  }
  skipBlanks();
  if (k != text.size())
    return NumberReading::kNotANumber;
  // The normal form: the mantissa, then "e" and the exponent's sign and digits.
  auto normalForm = [&] {
    std::string normal(mantissa);
    if (!exponent.empty())
      normal.append("e").append(exponent.substr(1));
    return normal;
  };
  std::string normal;
  std::string_view read = text.substr(first, mantissa.size() + exponent.size());
  if (!exponentAsWritten) {
    normal = normalForm();
    read = normal;
  }
  double number = 0;
  auto [end, ec] =
      std::from_chars(read.data(), read.data() + read.size(), number, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Too small to hold is 0; too large is out of range.
    if (orderOfMagnitude(normalForm()) > 0)
      return NumberReading::kOutOfRange;
    value = 0;
    return NumberReading::kNumber;
  }
  if (ec != std::errc() || end != read.data() + read.size() || !std::isfinite(number))
    return NumberReading::kOutOfRange;
  value = negative && number != 0 ? -number : number;
  return NumberReading::kNumber;
}

}  // namespace kv
