#include "console/format.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <system_error>

#include "console/errors.h"

namespace kv {
namespace {

constexpr int kSignificantDigits = 15;
// Enough digits for the exact decimal expansion of any double.
constexpr int kExactPrecision = 770;

// A magnitude rounded to 15 significant digits: digits d1 d2 ... dn with no
// trailing zeros, worth d1.d2...dn times ten to `exponent`. Zero is "0".
struct SignificantDigits {
  std::string digits;
  int exponent = 0;
};

// The magnitude's 15 significant digits, a 16th digit of 5 or more rounding
// up; the 16th digit is read from the exact expansion, never a rounded one.
SignificantDigits significantDigits(double value) {
  if (!std::isfinite(value))
    fail("Overflow");
  SignificantDigits result;
  double magnitude = std::fabs(value);
  if (magnitude == 0) {
    result.digits = "0";
    return result;
  }
  char exact[kExactPrecision + 16];
  auto [end, ec] = std::to_chars(exact, exact + sizeof exact, magnitude,
                                 std::chars_format::scientific, kExactPrecision);
  std::string_view text(exact, static_cast<std::size_t>(end - exact));
  std::size_t e = text.find('e');
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), end, result.exponent);
  // Digits without the point: the first one, then the ones after the point.
  std::string digits;
  digits += text[0];
  digits.append(text.substr(2, kSignificantDigits - 1));
  bool roundUp = text[2 + kSignificantDigits - 1] >= '5';
  for (std::size_t k = digits.size(); roundUp && k-- > 0;) {
    if (digits[k] == '9') {
      digits[k] = '0';
    } else {
      ++digits[k];
      roundUp = false;
    }
  }
  if (roundUp) {
    digits.insert(digits.begin(), '1');
    ++result.exponent;
  }
  digits.resize(kSignificantDigits);
  while (digits.size() > 1 && digits.back() == '0')
    digits.pop_back();
  result.digits = std::move(digits);
  return result;
}

// True when the digits can be written without an exponent: below 1E15 and
// no digit more than 15 places after the point.
bool fitsPlainly(const SignificantDigits& s) {
  int placesAfterPoint = static_cast<int>(s.digits.size()) - 1 - s.exponent;
  return s.exponent < kSignificantDigits && placesAfterPoint <= kSignificantDigits;
}

// Digits written out with a point where needed: "1234.5", ".005", "20".
std::string plainDigits(const SignificantDigits& s) {
  const std::string& d = s.digits;
  int n = static_cast<int>(d.size());
  if (s.exponent < 0)
    return "." + std::string(static_cast<std::size_t>(-s.exponent - 1), '0') + d;
  int whole = s.exponent + 1;
  if (n <= whole)
    return d + std::string(static_cast<std::size_t>(whole - n), '0');
  return d.substr(0, static_cast<std::size_t>(whole)) + "." +
         d.substr(static_cast<std::size_t>(whole));
}

// The D exponent form: "1.5D+16", "1D-16".
std::string exponentForm(const SignificantDigits& s) {
  std::string text(1, s.digits[0]);
  if (s.digits.size() > 1)
    text += "." + s.digits.substr(1);
  text += s.exponent < 0 ? "D-" : "D+";
  int power = std::abs(s.exponent);
  if (power < 10)
    text += '0';
  return text + std::to_string(power);
}

// The integer and decimal digits of the value's number text rounded to
// `decimals` places, halves away from zero; no leading zeros.
void roundedDigits(double value, int decimals, std::string& whole, std::string& fraction) {
  SignificantDigits s = significantDigits(value);
  whole.clear();
  fraction.clear();
  if (s.digits != "0") {
    int n = static_cast<int>(s.digits.size());
    if (s.exponent < 0) {
      fraction = std::string(static_cast<std::size_t>(-s.exponent - 1), '0') + s.digits;
    } else {
      std::size_t w = static_cast<std::size_t>(s.exponent + 1);
      whole = s.digits.substr(0, w);
      if (n < s.exponent + 1)
        whole.append(w - static_cast<std::size_t>(n), '0');
      if (n > s.exponent + 1)
        fraction = s.digits.substr(w);
    }
  }
  std::size_t kept = static_cast<std::size_t>(decimals);
  if (fraction.size() > kept) {
    bool carry = fraction[kept] >= '5';
    fraction.resize(kept);
    for (std::size_t k = fraction.size(); carry && k-- > 0;) {
      carry = fraction[k] == '9';
      fraction[k] = carry ? '0' : static_cast<char>(fraction[k] + 1);
    }
    for (std::size_t k = whole.size(); carry && k-- > 0;) {
      carry = whole[k] == '9';
      whole[k] = carry ? '0' : static_cast<char>(whole[k] + 1);
    }
    if (carry)
      whole.insert(whole.begin(), '1');
  }
  fraction.resize(kept, '0');
}

// Integer digits with a comma between each group of three.
std::string withCommas(const std::string& digits) {
  std::string text;
  for (std::size_t k = 0; k < digits.size(); ++k) {
    if (k > 0 && (digits.size() - k) % 3 == 0)
      text += ',';
    text += digits[k];
  }
  return text;
}

// One field of a mask, as found at some place in it.
struct MaskField {
  enum Kind { kNone, kText, kNumber } kind = kNone;
  std::size_t width = 0;
  bool dollar = false;
  bool commas = false;
  bool point = false;
  int decimals = 0;
};

// The text field at `at`: backslash, blanks, backslash.
MaskField textFieldAt(std::string_view mask, std::size_t at) {
  MaskField field;
  std::size_t end = at + 1;
  while (end < mask.size() && mask[end] == ' ')
    ++end;
  if (end < mask.size() && mask[end] == '\\') {
    field.kind = MaskField::kText;
    field.width = end - at + 1;
  }
  return field;
}

// The number field at `at`: an optional "$$", digit positions with commas
// left of an optional point, decimal positions after it.
MaskField numberFieldAt(std::string_view mask, std::size_t at) {
  MaskField field;
  auto is = [&](std::size_t k, char c) { return k < mask.size() && mask[k] == c; };
  std::size_t k = at;
  if (is(k, '$') && is(k + 1, '$')) {
    field.dollar = true;
    k += 2;
  } else if (!is(k, '#') && !(is(k, '.') && is(k + 1, '#'))) {
    return field;
  }
  field.kind = MaskField::kNumber;
  while (k < mask.size()) {
    if (is(k, '#')) {
      if (field.point)
        ++field.decimals;
    } else if (is(k, ',') && !field.point && (is(k + 1, '#') || is(k + 1, '.'))) {
      field.commas = true;
    } else if (is(k, '.') && !field.point) {
      field.point = true;
    } else {
      break;
    }
    ++k;
  }
  field.width = k - at;
  return field;
}

// The field that starts at `at`, if one does.
MaskField fieldAt(std::string_view mask, std::size_t at) {
  if (mask[at] == '\\')
    return textFieldAt(mask, at);
  return numberFieldAt(mask, at);
}

// A text laid out in a text field: left-aligned, cut or padded.
std::string textFieldText(const MaskField& field, const std::string& text) {
  std::string out = text.substr(0, field.width);
  out.resize(field.width, ' ');
  return out;
}

// A number laid out in a number field; "%" and the whole result when wider.
std::string numberFieldText(const MaskField& field, double value) {
  std::string whole, fraction;
  roundedDigits(value, field.decimals, whole, fraction);
  std::string prefix = value < 0 ? "-" : "";
  if (field.dollar)
    prefix += '$';
  std::string tail = field.point ? "." + fraction : "";
  std::string number = prefix + (field.commas ? withCommas(whole) : whole);
  std::string text = number + (whole.empty() ? "0" : "") + tail;
  // The zero before the point goes only where there is room for it.
  if (text.size() > field.width && whole.empty() && number.size() + tail.size() <= field.width)
    text = number + tail;
  if (text.size() > field.width)
    return "%" + text;
  return std::string(field.width - text.size(), ' ') + text;
}

}  // namespace

std::string numberText(double value) {
  SignificantDigits s = significantDigits(value);
  if (s.digits == "0")
    return "0";
  std::string sign = value < 0 ? "-" : "";
  return sign + (fitsPlainly(s) ? plainDigits(s) : exponentForm(s));
}

std::string numberText(std::int16_t value) {
  return std::to_string(value);
}

std::string plainForm(double value) {
  return (value < 0 ? "" : " ") + numberText(value) + " ";
}

std::string plainForm(std::int16_t value) {
  return (value < 0 ? "" : " ") + numberText(value) + " ";
}

std::string formatUsing(std::string_view mask, const std::vector<FormatValue>& values) {
  std::string out;
  std::size_t next = 0;
  while (true) {
    bool anyField = false;
    for (std::size_t at = 0; at < mask.size();) {
      MaskField field = fieldAt(mask, at);
      if (field.kind == MaskField::kNone) {
        out += mask[at++];
        continue;
      }
      if (next == values.size())
        return out;
      anyField = true;
      const FormatValue& value = values[next++];
      if (field.kind == MaskField::kText) {
        if (!std::holds_alternative<std::string>(value))
          fail("Type mismatch");
        out += textFieldText(field, std::get<std::string>(value));
      } else {
        if (!std::holds_alternative<double>(value))
          fail("Type mismatch");
        out += numberFieldText(field, std::get<double>(value));
      }
      at += field.width;
    }
    if (next == values.size())
      return out;
    // Values remain but the mask has no field to take them.
    if (!anyField)
      fail("Illegal function call");
  }
}

}  // namespace kv
