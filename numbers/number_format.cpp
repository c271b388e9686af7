#include "numbers/number_format.h"

#include <cmath>
#include <cstddef>

#include "numbers/format.h"

namespace kv {
namespace {

// What a mask asks for.
struct MaskLayout {
  bool valid = false;
  bool plus = false;
  bool dollar = false;
  char fill = ' ';
  int integerPositions = 0;
  int decimals = 0;
  bool point = false;
  int commas = 0;
};

// Reads a mask: "+", "$$", "**" with an optional "$", then "#", "," and ".".
MaskLayout parseMask(std::string_view mask) {
  MaskLayout layout;
  if (mask.empty() || mask == "+")
    return layout;
  std::size_t k = 0;
  auto at = [&](std::size_t i) { return i < mask.size() ? mask[i] : '\0'; };
  if (at(k) == '+') {
    layout.plus = true;
    ++k;
  }
  if (at(k) == '$') {
    if (at(k + 1) != '$')
      return layout;
    layout.dollar = true;
    layout.integerPositions += 1;
    k += 2;
  }
  if (at(k) == '*') {
    if (at(k + 1) != '*')
      return layout;
    layout.fill = '*';
    layout.integerPositions += 2;
    k += 2;
    if (at(k) == '$') {
      layout.dollar = true;
      ++k;
    }
  }
  for (; k < mask.size(); ++k) {
    char c = mask[k];
    if (c == '#') {
      if (layout.point)
        ++layout.decimals;
      else
        ++layout.integerPositions;
    } else if (c == ',') {
      if (at(k + 1) == ',')
        return layout;
      ++layout.integerPositions;
      ++layout.commas;
    } else if (c == '.') {
      layout.point = true;
    } else {
      return layout;
    }
  }
  layout.valid = true;
  return layout;
}

// The exact decimal value of a number text: its digits with the point
// placed `pointAt` digits from the left (may lie outside the digits).
struct DecimalValue {
  bool negative = false;
  std::string digits;
  long pointAt = 0;
};

// Reads a number text: sign position, digits with a point, an exponent
// introduced by a character from "D" upward, its sign and two digits.
DecimalValue parseNumberText(std::string_view text) {
  DecimalValue value;
  if (text.empty())
    return value;
  value.negative = text[0] == '-';
  bool afterPoint = false;
  long integerDigits = 0;
  long exponent = 0;
  for (std::size_t k = 1; k < text.size(); ++k) {
    unsigned char c = static_cast<unsigned char>(text[k]);
    if (c == '.') {
      afterPoint = true;
    } else if (c >= '0' && c <= '9') {
      value.digits += static_cast<char>(c);
      if (!afterPoint)
        ++integerDigits;
    } else if (c >= 'D') {
      bool negativeExponent = k + 1 < text.size() && text[k + 1] == '-';
      for (std::size_t e = k + 2; e < k + 4 && e < text.size(); ++e) {
        if (text[e] < '0' || text[e] > '9')
          break;
        exponent = exponent * 10 + (text[e] - '0');
      }
      if (negativeExponent)
        exponent = -exponent;
      break;
    }
  }
  // Leading zeros of the integer part are no digits of the value.
  std::size_t zeros = 0;
  while (zeros < value.digits.size() && static_cast<long>(zeros) < integerDigits &&
         value.digits[zeros] == '0')
    ++zeros;
  value.digits.erase(0, zeros);
  value.pointAt = integerDigits - static_cast<long>(zeros) + exponent;
  return value;
}

// The digit of the value at place `place`: place 0 is the first digit right
// of the point, place -1 the units, and so on; zero outside the digits.
int digitAt(const DecimalValue& value, long place) {
  long index = value.pointAt + place;
  if (index < 0 || index >= static_cast<long>(value.digits.size()))
    return 0;
  return value.digits[static_cast<std::size_t>(index)] - '0';
}

// A field filled from the right; "%" at the left once it runs full.
class FieldWriter {
 public:
  explicit FieldWriter(std::size_t width) : field_(width, '\0'), free_(width) {}
  // Writes one character left of those written so far.
  void write(char c) {
    if (overflowed_)
      return;
    if (free_ == 0) {
      if (!field_.empty())
        field_[0] = '%';
      overflowed_ = true;
      return;
    }
    field_[--free_] = c;
  }
  // Fills the positions still empty and gives the field.
  std::string finish(char fill) {
    for (std::size_t k = 0; k < free_; ++k)
      field_[k] = fill;
    return std::move(field_);
  }

 private:
  std::string field_;
  std::size_t free_;
  bool overflowed_ = false;
};

// Writes a digit increased by a pending carry; returns whether it carries on.
bool writeDigit(FieldWriter& out, int digit, bool carry) {
  if (carry) {
    if (digit == 9) {
      out.write('0');
      return true;
    }
    ++digit;
  }
  out.write(static_cast<char>('0' + digit));
  return false;
}

// Amounts below this (their number text never has an exponent, and the
// formatter's field always holds them) are laid out as the masks' number
// fields lay them out.
constexpr double kPreparedBelow = 1e14;
constexpr int kPreparedDecimals = 8;

}  // namespace

std::string maskFormat(std::string_view numberText, std::string_view mask) {
  MaskLayout layout = parseMask(mask);
  if (!layout.valid)
    return "";
  DecimalValue value = parseNumberText(numberText);
  long digitCount = static_cast<long>(value.digits.size());
  long decimalDigits = digitCount > value.pointAt ? digitCount - value.pointAt : 0;
  long integerDigits = value.pointAt > 0 ? value.pointAt : 0;
  FieldWriter out(mask.size());
  bool carry = false;
  // Decimal places: rounded on the digit after the last kept one.
  long kept = layout.decimals;
  if (decimalDigits > kept)
    carry = digitAt(value, kept) >= 5;
  for (long place = kept - 1; place >= 0; --place)
    carry = writeDigit(out, place < decimalDigits ? digitAt(value, place) : 0, carry);
  if (layout.point)
    out.write('.');
  // Integer digits, with separators when the mask has exactly one comma.
  bool separators = layout.commas == 1;
  for (long n = 1; n <= integerDigits; ++n) {
    if (separators && n > 1 && n % 3 == 1)
      out.write(',');
    carry = writeDigit(out, digitAt(value, -n), carry);
  }
  if (integerDigits == 0 && layout.integerPositions > 0) {
    out.write(carry ? '1' : '0');
    carry = false;
  }
  if (carry)
    out.write('1');
  if (layout.dollar)
    out.write('$');
  if (value.negative) {
    out.write('-');
  } else if (layout.plus) {
    out.write('+');
  }
  return out.finish(layout.fill);
}

std::string formatNumber(double value, int decimals) {
  std::string text;
  appendFormattedNumber(text, value, decimals);
  return text;
}

void appendFormattedNumber(std::string& out, double value, int decimals) {
  appendFormattedNumber(out, RoundedNumber{value, 0, decimals < 0 ? 0 : decimals, false});
}

void appendFormattedNumber(std::string& out, const RoundedNumber& number) {
  if (!(std::fabs(number.value) < kPreparedBelow) || number.decimals > kPreparedDecimals) {
    out += formatNumberThroughMask(number.value, number.decimals);
    return;
  }
  // The number field of the masks, as wide as the number.
  appendPlainNumber(out, number);
}

std::string formatNumberThroughMask(double value, int decimals) {
  if (decimals < 0)
    decimals = 0;
  std::string text = (value < 0 ? "" : " ") + kv::numberText(value);
  std::string u = text.substr(text.find_first_not_of(' '));
  std::size_t point = u.find('.');
  std::size_t c = u.size();
  if (point != std::string::npos)
    c = point > 0 ? point : 1;
  std::string mask = value < 0 ? "+" : "";
  mask.append(c + 1, '#');
  if (decimals != 0)
    mask += '.';
  mask.append(static_cast<std::size_t>(decimals), '#');
  std::string result = maskFormat(text, mask);
  std::size_t first = result.find_first_not_of(' ');
  return first == std::string::npos ? "" : result.substr(first);
}

}  // namespace kv
