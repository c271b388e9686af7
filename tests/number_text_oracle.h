// The number text formed the long way, for the tests: from the value's exact
// decimal expansion, rounded by hand to fifteen significant digits. The
// program's number text takes the shortest round-trip digits where they are
// the same; this is what they are checked against.
#pragma once

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

namespace kv::testing {

// At most 15 significant digits (a 16th digit of 5 or more rounds up), no
// trailing zeros, no zero before the point, a minus sign for a negative
// value, the D exponent form where the plain form does not fit: below 1E15
// and no digit more than 15 places after the point.
inline std::string numberTextFromExactValue(double value) {
  if (!std::isfinite(value))
    throw std::domain_error("no number text for a value that is not finite");
  if (value == 0)
    return "0";
  // 770 digits after the first hold the exact expansion of any double.
  char exact[800];
  char* end = std::to_chars(exact, exact + sizeof exact, std::fabs(value),
                            std::chars_format::scientific, 770)
                  .ptr;
  std::string expansion(exact, end);
  std::size_t e = expansion.find('e');
  int exponent = std::stoi(expansion.substr(e + 1));
  std::string digits = expansion.substr(0, 1) + expansion.substr(2, e - 2);
  bool roundUp = digits[15] >= '5';
  digits.resize(15);
  for (std::size_t k = digits.size(); roundUp && k-- > 0;) {
    roundUp = digits[k] == '9';
    digits[k] = roundUp ? '0' : static_cast<char>(digits[k] + 1);
  }
  if (roundUp) {
    digits.insert(digits.begin(), '1');
    digits.pop_back();
    ++exponent;
  }
  while (digits.size() > 1 && digits.back() == '0')
    digits.pop_back();
  int count = static_cast<int>(digits.size());
  std::string text;
  if (exponent < 15 && count - 1 - exponent <= 15) {
    if (exponent < 0) {
      text = "." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else if (count <= exponent + 1) {
      text = digits + std::string(static_cast<std::size_t>(exponent + 1 - count), '0');
    } else {
      text = digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
             digits.substr(static_cast<std::size_t>(exponent + 1));
    }
  } else {
    text = digits.substr(0, 1);
    if (count > 1)
      text += "." + digits.substr(1);
    text += exponent < 0 ? "D-" : "D+";
    int power = std::abs(exponent);
    text += (power < 10 ? "0" : "") + std::to_string(power);
  }
  return (value < 0 ? "-" : "") + text;
}

}  // namespace kv::testing
