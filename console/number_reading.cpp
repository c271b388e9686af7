#include "console/number_reading.h"

#include <charconv>
#include <cmath>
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

}  // namespace

NumberReading readNumberText(std::string_view text, double& value) {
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
  // The digits and the point, then the exponent as from_chars writes it.
  std::string normal;
  bool point = false, anyDigit = false;
  for (; k < text.size() && (isDigit(text[k]) || (text[k] == '.' && !point)); ++k) {
    point = point || text[k] == '.';
    anyDigit = anyDigit || text[k] != '.';
    normal += text[k];
  }
  if (!anyDigit)
    return NumberReading::kNotANumber;
  if (k < text.size() && (text[k] == 'E' || text[k] == 'e' || text[k] == 'D' || text[k] == 'd')) {
    // An exponent without digits ("3E", "3E+") is an exponent of 0, as the
    // shop's files and configurations already hold it.
    std::string exponent = "e";
    ++k;
    if (k < text.size() && (text[k] == '-' || text[k] == '+'))
      exponent += text[k++];
    bool exponentDigit = false;
    for (; k < text.size() && isDigit(text[k]); ++k) {
      exponentDigit = true;
      exponent += text[k];
    }
    if (exponentDigit)
      normal += exponent;
  }
  skipBlanks();
  if (k != text.size())
    return NumberReading::kNotANumber;
  const char* first = normal.data();
  const char* last = first + normal.size();
  double read = 0;
  auto [end, ec] = std::from_chars(first, last, read, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Too small to hold is 0; too large is out of range.
    if (orderOfMagnitude(normal) > 0)
      return NumberReading::kOutOfRange;
    value = 0;
    return NumberReading::kNumber;
  }
  if (ec != std::errc() || end != last || !std::isfinite(read))
    return NumberReading::kOutOfRange;
  value = negative && read != 0 ? -read : read;
  return NumberReading::kNumber;
}

}  // namespace kv
