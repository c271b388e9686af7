#include "console/number_reading.h"

#include <charconv>
#include <cmath>
#include <cstdint>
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

// Digits that always make an exact double (below 2 to the 53rd).
constexpr int kExactDigits = 15;
// The powers of ten that are exact doubles.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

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

bool readPlainDecimalAt(const char*& at, const char* end, double& value) {
  const char* p = at;
  bool negative = p < end && *p == '-';
  if (p < end && (*p == '-' || *p == '+'))
    ++p;
  const char* first = p;
  std::uint64_t digits = 0;  // wraps past 19 digits, when it is not used
  int count = 0, decimals = 0;
  bool point = false;
  for (; p < end; ++p) {
    if (isDigit(*p)) {
      digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
      ++count;
      decimals += point ? 1 : 0;
    } else if (*p == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (count == 0)
    return false;
  double read = 0;
  if (count <= kExactDigits) {
    read = static_cast<double>(digits) / kPowersOfTen[decimals];
  } else {
    auto [last, ec] = std::from_chars(first, p, read, std::chars_format::general);
    if (ec != std::errc() || last != p || !std::isfinite(read))
      return false;
  }
  value = negative && read != 0 ? -read : read;  // minus zero is 0
  at = p;
  return true;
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
