// The spreadsheet library's number formatter and its mask layout.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "numbers/number_format.h"

namespace kv {
namespace {

struct FormatNumberCase {
  double value;
  int decimals;
  const char* text;
};

// Rounding works on the decimal text, with halves going away from zero, and not on the binary
// value. The double nearest 2.675 lies slightly below it, so rounding the stored value would give
// 2.67, while the text "2.675" gives 2.68.
TEST(FormatNumber, FixedDecimalsRoundedOnTheNumberText) {
  const FormatNumberCase cases[] = {
      {1234.5, 2, "1234.50"},  {0.5, 2, "0.50"},     {-0.5, 2, "-0.50"},
      {2.675, 2, "2.68"},      {-2.675, 2, "-2.68"}, {99.999, 2, "100.00"},
      {-99.999, 2, "-100.00"}, {0, 2, "0.00"},       {1234.5, 0, "1235"},
      {0.005, 2, "0.01"},      {0.004, 2, "0.00"},   {-1234.5, 2, "-1234.50"},
      {1.005, 2, "1.01"},      {0.125, 2, "0.13"},   {20, 2, "20.00"},
      {-20, 0, "-20"},         {1e-20, 2, "0.00"},   {0.1 + 0.2, 2, "0.30"},
  };
  for (const FormatNumberCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(formatNumber(c.value, c.decimals), c.text);
  }
}

// Only the first character is compared: a leading "%" marks a number too wide for its mask.
TEST(FormatNumber, MagnitudesWithAnExponentOverflowTheirMask) {
  EXPECT_EQ(formatNumber(1.5e16, 2).substr(0, 1), "%");
  EXPECT_EQ(formatNumber(-1e20, 2).substr(0, 1), "%");
}

TEST(FormatNumber, PreparedMaskGivesTheMaskLanguagesText) {
  const double edges[] = {0,
                          -0.0,
                          0.005,
                          -0.005,
                          0.0049999,
                          0.995,
                          -0.995,
                          9.995,
                          99999.995,
                          1e-16,
                          -1e-16,
                          0.0123456789012345,
                          1.005,
                          2.675,
                          99999999999999.99,
                          -99999999999999.99,
                          9.99999999999995e13,
                          1e14,
                          -1e14,
                          1.5e16,
                          123456.7890125,
                          0.1 + 0.2,
                          1234.5 * 0.0725,
                          -1234.5 * 0.08125};
  for (double value : edges)
    for (int decimals = -1; decimals <= 9; ++decimals)
      EXPECT_EQ(formatNumber(value, decimals), formatNumberThroughMask(value, decimals))
          << value << " with " << decimals;
  // Amounts of every size the sales file holds: cents, cents times a tax rate, sums.
  std::mt19937_64 random(1993);
  // The generator has a fixed seed and a sequence set by the C++ standard, so a failure can be
  // repeated. Every pass takes five draws in the same order; adding one changes the cases after
  // it.
  for (int n = 0; n < 200'000; ++n) {
    // Amounts go up to 999999999999.99 and are then divided by ten to the power 0 to 15: 12345
    // cents with scale 2 gives 1.2345, or about 0.0895 when the 0.0725 rate applies.
    double cents = static_cast<double>(random() % 100'000'000'000'000ull) / 100;
    int scale = static_cast<int>(random() % 16);
    double value = cents / std::pow(10.0, scale) * (random() % 2 ? 0.0725 : 1);
    if (random() % 4 == 0)
      value = -value;
    int decimals = static_cast<int>(random() % 4);
    // ASSERT ends the test at the first difference, where EXPECT could report up to 200,000 of
    // them. The hexfloat output shows the value exactly, so the case can be tried alone.
    ASSERT_EQ(formatNumber(value, decimals), formatNumberThroughMask(value, decimals))
        << std::hexfloat << value << " with " << decimals;
  }
}

struct MaskFormatCase {
  const char* numberText;
  const char* mask;
  const char* result;
};

TEST(MaskFormat, LaysTheNumberTextOutInTheMasksField) {
  // An overflowing result keeps the mask's width: 123.45 needs six columns but "##.##" has five,
  // so the last five characters remain and "%" replaces the first of them, giving "%3.45".
  const MaskFormatCase cases[] = {
      {" 1234.5", "#,###.##", "1,234.50"},
      {" 1234567", "#,###,###", "  1234567"},  // two commas: no separators
      {" 999.5", "#,###", " 1000"},            // the carry digit gets no separator
      {" 999999.5", "##,#####", "1000,000"},
      {" 12.5", "$$##.##", " $12.50"},
      {"-12.5", "**$##.##", "*-$12.50"},
      {" 12.5", "+##.##", "+12.50"},
      {" 0", "+#.#", "+0.0"},
      {"-1234.5", "+######.##", "  -1234.50"},
      {" 5", "**###", "****5"},
      {" 123.45", "##.##", "%3.45"},
      {" 1234567", "#,######", "%234,567"},
      {" .5", ".##", ".50"},
      {" .5", "#.##", "0.50"},
      {" .95", "#.#", "1.0"},
      {" 2.5", "##", " 3"},
      {" 2.675", "#.##", "2.68"},
      {" 2.674999", "#.##", "2.67"},
      {" 1.5D+16", "#################.##", "15000000000000000.00"},
      {" 1.5D-03", "#.####", "0.0015"},
      {" 1.5D-03", "#.###", "0.002"},
      {" 1.5E+02", "####", " 150"},
      {"x5", "##", " 5"},  // any first character but "-" is the sign of a positive number
      {"5", "##", " 0"},   // the first character is always the sign position
  };
  for (const MaskFormatCase& c : cases) {
    SCOPED_TRACE(std::string(c.numberText) + " " + c.mask);
    EXPECT_EQ(maskFormat(c.numberText, c.mask), c.result);
  }
}

// An invalid mask yields no characters at all, unlike an overflow, which still returns text with
// "%".
TEST(MaskFormat, InvalidMasksGiveTheEmptyText) {
  for (const char* mask : {"", "+", "$##", "#,,#", "#x", "*##", "##$$", "#*", "# #"}) {
    SCOPED_TRACE(mask);
    EXPECT_EQ(maskFormat(" 12.5", mask), "");
  }
  // This mixture is valid, by contrast. 12.5 rounds to 13, "+$" stands directly before it, and
  // asterisks fill the other four of the mask's eight columns.
  EXPECT_EQ(maskFormat(" 12.5", "+$$**$##"), "****+$13");
}

}  // namespace
}  // namespace kv
