// The records each report takes, the running totals, the sales file read in
// blocks, and the customer report on the screen through its work file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "screen/console.h"
#include "numbers/errors.h"
#include "screen/screen.h"
#include "records/customer_file.h"
#include "reports/report_data.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::ShopTest;

// One line of the sales file.
std::string sale(const std::string& code,
                 const std::string& date,
                 double totalSales,
                 double taxes,
                 double total) {
  return writeFormLine({code, date, totalSales, taxes, total});
}

// A sales file of several customers, months, years and kinds of taxes.
const std::string kSales =
    sale("A1", "03-15-1993", 20, 1.2, 21.2) + sale("A1", "05-02-1993", 10, 0, 10) +
    sale("B2", "05-20-1993", 30, 0.01, 30.01) + sale("A1", "05-11-1994", 5, -0.5, 4.5) +
    sale("A1", "12-01-1992", 7, 0, 7) + sale("B2", "05-31-1993", -12.5, 0, -12.5);

ReportParametersRecord period(int month, int year, const std::string& code = "") {
  ReportParametersRecord p;
  p.month = static_cast<std::int16_t>(month);
  p.year = static_cast<std::int16_t>(year);
  p.customerCode = code;
  p.customerIndex = 1;
  return p;
}

class ReportDataTest : public ShopTest {
 protected:
  // The sale dates a report takes, in the order the action saw them.
  std::vector<std::string> reportedDates(const ReportParametersRecord& p,
                                         ReportKind kind,
                                         ReportTotals* totals = nullptr) {
    std::vector<std::string> dates;
    ReportTotals t = forEachReportedSale(
        p, kind, [&](const ReportedSale& r) { dates.emplace_back(r.saleDate); });
    if (totals != nullptr)
      *totals = t;
    return dates;
  }
};

// ---- which records a report takes ----------------------------------------------

struct SelectionCase {
  const char* what;
  ReportKind kind;
  ReportParametersRecord parameters;
  std::vector<std::string> dates;
  double totalSales;
};

TEST_F(ReportDataTest, KindAndPeriodTestsPickTheRecords) {
  using K = ReportKind;
  const SelectionCase cases[] = {
      {"month 0 covers every year",
       K::kSalesByCustomer,
       period(0, 0, "A1"),
       {"03-15-1993", "05-02-1993", "05-11-1994", "12-01-1992"},
       42},
      {"month 5 of 93, the day never looked at",
       K::kSalesByCustomer,
       period(5, 93, "A1"),
       {"05-02-1993"},
       10},
      {"customer codes compare exactly", K::kSalesByCustomer, period(0, 0, "a1"), {}, 0},
      {"taxable: above 0 only (not 0, not -0.50)",
       K::kTaxableSales,
       period(0, 0),
       {"03-15-1993", "05-20-1993"},
       50},
      {"non-taxable: exactly 0 (not 0.01, not -0.50)",
       K::kNonTaxableSales,
       period(0, 0),
       {"05-02-1993", "12-01-1992", "05-31-1993"},
       4.5},
      {"sales tax: every record",
       K::kSalesTax,
       period(0, 0),
       {"03-15-1993", "05-02-1993", "05-20-1993", "05-11-1994", "12-01-1992", "05-31-1993"},
       59.5},
      {"sales tax of May 93",
       K::kSalesTax,
       period(5, 93),
       {"05-02-1993", "05-20-1993", "05-31-1993"},
       27.5},
      {"month 12 of 92", K::kSalesTax, period(12, 92), {"12-01-1992"}, 7},
      {"a negative month takes nothing", K::kSalesTax, period(-1, 93), {}, 0},
  };
  writeFile("salefile.dat", kSales);
  for (const SelectionCase& c : cases) {
    ReportTotals totals;
    EXPECT_EQ(reportedDates(c.parameters, c.kind, &totals), c.dates) << c.what;
    EXPECT_DOUBLE_EQ(totals.totalSales, c.totalSales) << c.what;
  }
}

TEST_F(ReportDataTest, TotalsSumTheThreeAmountsAndStartAtZeroForEveryReport) {
  writeFile("salefile.dat", kSales);
  for (int run = 1; run <= 2; ++run) {
    ReportTotals totals;
    reportedDates(period(0, 0, "A1"), ReportKind::kSalesByCustomer, &totals);
    EXPECT_DOUBLE_EQ(totals.totalSales, 42) << run;
    EXPECT_DOUBLE_EQ(totals.taxes, 0.7) << run;
    EXPECT_DOUBLE_EQ(totals.total, 42.7) << run;
  }
}

TEST_F(ReportDataTest, MonthAndYearAreTheNumbersTheDateBeginsAndEndsWith) {
  writeFile("salefile.dat", sale("A1", "5-2-93", 1, 0, 1) + sale("A1", "ab-01-1993", 2, 0, 2) +
                                sale("A1", "05-01-19x3", 4, 0, 4) + sale("A1", "", 8, 0, 8));
  EXPECT_EQ(reportedDates(period(5, 93), ReportKind::kSalesTax),
            (std::vector<std::string>{"5-2-93"}));
  // "ab" and an empty date are month 0, taken only by the whole file; "x3" is year 0.
  EXPECT_EQ(reportedDates(period(0, 0), ReportKind::kSalesTax).size(), 4u);
  EXPECT_EQ(reportedDates(period(5, 0), ReportKind::kSalesTax),
            (std::vector<std::string>{"05-01-19x3"}));
}

TEST_F(ReportDataTest, MissingOrMalformedSalesFileIsFatal) {
  auto errorOf = [&] {
    try {
      reportedDates(period(0, 0), ReportKind::kSalesTax);
    } catch (const FatalError& e) {
      return e.error + " / " + e.concerning;
    }
    return std::string("no error");
  };
  EXPECT_EQ(errorOf(), "File not found / salefile.dat");
  writeFile("salefile.dat",
            sale("A1", "03-15-1993", 20, 1.2, 21.2) + "\"A1\",\"03-15-1993\",x,0,0\r\n");
  EXPECT_EQ(errorOf(), "Type mismatch / salefile.dat");
  writeFile("salefile.dat", "\"A1\",\"03-15-1993\",20\r\n");
  EXPECT_EQ(errorOf(), "Input past end of file / salefile.dat");
}

// ---- the sales file in blocks ---------------------------------------------------

// The records of a file, or the error that stops the reading.
struct ReadResult {
  std::vector<std::string> records;
  std::string error;
  bool operator==(const ReadResult&) const = default;
};

std::string recordText(const SalesRecord& r) {
  return r.customerCode + "|" + r.saleDate + "|" + numberText(r.totalSales) + "|" +
         numberText(r.taxes) + "|" + numberText(r.total);
}

ReadResult readWithDataReader(const std::string& contents) {
  ReadResult result;
  try {
    // Value by value, as the general reading takes every line.
    DataReader reader("salefile.dat", contents);
    while (!reader.atEnd()) {
      SalesRecord record;
      record.customerCode = reader.readText();
      record.saleDate = reader.readText();
      record.totalSales = reader.readDouble();
      record.taxes = reader.readDouble();
      record.total = reader.readDouble();
      result.records.push_back(recordText(record));
    }
  } catch (const FatalError& e) {
    result.error = e.error;
  }
  return result;
}

ReadResult readInBlocks(std::size_t blockSize) {
  ReadResult result;
  try {
    DataReader reader("salefile.dat", blockSize);
    while (!reader.atEnd())
      result.records.push_back(recordText(readSalesRecord(reader)));
  } catch (const FatalError& e) {
    result.error = e.error;
  }
  return result;
}

TEST_F(ReportDataTest, BlockReaderReadsAsTheDataReaderDoesAtEveryBlockSize) {
  const char* files[] = {
      "\"A1\",\"03-15-1993\",20,1.2,21.2\r\n\"B2\",\"04-01-1993\",.5,0,.5\r\n",
      "\"A1\"\n\"03-15-1993\"\n20\n1.2\n21.2\n\r\n  \r\n",       // one value per line, blank tail
      "  \"A,\r\n1\" junk ,  03-15-1993  ,+5, 1.5D+2 ,1e1\r\n",  // quoted separators, odd numbers
      "A1,03-15-1993,-12.5,,  \r\n\"B2\",x,1,2,3\r\n",           // empty and blank numbers
      "\"A1\",\"03-15-1993\",20,1.2,21.2\r\n\x1a\"B2\",\"x\",1,2,3\r\n",     // end-of-file mark
      "\"A1\",\"03-15-1993\",20,1.2,21.2\r\n\"B2\",\"03-15-1993\",1,2\r\n",  // short last record
      "\"A1\",\"03-15-1993\",20,abc,21.2\r\n", "\"A1\",\"03-15-1993\",20,\"1,2\",21.2\r\n",
      "\"A1\",\"03-15-1993\",20,1D999,21.2\r\n",
      "\"A1\",\"03-15-1993\",20,0,\"21",  // unclosed quote at the end
      "",
      // Near the register's own form, each with one thing different.
      "\"A1\",\"03-15-1993\",20,1.2,21.2,7\r\n\"B2\",\"04-01-1993\",1,2,3\r\n",  // six values
      "\"A1\",\"03-15-1993\",20,1.2,21.2\n\"B2\",\"04-01-1993\",.5,-0,-.5\n",    // LF only
      "\"A1\",\"03-15-1993\",20,1.2,21.2\r\"B2\",\"04-01-1993\",1,2,3\r\n",      // CR only
      "\"A\n1\",\"03-15-1993\",20,1.2,21.2\r\n",                                 // LF in a text
      "\"A1\" ,\"03-15-1993\", 20 ,1.2,21.2 \r\n",                               // blanks
      "\"A1\",\"03-15-1993\",12345678901234567,.1234567890123456789,1.5\r\n",    // many digits
      "\"A1\",\"03-15-1993\",1.2.3,-,--5\r\n",
      "\"A1\",\"03-15-1993\",20,1.2,\r\n\"B2\",\"04-01-1993\",1,2,3\r\n",  // an empty amount
      "\"A1\",\"03-15-1993\",20,1.2,\r\n", "\"A1\",\"03-15-1993\",20,1.2,  \r\n",  // ... at the end
      "\"A1\",\"03-15-1993\",1.5E+2,1d2,+3\r\n\"B2\",\"04-01-1993\",2e,-1D-1,1E999\r\n",
      "\"A1\",\"03-15-1993\",20, \"1.5\",21.2\r\n",  // a quoted amount after a blank
      "\"A1\",\"03-15-1993\",20,1.2,21.2\r",         // a lone CR at the end
  };
  for (const char* contents : files) {
    writeFile("salefile.dat", contents);
    ReadResult expected = readWithDataReader(contents);
    for (std::size_t blockSize :
         {std::size_t{1}, std::size_t{3}, std::size_t{7}, kSalesFileBlockSize}) {
      ReadResult got = readInBlocks(blockSize);
      EXPECT_EQ(got.records, expected.records) << contents << " in blocks of " << blockSize;
      EXPECT_EQ(got.error, expected.error) << contents << " in blocks of " << blockSize;
    }
  }
}

TEST_F(ReportDataTest, AmountsReadAsTheirCorrectlyRoundedValues) {
  // Random plain decimals of 1 to 18 digits with the point anywhere.
  std::mt19937_64 random(5150);
  std::vector<std::string> amounts;
  std::string contents;
  for (int n = 0; n < 30'000; ++n) {
    std::string text = random() % 4 == 0 ? "-" : "";
    int digits = static_cast<int>(random() % 18) + 1;
    int point = static_cast<int>(random() % static_cast<unsigned>(digits + 2)) - 1;
    for (int k = 0; k < digits; ++k) {
      if (k == point)
        text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    amounts.push_back(text);
    if (amounts.size() % 3 == 0)
      contents += "\"A1\",\"03-15-1993\"," + amounts[amounts.size() - 3] + "," +
                  amounts[amounts.size() - 2] + "," + amounts.back() + "\r\n";
  }
  writeFile("salefile.dat", contents);
  DataReader reader("salefile.dat", kSalesFileBlockSize);
  for (std::size_t k = 0; k < amounts.size(); k += 3) {
    SalesRecord record = readSalesRecord(reader);
    double read[] = {record.totalSales, record.taxes, record.total};
    for (std::size_t i = 0; i < 3; ++i)
      ASSERT_EQ(read[i], std::strtod(amounts[k + i].c_str(), nullptr)) << amounts[k + i];
  }
  EXPECT_TRUE(reader.atEnd());
}

// ---- the customer report on the screen ------------------------------------------

class ReportScreenTest : public ReportDataTest {
 protected:
  void SetUp() override {
    ReportDataTest::SetUp();
    CustomerTable[1].code = "A1";
    CustomerTable[1].name = "Ann Lee";
    customerCount = 1;
  }

  // Shows the report and stops while the viewer waits for a key: the work
  // file is still there and the screen shows the viewer.
  void showUntilTheViewerWaits(const ReportParametersRecord& p) {
    machine.idlePollLimit = 0;
    EXPECT_THROW(customerReportToScreen(p), ScriptExhausted);
  }
};

const std::string kRule(80, '=');
const std::string kColumnTitles = "     DATE       SALES AMOUNT        TAXES         TOTAL SALES";

std::string blanks(int n) {
  return std::string(static_cast<std::size_t>(n), ' ');
}

// A record line: 2 blanks, date, 7 blanks, amount, 11 blanks, taxes, 11 blanks, total.
std::string recordLine(const std::string& date,
                       const std::string& totalSales,
                       const std::string& taxes,
                       const std::string& total) {
  return blanks(2) + date + blanks(7) + totalSales + blanks(11) + taxes + blanks(11) + total +
         "\r\n";
}

// The totals line: 5 blanks, "TOTALS: ", 5 blanks, then the sums 10 blanks apart.
std::string totalsLine(const std::string& totalSales,
                       const std::string& taxes,
                       const std::string& total) {
  return blanks(5) + "TOTALS: " + blanks(5) + totalSales + blanks(10) + taxes + blanks(10) + total +
         "\r\n";
}

TEST_F(ReportScreenTest, WorkFileHoldsTheCustomersLinesAndTotals) {
  writeFile("salefile.dat", sale("A1", "03-15-1993", 20, 1.2, 21.2) +
                                sale("B2", "03-16-1993", 99, 0, 99) +
                                sale("A1", "04-01-1993", -12.5, 0, -12.5));
  writeFile("tempfile.dat", std::string(5000, 'x'));  // an old work file is replaced
  showUntilTheViewerWaits(period(0, 0, "A1"));
  EXPECT_EQ(readFile("tempfile.dat"), "   \r\n" + kColumnTitles + "\r\n" + kRule + "\r\n" +
                                          recordLine("03-15-1993", "20.00", "1.20", "21.20") +
                                          recordLine("04-01-1993", "-12.50", "0.00", "-12.50") +
                                          "   \r\n" + kRule + "\r\n" +
                                          totalsLine("7.50", "1.20", "8.70"));
}

// Taxes of .035 show as 0.04: three of them total 0.12, as the lines add up.
TEST_F(ReportScreenTest, TotalsAreTheSumsOfTheAmountsTheLinesShow) {
  std::string sales;
  for (int k = 0; k < 3; ++k)
    sales += sale("A1", "03-15-1993", 0.5, 0.5 * 0.07, 0.5 + 0.5 * 0.07);
  writeFile("salefile.dat", sales);
  showUntilTheViewerWaits(period(0, 0, "A1"));
  EXPECT_TRUE(readFile("tempfile.dat")
                  .ends_with(recordLine("03-15-1993", "0.50", "0.04", "0.54") + "   \r\n" + kRule +
                             "\r\n" + totalsLine("1.50", "0.12", "1.62")));
}

// Totals too large to hold: a box names the report, and no work file is left.
TEST_F(ReportScreenTest, TotalsTooLargeToHoldShowABoxInsteadOfTheReport) {
  writeFile("salefile.dat", sale("A1", "03-15-1993", 1.5e308, 0, 1.5e308) +
                                sale("A1", "03-16-1993", 1.5e308, 0, 1.5e308));
  std::string box;
  machine.type(" ");
  machine.beforeNextKey = [&] { box = rowText(11, 17, 42); };
  customerReportToScreen(period(0, 0, "A1"));
  EXPECT_TRUE(machine.scriptEmpty());
  EXPECT_EQ(box, "Customer Purchase Report: ");
  EXPECT_FALSE(exists("tempfile.dat"));
}

TEST_F(ReportScreenTest, AWorkFileOfManyPiecesHoldsEveryLineInOrder) {
  // Whole cents from 0.01 up, so each amount's text is known without the formatter.
  constexpr int kSales = 60'000;  // several megabytes of work file
  auto cents = [](long n) {
    std::string text =
        std::to_string(n / 100) + "." + std::to_string(n % 100 / 10) + std::to_string(n % 10);
    return text;
  };
  std::string sales, expected = "   \r\n" + kColumnTitles + "\r\n" + kRule + "\r\n";
  long sum = 0;
  for (long n = 1; n <= kSales; ++n) {
    sales += sale(n % 3 == 0 ? "B2" : "A1", "03-15-1993", static_cast<double>(n) / 100, 0,
                  static_cast<double>(n) / 100);
    if (n % 3 == 0)
      continue;
    expected += recordLine("03-15-1993", cents(n), "0.00", cents(n));
    sum += n;
  }
  expected += "   \r\n" + kRule + "\r\n" + totalsLine(cents(sum), "0.00", cents(sum));
  writeFile("salefile.dat", sales);
  showUntilTheViewerWaits(period(0, 0, "A1"));
  EXPECT_EQ(readFile("tempfile.dat"), expected);
}

TEST_F(ReportScreenTest, EmptyReportHasZeroTotals) {
  writeFile("salefile.dat", "");
  showUntilTheViewerWaits(period(0, 0, "A1"));
  EXPECT_EQ(readFile("tempfile.dat"), "   \r\n" + kColumnTitles + "\r\n" + kRule + "\r\n   \r\n" +
                                          kRule + "\r\n" + totalsLine("0.00", "0.00", "0.00"));
}

TEST_F(ReportScreenTest, ReportScreenShowsTitleNameAndTheViewerAtItsCorner) {
  writeFile("salefile.dat", sale("A1", "03-15-1993", 20, 1.2, 21.2));
  showUntilTheViewerWaits(period(0, 0, "A1"));
  const std::string title = " Customer Purchase Report ";
  EXPECT_EQ(rowText(1), "\xB0" + std::string("Ann Lee") + std::string(20, '\xB0') + title +
                            std::string(26, '\xB0'));
  EXPECT_EQ(attributeAt(1, 1), makeAttribute(3, 1));
  EXPECT_EQ(attributeAt(1, 2), makeAttribute(14, 1));
  EXPECT_EQ(attributeAt(1, 29), makeAttribute(1, 7));
  // The desk below: light blue on black shade, row 24 blank, the viewer's frame from (4, 5).
  EXPECT_EQ(rowText(2), std::string(80, '\xB0'));
  EXPECT_EQ(attributeAt(2, 1), makeAttribute(9, 0));
  EXPECT_EQ(rowText(24), std::string(80, ' '));
  EXPECT_EQ(screenCharAt(4, 5), 201);
  EXPECT_EQ(screenCharAt(22, 76), 188);
  EXPECT_EQ(rowText(4, 4, 4), "\xB0");
  EXPECT_EQ(rowText(6, 6, 66), kColumnTitles);
  EXPECT_EQ(rowText(8, 6, 60) + "\r\n", recordLine("03-15-1993", "20.00", "1.20", "21.20"));
  EXPECT_EQ(attributeAt(8, 10), makeAttribute(0, 3));
}

TEST_F(ReportScreenTest, LongNameRunsOverTheTitle) {
  CustomerTable[1].name = "Alexandra Konstantinopoulou-Smythe";  // 34 characters
  writeFile("salefile.dat", "");
  showUntilTheViewerWaits(period(0, 0, "A1"));
  EXPECT_EQ(rowText(1, 2, 54),
            CustomerTable[1].name + std::string(" Customer Purchase Report ").substr(7));
}

TEST_F(ReportScreenTest, EscLeavesTheViewerAndTheWorkFileIsDeleted) {
  writeFile("salefile.dat", sale("A1", "03-15-1993", 20, 1.2, 21.2));
  machine.type("\x1b");
  customerReportToScreen(period(0, 0, "A1"));
  EXPECT_FALSE(exists("tempfile.dat"));
  EXPECT_TRUE(machine.scriptEmpty());
  // The viewer puts back what it covered; the report screen stays.
  EXPECT_EQ(rowText(4, 5, 76), std::string(72, '\xB0'));
  EXPECT_EQ(rowText(1, 2, 8), "Ann Lee");
}

}  // namespace
}  // namespace kv
