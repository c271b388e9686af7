#include "numbers/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <system_error>

#include "numbers/errors.h"
#include "numbers/number_reading.h"

namespace kv {

void blankControlCharacters(std::string& text) {
  for (char& c : text)
    if (isControlCharacter(c))
      c = ' ';
}

bool holdsControlCharacter(std::string_view text) {
  for (char c : text)
    if (isControlCharacter(c))
      return true;
  return false;
}

namespace {

constexpr int kSignificantDigits = 15;
// The most decimals a number is rounded for once, ahead of its field (see roundForField).
constexpr int kRoundedPlaces = 8;
// Enough digits for the exact decimal expansion of any double.
constexpr int kExactPrecision = 770;

// A magnitude rounded to 15 significant digits: digits d1 d2 ... dn with no
// trailing zeros, worth d1.d2...dn times ten to `exponent`. Zero has no digits.
struct SignificantDigits {
  char digits[kSignificantDigits + 1];
  int count = 0;
  int exponent = 0;
  // The digit standing for ten to `power` (0 where the digits have none).
  int digitAt(int power) const {
    int k = exponent - power;
    return k >= 0 && k < count ? digits[k] - '0' : 0;
  }
};

// The digits and exponent of a text from std::to_chars in scientific form
// ("d.ddde+XX", "de-XXX"), the first `maxDigits` digits of them.
void readScientific(const char* text, const char* end, SignificantDigits& s, int maxDigits) {
  const char* e = end;
  while (*--e != 'e') {
  }
  s.digits[0] = text[0];
  int count = 1;
  for (const char* p = text + 2; p < e && count < maxDigits; ++p)
    s.digits[count++] = *p;
  s.count = count;
  int exponent = 0;
  for (const char* p = e + 2; p < end; ++p)
    exponent = exponent * 10 + (*p - '0');
  s.exponent = e[1] == '-' ? -exponent : exponent;
}

// The 15 significant digits read from the exact expansion, a 16th digit of 5
// or more rounding up (never from an expansion already rounded).
void exactSignificantDigits(double magnitude, SignificantDigits& s) {
  char exact[kExactPrecision + 16];
  auto end = std::to_chars(exact, exact + sizeof exact, magnitude, std::chars_format::scientific,
                           kExactPrecision)
                 .ptr;
  readScientific(exact, end, s, kSignificantDigits);
  bool roundUp = exact[2 + kSignificantDigits - 1] >= '5';
  for (int k = kSignificantDigits; roundUp && k-- > 0;) {
    roundUp = s.digits[k] == '9';
    s.digits[k] = roundUp ? '0' : static_cast<char>(s.digits[k] + 1);
  }
  if (roundUp) {
    s.digits[0] = '1';
    ++s.exponent;
  }
}

// Whether a magnitude is the double nearest a decimal of 15 digits or fewer
// with `places` places after the point (2 for an amount of money, 7 for one
// times a tax rate); `units` is then that decimal times ten to `places`.
bool decimalUnits(double magnitude, int places, std::uint64_t& units) {
  static constexpr double kScales[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
  double scale = kScales[places];
  if (!(magnitude * scale >= 1 && magnitude * scale < 1e15))
    return false;
  units = static_cast<std::uint64_t>(magnitude * scale + 0.5);
  return static_cast<double>(units) / scale == magnitude;
}

// The digits of such a decimal (see decimalUnits); false for any other magnitude.
bool decimalDigits(double magnitude, int places, SignificantDigits& s) {
  std::uint64_t units;
  if (!decimalUnits(magnitude, places, units))
    return false;
  char text[16];
  char* p = text + sizeof text;
  for (; units > 0; units /= 10)
    *--p = static_cast<char>('0' + units % 10);
  s.count = static_cast<int>(text + sizeof text - p);
  std::memcpy(s.digits, p, static_cast<std::size_t>(s.count));
  s.exponent = s.count - 1 - places;
  return true;
}

// The magnitude's 15 significant digits, a 16th digit of 5 or more rounding
// up. A normal double lies within half a unit of its last place of any
// decimal D of 15 digits or fewer that it is the nearest double to, and so
// closer to D than half a unit of D's 15th digit: rounding its exact value
// gives D's digits. Such a D is a decimal of 2 or 7 places that it is the
// double nearest to, or else its shortest round-trip digits when they
// number 15 or fewer; only the other values need the exact expansion.
SignificantDigits significantDigits(double value) {
  if (!std::isfinite(value))
    fail("Overflow");
  SignificantDigits s;
  double magnitude = std::fabs(value);
  if (magnitude == 0)
    return s;
  if (decimalDigits(magnitude, 2, s) || decimalDigits(magnitude, 7, s)) {
    // taken as they are
  } else if (magnitude >= std::numeric_limits<double>::min()) {
    char shortest[32];
    auto end = std::to_chars(shortest, shortest + sizeof shortest, magnitude,
                             std::chars_format::scientific)
                   .ptr;
    readScientific(shortest, end, s, kSignificantDigits + 1);
    if (s.count > kSignificantDigits)
      exactSignificantDigits(magnitude, s);
  } else {
    exactSignificantDigits(magnitude, s);
  }
  while (s.count > 1 && s.digits[s.count - 1] == '0')
    --s.count;
  return s;
}

// True when the digits can be written without an exponent: below 1E15 and
// no digit more than 15 places after the point.
bool fitsPlainly(const SignificantDigits& s) {
  int placesAfterPoint = s.count - 1 - s.exponent;
  return s.exponent < kSignificantDigits && placesAfterPoint <= kSignificantDigits;
}

// Digits written out with a point where needed: "1234.5", ".005", "20".
std::string plainDigits(const SignificantDigits& s) {
  std::string_view d(s.digits, static_cast<std::size_t>(s.count));
  if (s.exponent < 0)
    return "." + std::string(static_cast<std::size_t>(-s.exponent - 1), '0') + std::string(d);
  std::size_t whole = static_cast<std::size_t>(s.exponent + 1);
  if (d.size() <= whole)
    return std::string(d) + std::string(whole - d.size(), '0');
  return std::string(d.substr(0, whole)) + "." + std::string(d.substr(whole));
}

// The D exponent form: "1.5D+16", "1D-16".
std::string exponentForm(const SignificantDigits& s) {
  std::string text(1, s.digits[0]);
  if (s.count > 1)
    text += "." + std::string(s.digits + 1, static_cast<std::size_t>(s.count - 1));
  text += s.exponent < 0 ? "D-" : "D+";
  int power = std::abs(s.exponent);
  if (power < 10)
    text += '0';
  return text + std::to_string(power);
}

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
// (any number, wherever they stand before a digit position or the point)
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
    } else if (is(k, ',') && !field.point) {
      std::size_t after = k;
      while (is(after, ','))
        ++after;
      if (!is(after, '#') && !is(after, '.'))
        break;
      field.commas = true;
      k = after;
      continue;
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

// Appends a text laid out in a text field: left-aligned, cut or padded.
void appendTextField(std::string& out, const MaskField& field, std::string_view text) {
  std::size_t at = out.size();
  out.resize(at + field.width, ' ');
  std::memcpy(out.data() + at, text.data(), std::min(text.size(), field.width));
}

// The powers of ten a whole number of 64 bits holds.
constexpr std::uint64_t kPowersOf10[] = {1,
                                         10,
                                         100,
                                         1000,
                                         10000,
                                         100000,
                                         1000000,
                                         10000000,
                                         100000000,
                                         1000000000,
                                         10000000000,
                                         100000000000,
                                         1000000000000,
                                         10000000000000,
                                         100000000000000,
                                         1000000000000000,
                                         10000000000000000,
                                         100000000000000000,
                                         1000000000000000000,
                                         10000000000000000000u};

// A decimal worth `units` times ten to minus `places`, rounded to `decimals`
// places, halves away from zero (the first dropped digit decides), as a whole
// number of units of its last place; false when that needs more than 19 digits.
bool roundedUnits(std::uint64_t units, int places, int decimals, std::uint64_t& scaled) {
  long dropped = static_cast<long>(places) - decimals;
  if (dropped <= 0) {
    long more = -dropped;  // zeros to append
    if (more > 19 || units >= kPowersOf10[19 - more])
      return false;
    scaled = units * kPowersOf10[more];
  } else if (dropped - 1 > 19) {
    scaled = 0;  // every digit lies below the first dropped place
  } else {
    scaled = (units / kPowersOf10[dropped - 1] + 5) / 10;
  }
  return true;
}

// The value rounded to `decimals` places as in roundedUnits, taken from a
// decimal of 2 or 7 places where the value is the double nearest one, else
// from its significant digits (`s` is then filled); false when it needs more
// than 19 digits.
bool roundedValue(double value, int decimals, SignificantDigits& s, std::uint64_t& scaled) {
  double magnitude = std::fabs(value);
  std::uint64_t units;
  for (int places : {2, 7})
    if (decimalUnits(magnitude, places, units) && roundedUnits(units, places, decimals, scaled))
      return true;
  s = significantDigits(value);
  if (s.count == 0) {
    scaled = 0;
    return true;
  }
  std::uint64_t digits = 0;
  for (int k = 0; k < s.count; ++k)
    digits = digits * 10 + static_cast<std::uint64_t>(s.digits[k] - '0');
  return roundedUnits(digits, s.count - 1 - s.exponent, decimals, scaled);
}

// "00" to "99", for writing two digits at once.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The width of a number field that holds any number, without blanks.
constexpr std::size_t kUnboundedWidth = static_cast<std::size_t>(-1);

// A number of whole units of a field's last place, as the field writes it:
// how many characters, and whether a zero stands before the point (only
// where there is room for it).
struct WholeNumberLayout {
  std::size_t length = 0;
  bool zero = false;
};

WholeNumberLayout layOutWholeNumber(const MaskField& field, double value, std::uint64_t scaled) {
  int decimals = field.decimals;
  // Beyond 19 places (a field of many), whole units of 64 bits hold no integer part.
  std::uint64_t integer = decimals == 2 ? scaled / 100
                          : static_cast<std::size_t>(decimals) < std::size(kPowersOf10)
                              ? scaled / kPowersOf10[decimals]
                              : 0;
  // The digits of the integer part: from its bit length, a guess of the
  // power of ten just below it, one too many or right.
  std::size_t digits = 0;
  if (integer > 0) {
    auto guess = static_cast<std::size_t>((64 - __builtin_clzll(integer)) * 1233 >> 12);
    digits = guess + (integer >= kPowersOf10[guess] ? 1 : 0);
  }
  std::size_t commas = field.commas && digits > 3 ? (digits - 1) / 3 : 0;
  std::size_t tail = static_cast<std::size_t>(decimals) + (field.point ? 1 : 0);
  std::size_t number = (value < 0 ? 1 : 0) + (field.dollar ? 1 : 0) + digits + commas;
  WholeNumberLayout layout;
  layout.zero = digits == 0 && !(number + 1 + tail > field.width && number + tail <= field.width);
  layout.length = number + tail + (layout.zero ? 1 : 0);
  return layout;
}

// Writes such a number so that it ends at `end`: decimals, point, integer
// digits with commas, the zero, "$", sign. Two digits at a time where they
// can be: each step divides once.
void writeWholeNumber(char* end,
                      const MaskField& field,
                      double value,
                      std::uint64_t scaled,
                      const WholeNumberLayout& layout) {
  char* p = end;
  auto putPair = [&](std::uint64_t pair) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * pair, 2);
  };
  int decimals = field.decimals;
  int k = 0;
  if (decimals == 2) {
    putPair(scaled % 100);
    scaled /= 100;
    k = 2;
  }
  for (; k + 2 <= decimals; k += 2, scaled /= 100)
    putPair(scaled % 100);
  if (k < decimals) {
    *--p = static_cast<char>('0' + scaled % 10);
    scaled /= 10;
  }
  if (field.point)
    *--p = '.';
  if (field.commas) {
    // Groups of three, a comma before each but the first.
    for (; scaled >= 1000; scaled /= 1000) {
      std::uint64_t group = scaled % 1000;
      putPair(group % 100);
      *--p = static_cast<char>('0' + group / 100);
      *--p = ',';
    }
  } else {
    for (; scaled >= 100; scaled /= 100)
      putPair(scaled % 100);
  }
  // What is left: below 1000 with commas, below 100 without.
  if (scaled >= 100) {
    putPair(scaled % 100);
    *--p = static_cast<char>('0' + scaled / 100);
  } else if (scaled >= 10) {
    putPair(scaled);
  } else if (scaled > 0) {
    *--p = static_cast<char>('0' + scaled);
  }
  if (layout.zero)
    *--p = '0';
  if (field.dollar)
    *--p = '$';
  if (value < 0)
    *--p = '-';
}

// Appends a number laid out in a number field: rounded on its number text to
// the field's decimals, halves away from zero; commas, "$", sign; blanks on
// the left, or "%" and the whole result when it is wider than the field.
// `rounded`, when given, is the value's rounding to the field's decimals
// (as roundedValue finds it), used as it is.
void appendNumberField(std::string& out,
                       const MaskField& field,
                       double value,
                       const std::uint64_t* rounded = nullptr) {
  int decimals = field.decimals;
  SignificantDigits s;
  std::uint64_t scaled = 0;
  bool whole = true;
  if (rounded != nullptr)
    scaled = *rounded;
  else
    whole = roundedValue(value, decimals, s, scaled);
  if (whole) {
    WholeNumberLayout layout = layOutWholeNumber(field, value, scaled);
    bool unbounded = field.width == kUnboundedWidth;
    bool wider = !unbounded && layout.length > field.width;
    std::size_t size = unbounded ? layout.length : wider ? layout.length + 1 : field.width;
    std::size_t at = out.size();
    out.resize(at + size, ' ');
    if (wider)
      out[at] = '%';
    writeWholeNumber(out.data() + at + size, field, value, scaled, layout);
    return;
  }
  // A number of more than 19 digits, from its significant digits.
  int wholeDigits = s.count > 0 && s.exponent >= 0 ? s.exponent + 1 : 0;
  // Built from the right: decimals, point, integer digits with commas, "$", sign.
  std::size_t room = static_cast<std::size_t>(decimals + 2 * wholeDigits + 40);
  std::string buffer(room, ' ');
  char* end = buffer.data() + room;
  char* p = end;
  int written = 0;
  bool carry = s.digitAt(-decimals - 1) >= 5;
  for (int power = -decimals; power < 0; ++power) {
    int d = s.digitAt(power) + (carry ? 1 : 0);
    carry = d == 10;
    *--p = static_cast<char>('0' + (carry ? 0 : d));
  }
  if (field.point)
    *--p = '.';
  char* tail = p;  // the point and the decimals
  for (int power = 0; power < wholeDigits || carry; ++power, ++written) {
    int d = s.digitAt(power) + (carry ? 1 : 0);
    carry = d == 10;
    if (field.commas && written > 0 && written % 3 == 0)
      *--p = ',';
    *--p = static_cast<char>('0' + (carry ? 0 : d));
  }
  std::size_t tailLength = static_cast<std::size_t>(end - tail);
  std::size_t prefixLength = (value < 0 ? 1 : 0) + (field.dollar ? 1 : 0);
  std::size_t numberLength = prefixLength + static_cast<std::size_t>(tail - p);
  // The zero before the point goes only where there is room for it.
  if (written == 0 &&
      !(numberLength + 1 + tailLength > field.width && numberLength + tailLength <= field.width)) {
    *--p = '0';
  }
  if (field.dollar)
    *--p = '$';
  if (value < 0)
    *--p = '-';
  std::size_t length = static_cast<std::size_t>(end - p);
  if (field.width == kUnboundedWidth) {
    out.append(p, length);
  } else if (length > field.width) {
    out += '%';
    out.append(p, length);
  } else {
    out.append(field.width - length, ' ');
    out.append(p, length);
  }
}

// The values' texts and numbers, whatever form the caller holds them in.
const double* numberOf(const FormatValue& value) {
  return std::get_if<double>(&value);
}
const double* numberOf(const MaskValue& value) {
  if (const RoundedNumber* rounded = std::get_if<RoundedNumber>(&value))
    return &rounded->value;
  return std::get_if<double>(&value);
}
// The rounding a value brings for a field of `decimals` places, if any.
const std::uint64_t* roundingOf(const FormatValue&, int) {
  return nullptr;
}
const std::uint64_t* roundingOf(const MaskValue& value, int decimals) {
  const RoundedNumber* rounded = std::get_if<RoundedNumber>(&value);
  if (rounded == nullptr || !rounded->exact || rounded->decimals != decimals)
    return nullptr;
  return &rounded->units;
}
std::optional<std::string_view> textOf(const FormatValue& value) {
  if (const std::string* text = std::get_if<std::string>(&value))
    return *text;
  return std::nullopt;
}
std::optional<std::string_view> textOf(const MaskValue& value) {
  if (const std::string_view* text = std::get_if<std::string_view>(&value))
    return *text;
  return std::nullopt;
}

}  // namespace

std::string numberText(double value) {
  SignificantDigits s = significantDigits(value);
  if (s.count == 0)
    return "0";
  std::string sign = value < 0 ? "-" : "";
  return sign + (fitsPlainly(s) ? plainDigits(s) : exponentForm(s));
}

void roundForField(double value, int decimals, RoundedNumber& number) {
  number.value = value;
  number.decimals = decimals;
  SignificantDigits s;
  number.exact = std::isfinite(value) && decimals >= 0 && decimals < kRoundedPlaces &&
                 roundedValue(value, decimals, s, number.units);
}

void roundForField(double value,
                   const WrittenDecimal& written,
                   int decimals,
                   RoundedNumber& number) {
  if (written.places < 0) {
    roundForField(value, decimals, number);
    return;
  }
  number.value = value;
  number.decimals = decimals;
  if (decimals == 2 && written.places < kRoundedPlaces && written.digits < kPowersOf10[12]) {
    // Cents, from the decimal as tenths of a millionth (which hold it whole),
    // dividing by constants only.
    std::uint64_t units = written.digits * kPowersOf10[7 - written.places];
    number.units = (units / 10000 + 5) / 10;
    number.exact = true;
    return;
  }
  number.exact = decimals >= 0 && decimals < kRoundedPlaces &&
                 roundedUnits(written.digits, written.places, decimals, number.units);
}

double maskRounded(double value, int decimals) {
  RoundedNumber number;
  roundForField(value, decimals, number);
  return maskRounded(number);
}

double maskRounded(const RoundedNumber& number) {
  static constexpr double kScales[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
  static_assert(std::size(kScales) == kRoundedPlaces);
  double value = number.value;
  int decimals = number.decimals;
  if (!std::isfinite(value) || decimals < 0)
    return value;
  if (number.exact && number.units < (std::uint64_t{1} << 53)) {
    // Two exact doubles: their quotient is the nearest double to the decimal.
    double magnitude = static_cast<double>(number.units) / kScales[decimals];
    return value < 0 ? -magnitude : magnitude;
  }
  // The digits a field of no width shows after its "%", read back.
  MaskField field;
  field.kind = MaskField::kNumber;
  field.point = decimals > 0;
  field.decimals = decimals;
  std::string shown;
  appendNumberField(shown, field, value);
  double back = 0;
  if (readNumberText(std::string_view(shown).substr(1), back) != NumberReading::kNumber)
    return value;
  return back;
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

void appendPlainNumber(std::string& out, double value, int decimals) {
  appendPlainNumber(out, RoundedNumber{value, 0, decimals, false});
}

void appendPlainNumber(std::string& out, const RoundedNumber& number) {
  MaskField field;
  field.kind = MaskField::kNumber;
  field.width = kUnboundedWidth;
  field.point = number.decimals > 0;
  field.decimals = number.decimals;
  appendNumberField(out, field, number.value, number.exact ? &number.units : nullptr);
}

// ---- parsed masks -------------------------------------------------------------

ParsedMask::ParsedMask(std::string_view mask) : text_(mask) {
  std::size_t literalStart = 0;
  for (std::size_t at = 0; at < text_.size();) {
    MaskField field = fieldAt(text_, at);
    if (field.kind == MaskField::kNone) {
      ++at;
      continue;
    }
    items_.push_back(Item{literalStart, at - literalStart, field});
    blankLine_.append(text_, literalStart, at - literalStart).append(field.width, ' ');
    ++fieldCount_;
    at += field.width;
    literalStart = at;
  }
  items_.push_back(Item{literalStart, text_.size() - literalStart, MaskField{}});
  blankLine_.append(text_, literalStart);
}

bool ParsedMask::layOutFitting(std::string& out, const MaskValue* values, std::size_t count) const {
  if (count != fieldCount_ || count == 0)
    return false;
  std::size_t at = out.size();
  out.append(blankLine_);
  char* line = out.data() + at;
  const MaskValue* value = values;
  for (const Item& item : items_) {
    if (item.field.kind == MaskField::kNone)
      break;
    // Every field before this one has its own width: it stands where the mask has it.
    char* cells = line + item.literalStart + item.literalLength;
    if (item.field.kind == MaskField::kText) {
      const std::string_view* text = std::get_if<std::string_view>(value);
      if (text == nullptr)
        break;
      std::memcpy(cells, text->data(), std::min(text->size(), item.field.width));
    } else {
      const RoundedNumber* number = std::get_if<RoundedNumber>(value);
      if (number == nullptr || !number->exact || number->decimals != item.field.decimals)
        break;
      WholeNumberLayout layout = layOutWholeNumber(item.field, number->value, number->units);
      if (layout.length > item.field.width)
        break;
      writeWholeNumber(cells + item.field.width, item.field, number->value, number->units, layout);
    }
    ++value;
  }
  if (value == values + count)
    return true;
  out.resize(at);
  return false;
}

template <class Value>
void ParsedMask::layOut(std::string& out, const Value* values, std::size_t count) const {
  std::size_t next = 0;
  while (true) {
    for (const Item& item : items_) {
      out.append(text_.data() + item.literalStart, item.literalLength);
      if (item.field.kind == MaskField::kNone)
        break;
      if (next == count)
        return;
      const Value& value = values[next++];
      if (item.field.kind == MaskField::kText) {
        std::optional<std::string_view> text = textOf(value);
        if (!text)
          fail("Type mismatch");
        appendTextField(out, item.field, *text);
      } else {
        const double* number = numberOf(value);
        if (!number)
          fail("Type mismatch");
        appendNumberField(out, item.field, *number, roundingOf(value, item.field.decimals));
      }
    }
    if (next == count)
      return;
    // Values remain but the mask has no field to take them.
    if (items_.size() == 1)
      fail("Illegal function call");
  }
}

void ParsedMask::appendTo(std::string& out, std::initializer_list<MaskValue> values) const {
  appendTo(out, values.begin(), values.size());
}

void ParsedMask::appendTo(std::string& out, const MaskValue* values, std::size_t count) const {
  if (!layOutFitting(out, values, count))
    layOut(out, values, count);
}

std::string formatUsing(std::string_view mask, const std::vector<FormatValue>& values) {
  std::string out;
  ParsedMask(mask).layOut(out, values.data(), values.size());
  return out;
}

}  // namespace kv
