// The one reading of numbers: a typed value, a data file, the sales file
// and the calculator's entry read the same text as the same number, in a
// locale whose numbers take a decimal comma as in any other.
#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <functional>
#include <string>

#include "calculator/number_field.h"
#include "screen/console.h"
#include "files/data_file.h"
#include "numbers/errors.h"
#include "numbers/number_reading.h"
#include "reports/report_data.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::ProcessLocale;
using testing::ShopTest;

// A value read, "refused" or "overflow".
std::string outcome(double value) {
  if (value == 0 && std::signbit(value))
    return "-0";
  return numberText(value);
}

// What a data-file reading gave: the number, or the fatal error's kind.
std::string dataOutcome(const std::function<double()>& read) {
  try {
    return outcome(read());
  } catch (const FatalError& e) {
    return e.error == "Overflow" ? "overflow" : e.error == "Type mismatch" ? "refused" : e.error;
  }
}

struct NumberCase {
  const char* text;
  const char* read;  // the number text of the value, "refused" or "overflow"
};

const NumberCase kNumberCases[] = {
    {"12.50", "12.5"},  {" 12.50 ", "12.5"}, {"1,5", "refused"},   {"1E", "1"},
    {"1e+", "1"},       {".5", ".5"},        {"5.", "5"},          {"-0", "0"},
    {"+7", "7"},        {"1e3", "1000"},     {"1D2", "100"},       {"-2.5d-1", "-.25"},
    {"", "0"},          {"   ", "0"},        {"0x10", "refused"},  {"inf", "refused"},
    {"nan", "refused"}, {"1 2", "refused"},  {"1.2.3", "refused"}, {"-", "refused"},
    {".", "refused"},   {"E5", "refused"},   {"12a", "refused"},   {"1e999", "overflow"},
    {"1e-400", "0"},    {"0.0725", ".0725"},
};

class NumberReadingTest : public ShopTest {
 protected:
  // The typed value of the line editor; an entry it refuses waits to be
  // typed again, which ends the script.
  std::string typed(const std::string& text) {
    clearScreen();
    moveCursor(1, 1);
    machine.type(text + "\r");
    try {
      return outcome(readFieldDouble());
    } catch (const ScriptExhausted&) {
    }
    if (rowText(2, 1, 8) == "Overflow")
      return "overflow";
    return rowText(3, 1, 15) == "Redo from start" ? "refused" : "typed again";
  }
};

// The common number is read eight characters at a time where eight lie
// before the end: every run of digits from 1 to 24 long, its point at every
// place, standing at every distance from the end (and so from the word's
// edge), with a digit, a comma or a high byte after it, reads as from_chars
// reads the same digits, and stops where they stop.
TEST(PlainDecimalAt, DigitRunsOfEveryLengthAndPlaceReadAsFromChars) {
  const std::string digits = "918273645546372819001234";
  for (std::size_t length = 1; length <= digits.size(); ++length) {
    for (std::size_t point = 0; point <= length; ++point) {
      std::string number = digits.substr(0, length);
      if (point < length)
        number.insert(point, ".");
      double expected = 0;
      std::string written = number.front() == '.' ? "0" + number : number;
      std::from_chars(written.data(), written.data() + written.size(), expected);
      for (const char* after : {"", ",",
                                "\xFA"
                                "9",
                                "\r\n12345678", ",-1234567",
                                "\xFA"
                                "99999999"}) {
        for (std::size_t sign = 0; sign < 2; ++sign) {
          std::string text = (sign ? "-" : "") + number + after;
          SCOPED_TRACE(text);
          const char* at = text.data();
          double value = -1;
          ASSERT_TRUE(readPlainDecimalAt(at, text.data() + text.size(), value));
          EXPECT_EQ(value, sign ? -expected : expected);
          EXPECT_EQ(static_cast<std::size_t>(at - text.data()), sign + number.size());
        }
      }
    }
  }
  for (const char* none : {"", ".", "-", "-.", ",5", "+,"}) {
    std::string text = none;
    const char* at = text.data();
    double value = 7;
    EXPECT_FALSE(readPlainDecimalAt(at, text.data() + text.size(), value)) << none;
    EXPECT_EQ(at, text.data());
    EXPECT_EQ(value, 7);
  }
}

TEST_F(NumberReadingTest, EveryReaderGivesOneAnswerUnderADecimalCommaLocale) {
  ProcessLocale german("de_DE.UTF-8");
  ASSERT_TRUE(german.active()) << "no de_DE.UTF-8 locale could be made (package locales)";
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  for (const NumberCase& c : kNumberCases) {
    std::string text = c.text;
    EXPECT_EQ(typed(text), c.read) << "typed \"" << text << '"';
    EXPECT_EQ(dataOutcome([&] {
                DataReader reader("posdata.cfg", "\"" + text + "\"\r\n");
                return reader.readDouble();
              }),
              c.read)
        << "data file \"" << text << '"';
    // In the sales file bare, as the register writes amounts (quoted when it
    // holds a comma, which would end a bare value).
    std::string amount = text.find(',') == std::string::npos ? text : "\"" + text + "\"";
    EXPECT_EQ(dataOutcome([&] {
                writeFile("salefile.dat", "\"A1\",\"01-01-2027\"," + amount + ",0,0\r\n");
                DataReader reader("salefile.dat", kSalesFileBlockSize);
                return readSalesRecord(reader).totalSales;
              }),
              c.read)
        << "sales file " << amount;
    // The calculator's field holds only digits, points and blanks.
    if (text.find_first_not_of("0123456789. ") == std::string::npos &&
        std::string(c.read) != "refused") {
      EXPECT_EQ(outcome(numberFieldValue(text)), c.read) << "calculator \"" << text << '"';
    }
  }
}

}  // namespace
}  // namespace kv
