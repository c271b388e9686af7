// Number texts, the plain form and masks: how numbers become text.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "numbers/errors.h"
#include "numbers/format.h"
#include "tests/number_text_oracle.h"

namespace kv {
namespace {

using testing::numberTextFromExactValue;

struct NumberTextCase {
  double value;
  const char* text;
};

TEST(NumberText, FifteenDigitsNoZeroBeforeThePointAndTheExponentForm) {
  const NumberTextCase cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {0.5, ".5"},
      {-0.5, "-.5"},
      {0.35, ".35"},
      {20, "20"},
      {-3, "-3"},
      {1234.5, "1234.5"},
      {2.675, "2.675"},
      {1.005, "1.005"},
      {0.1 + 0.2, ".3"},
      {1.0 / 3, ".333333333333333"},
      {2.0 / 3, ".666666666666667"},
      // A 16th digit of exactly 5 rounds up, away from zero.
      {100000000000000.5, "100000000000001"},
      {-100000000000000.5, "-100000000000001"},
      // The 16th digit is taken from the exact value: 1.000000000000004|66...
      {1.0 + 21 * 0x1p-52, "1"},
      {999999999999999, "999999999999999"},
      {999999999999999.5, "1D+15"},
      {1e15, "1D+15"},
      {1.5e16, "1.5D+16"},
      {1e16, "1D+16"},
      {-1.5e16, "-1.5D+16"},
      {123456789012345678.0, "1.23456789012346D+17"},
      {1e100, "1D+100"},
      // Fifteen places after the point still go plainly; sixteen do not.
      {1e-15, ".000000000000001"},
      {0.123456789012345, ".123456789012345"},
      {1e-16, "1D-16"},
      {1.5e-15, "1.5D-15"},
      {0.0123456789012345, "1.23456789012345D-02"},
      {-2.5e-300, "-2.5D-300"},
      // Below the normal range the shortest digits ("5D-324") are not the
      // value's first fifteen: these come from the exact value.
      {std::numeric_limits<double>::denorm_min(), "4.94065645841247D-324"},
      {std::numeric_limits<double>::min(), "2.2250738585072D-308"},
  };
  for (const NumberTextCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(numberText(c.value), c.text);
    EXPECT_EQ(numberTextFromExactValue(c.value), c.text);
  }
}

// Random doubles of the kinds the program meets and of every other kind.
class RandomDoubles {
 public:
  explicit RandomDoubles(std::uint64_t seed) : engine_(seed) {}

  double next() {
    switch (engine_() % 6) {
      case 0: {  // any finite bit pattern, subnormals included
        double value;
        do {
          std::uint64_t bits = engine_();
          std::memcpy(&value, &bits, sizeof value);
        } while (!std::isfinite(value));
        return value;
      }
      case 1:  // an amount in cents
        return static_cast<double>(engine_() % 100'000'000'000'000) / 100;
      case 2:  // an amount times a tax rate, or a running sum
        return static_cast<double>(engine_() % 10'000'000) / 100 * kRates[engine_() % 4] +
               static_cast<double>(engine_() % 1'000'000) / 100;
      case 3:  // 1 to 17 significant digits at any power of ten, as a text reads
        return decimal(static_cast<int>(engine_() % 17) + 1);
      case 4:  // sixteen digits ending in 5: on or beside a 15-digit rounding tie
        return std::nextafter(decimal(16, '5'), engine_() % 2 ? INFINITY : -INFINITY);
      default:
        return decimal(16, '5');
    }
  }

 private:
  static constexpr double kRates[] = {0.06, 0.0725, 0.08125, 0.0475};

  // A decimal of `digits` significant digits (the last one `last` if given).
  double decimal(int digits, char last = 0) {
    char text[40] = "0.";
    char* p = text + 2;
    for (int k = 0; k < digits; ++k)
      *p++ = static_cast<char>('0' + (k == 0 ? 1 + engine_() % 9 : engine_() % 10));
    if (last)
      p[-1] = last;
    // Mostly the magnitudes of money, now and then any.
    int power = engine_() % 4 ? static_cast<int>(engine_() % 40) - 20
                              : static_cast<int>(engine_() % 628) - 320;
    *p++ = 'e';
    p = std::to_chars(p, text + sizeof text, power).ptr;
    double value = 0;
    std::from_chars(text, p, value);
    return engine_() % 2 ? -value : value;
  }

  std::mt19937_64 engine_;
};

TEST(NumberText, ShortestDigitsAgreeWithTheExactValueOnRandomValues) {
  RandomDoubles values(20'260'101);
  int differences = 0;
  for (int n = 0; n < 1'500'000 && differences < 10; ++n) {
    double value = values.next();
    std::string fast = numberText(value);
    std::string exact = numberTextFromExactValue(value);
    if (fast != exact) {
      ++differences;
      ADD_FAILURE() << std::hexfloat << value << ": " << fast << " but exactly " << exact;
    }
  }
}

// An amount as "$$#,###,###,###,###.##" shows it, rounded by hand on the
// number text formed from the exact value.
std::string moneyByHand(double value) {
  std::string text = numberTextFromExactValue(value);
  bool negative = text[0] == '-';
  if (negative)
    text.erase(0, 1);
  std::size_t point = text.find('.');
  std::string whole = text.substr(0, point);
  std::string fraction = (point == std::string::npos ? "" : text.substr(point + 1)) + "000";
  std::string digits = whole + fraction.substr(0, 2);
  if (fraction[2] >= '5') {
    std::size_t k = digits.size();
    while (k > 0 && digits[k - 1] == '9')
      digits[--k] = '0';
    if (k == 0)
      digits.insert(digits.begin(), '1');
    else
      ++digits[k - 1];
  }
  std::string integer = digits.substr(0, digits.size() - 2);
  integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size()));
  if (integer.empty())
    integer = "0";
  for (std::size_t k = integer.size(); k > 3; k -= 3)
    integer.insert(k - 3, ",");
  std::string shown =
      std::string(negative ? "-" : "") + "$" + integer + "." + digits.substr(digits.size() - 2);
  return std::string(22 - shown.size(), ' ') + shown;
}

TEST(FormatUsing, MoneyFieldsAgreeWithTheExactNumberTextOnRandomValues) {
  std::mt19937_64 random(1993);
  const double rates[] = {0.06, 0.0725, 0.08125, 0.0475};
  for (int n = 0; n < 300'000; ++n) {
    double cents = static_cast<double>(random() % 1'000'000'000'000'000) / 100;
    double value;
    switch (n % 4) {
      case 0:
        value = cents;
        break;
      case 1:
        value = cents * rates[random() % 4];
        break;
      case 2:  // a few places more than cents: 0.125, 2.675, 1.0049999
        value =
            static_cast<double>(random() % 100'000'000'000) / 1000.0 / (random() % 2 ? 1 : 10000);
        break;
      default:
        value = std::uniform_real_distribution<double>(0, 1e6)(random);
        break;
    }
    if (random() % 3 == 0)
      value = -value;
    ASSERT_EQ(formatUsing("$$#,###,###,###,###.##", {value}), moneyByHand(value))
        << std::hexfloat << value;
  }
}

TEST(NumberText, IntegersArePlainDigits) {
  EXPECT_EQ(numberText(std::int16_t{-32768}), "-32768");
  EXPECT_EQ(numberText(std::int16_t{1001}), "1001");
  EXPECT_EQ(numberText(std::int16_t{0}), "0");
}

TEST(PlainForm, BlankOrMinusThenTheNumberTextThenABlank) {
  EXPECT_EQ(plainForm(5.0), " 5 ");
  EXPECT_EQ(plainForm(-3.0), "-3 ");
  EXPECT_EQ(plainForm(0.5), " .5 ");
  EXPECT_EQ(plainForm(-0.0), " 0 ");
  EXPECT_EQ(plainForm(std::int16_t{7}), " 7 ");
  EXPECT_EQ(plainForm(std::int16_t{-32768}), "-32768 ");
}

struct MaskCase {
  const char* mask;
  double value;
  const char* output;
};

TEST(FormatUsing, NumberFieldsOfTheScreensAndPrintouts) {
  const MaskCase cases[] = {
      {"$##,###.##", 1234.5, "$ 1,234.50"},
      {"$##,###.##", 12.5, "$    12.50"},
      {"$##,###.##", 0, "$     0.00"},
      {"$##,###.##", -12.5, "$   -12.50"},
      {"$##,###.##", 123456.78, "$%123,456.78"},
      {"$$###,###.##", 1234.5, "   $1,234.50"},
      {"$$###.##", 1234.56, "$1234.56"},
      {"###", 7, "  7"},
      {"$#,###.##", 999.999, "$1,000.00"},
      {"$$##,###.##", -12.5, "    -$12.50"},
      {"$$#,###,###.##", 1234567.891, " $1,234,567.89"},
      {"##########.##", 1234.5, "      1234.50"},
      {"###########.##", -0.5, "         -0.50"},
      {"$$###.##", 12345.678, "%$12345.68"},
      {"###", 1234, "%1234"},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " " + c.output);
    EXPECT_EQ(formatUsing(c.mask, {c.value}), c.output);
  }
}

TEST(FormatUsing, MoneyRoundsOnTheNumberTextHalvesAwayFromZero) {
  const MaskCase cases[] = {
      {"##.##", 2.675, " 2.68"},
      {"##.##", 1.005, " 1.01"},
      {"##.##", 0.125, " 0.13"},
      {"##.##", -0.125, "-0.13"},
      {"$$###.##", 2.675, "   $2.68"},
      {"$##,###.##", 1.005, "$     1.01"},
      {"##.##", 0.124, " 0.12"},
      {"###", 2.5, "  3"},
      {"###", -2.5, " -3"},
      {"#.##", 9.999, "%10.00"},
      {"##.##", 0.1 + 0.2, " 0.30"},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " " + c.output);
    EXPECT_EQ(formatUsing(c.mask, {c.value}), c.output);
  }
}

TEST(FormatUsing, EveryCommaLeftOfThePointBelongsToTheNumberField) {
  const MaskCase cases[] = {
      {"##,,#", 1000, "1,000"},
      {"##,,#", 12, "   12"},
      {"#,,##.##", 1234.5, "1,234.50"},
      {"#,,,#", 99, "   99"},
      {"#,##,##,#", 1234567, "1,234,567"},
      {"#,###,###", 1234567, "1,234,567"},
      {"$$#,#,#,#.##", -1234.5, "  -$1,234.50"},
      {"##,.##", 12.5, " 12.50"},
      {"####,.##", 1234.5, "1,234.50"},
      {"##,,.#", 1234.5, "%1,234.5"},  // one wider than the field
      // A comma after the last digit position, or after the point, is literal.
      {"###,", 12, " 12,"},
      {"##,,", 12, "12,,"},
      {"#.#,#", 1.25, "1.3,"},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " " + c.output);
    EXPECT_EQ(formatUsing(c.mask, {c.value}), c.output);
  }
}

TEST(ParsedMask, AppendsWhatFormatUsingGivesLineAfterLine) {
  const char* mask = "       \\        \\   $$###,###.##       $$###.## ";
  ParsedMask parsed(mask);
  std::string lines = "start|";
  std::string expected = lines;
  for (double amount : {20.0, 1234.5, -0.005, 2.675, 123456789.0}) {
    parsed.appendTo(lines, {std::string_view("03-15-1993"), amount, amount * 0.0725});
    expected += formatUsing(mask, {std::string("03-15-1993"), amount, amount * 0.0725});
  }
  EXPECT_EQ(lines, expected);
  std::string out;
  EXPECT_THROW(parsed.appendTo(out, {1.0}), FatalError);  // a number for the text field
}

// An amount rounded once for its field is laid out, and comes back from
// maskRounded, exactly as the amount itself: halves, a small negative
// amount (its sign stays), values too large for whole units, other places.
TEST(ParsedMask, AnAmountRoundedOnceIsLaidOutAsTheAmount) {
  const char* mask = "$$###,###.## $$#.###";
  ParsedMask parsed(mask);
  for (double amount : {0.0, 2.675, 1.005, -0.004, -5.004, 0.125, 3.795725, 1234567.891,
                        123456789012.345, 1e20, -1e25, 4.35e-9}) {
    SCOPED_TRACE(amount);
    RoundedNumber cents, mills;
    roundForField(amount, 2, cents);
    roundForField(amount, 3, mills);
    std::string rounded, plain;
    parsed.appendTo(rounded, {cents, mills});
    parsed.appendTo(plain, {amount, amount});
    EXPECT_EQ(rounded, plain);
    // Rounded for two places, it is laid out in a field of three by its value.
    rounded.clear();
    parsed.appendTo(rounded, {cents, cents});
    EXPECT_EQ(rounded, plain);
    EXPECT_EQ(maskRounded(cents), maskRounded(amount, 2));
    std::string text;
    appendPlainNumber(text, cents);
    std::string expected;
    appendPlainNumber(expected, amount, 2);
    EXPECT_EQ(text, expected);
  }
}

// A line whose values all fit is written into the blank line; it is the
// same line as the mask lays out value by value: texts shorter and longer
// than their field, amounts that just fit, that fit only without the zero
// before the point, that just do not fit ("%"), and negative ones.
TEST(ParsedMask, ALineOfFittingValuesIsTheLineTheMaskLaysOut) {
  const char* mask = "[\\  \\] $$#,###.## .## x";
  ParsedMask parsed(mask);
  for (const char* text : {"", "ab", "abcdefgh"}) {
    for (double amount : {0.0, 0.5, -0.5, 0.994, 1234.5, 9999.994, -999.99, 99999.99, 12.345}) {
      SCOPED_TRACE(std::string(text) + " " + std::to_string(amount));
      RoundedNumber first, second;
      roundForField(amount, 2, first);
      roundForField(amount / 10, 2, second);
      std::string line = "before ";
      parsed.appendTo(line, {std::string_view(text), first, second});
      EXPECT_EQ(line, "before " + formatUsing(mask, {std::string(text), amount, amount / 10}));
    }
  }
}

// The reports round each amount from the decimal its text in the sales file
// writes, not from the double read: for texts of every length up to 15
// significant digits (halves and near-halves among them), with the point
// anywhere and leading zeros, both give the same units for fields of 0 to 7
// places. Texts of more digits do not give their decimal.
TEST(RoundForField, TheDecimalATextWritesRoundsAsTheValueRead) {
  std::vector<std::string> texts = {"0",       "-0",       "2.675",      "1.005",  "-0.125",
                                    ".005",    "0.0049",   "3.795725",   "294.5190625",
                                    "1e0",     "00012.50", "999999999999999",
                                    "9999999999999.95", "0.000000000000005", "4.35e-9"};
  std::mt19937_64 random(7);
  for (int n = 0; n < 20000; ++n) {
    std::string digits;
    int length = static_cast<int>(random() % 15) + 1;
    for (int k = 0; k < length; ++k)
      digits += static_cast<char>('0' + random() % 10);
    // Many end in 5 or 50, where the first dropped digit decides.
    if (random() % 3 == 0)
      digits.back() = '5';
    std::size_t point = random() % (digits.size() + 1);
    std::size_t zeros = std::min<std::size_t>(random() % 3, 15 - digits.size());
    std::string text = (random() % 4 == 0 ? "-" : "") + digits.substr(0, point) + "." +
                       digits.substr(point) + std::string(zeros, '0');
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    // As the sales file has it: more of the line after the amount.
    std::string line = text + ",12345678\r\n";
    const char* at = line.data();
    double value = 0;
    WrittenDecimal written;
    if (!readPlainDecimalAt(at, line.data() + line.size(), value, written) ||
        at != line.data() + text.size()) {
      EXPECT_NE(text.find('e'), std::string::npos);  // only the exponent is no plain decimal
      continue;
    }
    ASSERT_GE(written.places, 0);
    for (int decimals = 0; decimals <= 7; ++decimals) {
      RoundedNumber fromText, fromValue;
      roundForField(value, written, decimals, fromText);
      roundForField(value, decimals, fromValue);
      EXPECT_EQ(fromText.exact, fromValue.exact) << decimals;
      if (fromText.exact) {
        EXPECT_EQ(fromText.units, fromValue.units) << decimals;
      }
      EXPECT_EQ(fromText.value, value);
    }
  }
  for (const char* longer : {"1234567890123456", "0.1234567890123456", "-9007199254740993"}) {
    const char* at = longer;
    double value = 0;
    WrittenDecimal written;
    ASSERT_TRUE(readPlainDecimalAt(at, longer + std::strlen(longer), value, written)) << longer;
    EXPECT_LT(written.places, 0) << longer;
  }
}

TEST(FormatUsing, ZeroBeforeThePointOnlyWhereThereIsRoom) {
  EXPECT_EQ(formatUsing("#.##", {0.5}), "0.50");
  EXPECT_EQ(formatUsing(".##", {0.5}), ".50");
  EXPECT_EQ(formatUsing("#.##", {-0.5}), "-.50");
}

// A field of more places than whole units of 64 bits can hold an integer
// part in: its digits all stand after the point.
TEST(FormatUsing, AFieldOfManyPlacesShowsItsDigitsAfterThePoint) {
  const std::string places(25, '#');
  EXPECT_EQ(formatUsing("." + places, {0.0}), "." + std::string(25, '0'));
  EXPECT_EQ(formatUsing("." + places, {1e-7}), ".0000001" + std::string(18, '0'));
  EXPECT_EQ(formatUsing("#." + places, {-1e-7}), "-.0000001" + std::string(18, '0'));
}

TEST(FormatUsing, LiteralsAroundFieldsStandAsTheyAre) {
  // A single "$", "*" and "%" are literal.
  EXPECT_EQ(formatUsing("Total: $##,###.## *% $", {5.0}), "Total: $     5.00 *% $");
  EXPECT_EQ(formatUsing("Qty ### at $$###.##", {3.0, 19.95}), "Qty   3 at   $19.95");
}

TEST(FormatUsing, TextFieldsAreLeftAlignedCutOrPadded) {
  EXPECT_EQ(formatUsing("[\\    \\]", {std::string("abcdefgh")}), "[abcdef]");
  EXPECT_EQ(formatUsing("[\\    \\]", {std::string("ab")}), "[ab    ]");
  EXPECT_EQ(formatUsing("[\\\\]", {std::string("xyz")}), "[xy]");
  EXPECT_EQ(formatUsing("\\ x", {}), "\\ x");  // no closing backslash: literal
}

TEST(FormatUsing, OutputStopsAtTheNextFieldWhenValuesRunOut) {
  EXPECT_EQ(formatUsing("Name: \\  \\ Qty: ### end", {std::string("Bob")}), "Name: Bob  Qty: ");
  EXPECT_EQ(formatUsing("Sum ###!", {}), "Sum ");
  EXPECT_EQ(formatUsing("no fields", {}), "no fields");
}

TEST(FormatUsing, TheMaskStartsAgainWhileValuesRemain) {
  EXPECT_EQ(formatUsing("[###]", {1.0, 2.0, 3.0}), "[  1][  2][  3]");
  EXPECT_EQ(formatUsing("### ###", {1.0, 2.0, 3.0}), "  1   2  3 ");
}

TEST(FormatUsing, WrongKindOfValueIsATypeMismatch) {
  struct Case {
    const char* mask;
    FormatValue value;
  };
  const Case cases[] = {{"###.##", std::string("12")}, {"\\  \\", 12.0}};
  for (const Case& c : cases) {
    try {
      formatUsing(c.mask, {c.value});
      ADD_FAILURE() << c.mask << " accepted the wrong kind";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.error, "Type mismatch");
    }
  }
}

TEST(FormatUsing, ValuesForAMaskWithoutFieldsAreRefused) {
  try {
    formatUsing("no fields", {1.0});
    ADD_FAILURE() << "a mask without fields took a value";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.error, "Illegal function call");
  }
}

TEST(FormatUsing, HugeValueOverflowsWithAllItsDigits) {
  std::string out = formatUsing("#.##", {1e300});
  EXPECT_EQ(out.substr(0, 2), "%1");
  EXPECT_EQ(out.size(), 1 + 301 + 3u);
  EXPECT_EQ(out.substr(out.size() - 3), ".00");
}

}  // namespace
}  // namespace kv
