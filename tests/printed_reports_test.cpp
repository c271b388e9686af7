// The four printed reports: heading, one line per reported sale, totals
// section, and the printer test before them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/startup.h"
#include "files/data_file.h"
#include "records/customer_file.h"
#include "customers/customer_listing.h"
#include "reports/printed_reports.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::ShopTest;

// A negative `n` would turn into a huge size in the cast and make the string constructor throw, so
// callers must keep every width difference at zero or more.
std::string blanks(int n) {
  return std::string(static_cast<std::size_t>(n), ' ');
}
std::string line(const std::string& text) {
  return text + "\r\n";
}
// Four blanks and 70 characters, 74 columns in all. `heading` and `totalsSection` build on it, and
// the address test cuts the printout at these lines.
std::string rule(char c) {
  return line(blanks(4) + std::string(70, c));
}

// The five texts of an address.
struct AddressOf {
  // The cases of the address test fill these by position, so the order of the members matters.
  std::string name, street, city, state, zip;
};

// One taxed sale, one untaxed sale of another customer, and one with a negative tax. The three
// together show which report takes which sale.
const std::string kSales = writeFormLine({"A1", "03-15-1993", 20.0, 1.2, 21.2}) +
                           writeFormLine({"B2", "03-20-1993", 1234.5, 0.0, 1234.5}) +
                           writeFormLine({"A1", "04-01-1993", 5.0, -0.5, 4.5});

class PrintedReportsTest : public ShopTest {
 protected:
  // The data files have to stand before `runStartup`, which loads the customer that the tests
  // later reach as entry 1 of `CustomerTable`.
  void SetUp() override {
    ShopTest::SetUp();
    testing::writeStandardConfiguration();
    writeFile("custfile.dat", customerFileLine({"A1", "Ann Lee", "1 Elm St", "Salem", "OR", "97301",
                                                "555-0101", "555-0102", "386"}));
    writeFile("salefile.dat", kSales);
    ASSERT_TRUE(runStartup());
    // The reports are printed on a later day than the program started.
    machine.clock = DateTime{1994, 7, 4, 10, 0, 0};
    // With the printer reported ready no box comes up, so tests that type no keys can run through
    // to the end of the report.
    machine.printerReadyOverride = true;
    // Printing appends to an existing `lpt1`, and the tests compare the file from its first byte,
    // so each one has to start without it.
    std::remove("lpt1");
  }

  // Month and year keep their defaults, which select sales of every date. The index matters to the
  // customer report, which takes name and address from that entry of `CustomerTable`; the shop
  // reports run with 0 as well.
  static ReportParametersRecord wholeFile(int customerIndex = 0) {
    ReportParametersRecord p;
    p.customerCode = "A1";
    p.customerIndex = customerIndex;
    return p;
  }

  // Heading lines 1 to 3 and 7 to 9 around the three address lines.
  static std::string heading(const std::string& titleLine,
                             const std::string& address,
                             bool totalColumn) {
    // The column titles stand alone in the sales tax report; the others add the fourth one, in
    // step with the third amount on their sale lines.
    std::string titles = blanks(9) + "DATE" + blanks(10) + "TOTAL SALES" + blanks(8) + "TAXES";
    if (totalColumn)
      titles += blanks(8) + "INVOICE AMOUNT";
    return line("") + line(titleLine) + rule('-') + address + rule('=') + line(titles) + rule('-');
  }

  // The shop reports carry the print date five blanks after the title and the shop's address. The
  // customer report has neither, so its test calls `heading` directly.
  static std::string shopHeading(const std::string& title, bool totalColumn = true) {
    return heading(title + blanks(5) + "07-04-1994",
                   line("    Corner Computer Shop") + line("    12 Main Street") +
                       line("    Springfield, IL  62701"),
                   totalColumn);
  }

  // The totals section up to its empty line.
  static std::string totalsSection(const std::string& totalsLine) {
    // The customer report goes on after the last empty line with the shop's own lines; for the
    // other three this is the end of the printout.
    return line("") + rule('-') + line(totalsLine) + rule('=') +
           line(blanks(34) + "END OF REPORT") + line("");
  }
};

// Full-width lines: date in columns 8-17, the amounts ending in columns 32, 47 and 66.
const std::string kMarch15 =
    blanks(7) + "03-15-1993" + blanks(9) + "$20.00" + blanks(10) + "$1.20" + blanks(13) + "$21.20";
const std::string kMarch20 = blanks(7) + "03-20-1993" + blanks(6) + "$1,234.50" + blanks(10) +
                             "$0.00" + blanks(10) + "$1,234.50";
const std::string kApril1 =
    blanks(7) + "04-01-1993" + blanks(10) + "$5.00" + blanks(9) + "-$0.50" + blanks(14) + "$4.50";
// The label field of the totals line, from column 7 to 18.
const std::string kTotalsLabel = blanks(6) + "Totals:     ";

TEST_F(PrintedReportsTest, CustomerReportPrintsTheCustomerAndEndsWithTheShopLines) {
  // Only the two A1 sales count: 20.00 + 5.00 = 25.00, taxes 1.20 - 0.50 = 0.70, and 21.20 + 4.50
  // = 25.70. The sale of B2 must not show up.
  customerReportToPrinter(wholeFile(1));
  EXPECT_EQ(
      readFile("lpt1"),
      heading("INDIVIDUAL CUSTOMER SALES REPORT",
              line("    Ann Lee") + line("    1 Elm St") + line("    Salem, OR  97301"), true) +
          line(kMarch15) + line(kApril1) +
          totalsSection(kTotalsLabel + blanks(8) + "$25.00" + blanks(10) + "$0.70" + blanks(13) +
                        "$25.70") +
          line("    Corner Computer Shop") +
          line("    12 Main Street, Springfield IL  62701    (217) 555-0100"));
}

TEST_F(PrintedReportsTest, SalesTaxReportHasNoTotalColumnAndATrailingBlank) {
  // Every sale is taken, whatever its tax: 20.00 + 1,234.50 + 5.00 = 1,259.50. Cutting the full
  // lines at 47 keeps them up to the end of the tax amount, and the one blank after it is part of
  // the expected output.
  salesTaxReport(wholeFile());
  EXPECT_EQ(readFile("lpt1"),
            shopHeading("SALES TAX REPORT", false) + line(kMarch15.substr(0, 47) + " ") +
                line(kMarch20.substr(0, 47) + " ") + line(kApril1.substr(0, 47) + " ") +
                totalsSection(kTotalsLabel + blanks(5) + "$1,259.50" + blanks(10) + "$0.70" + " "));
}

TEST_F(PrintedReportsTest, TaxableAndNonTaxableReportsTakeTheirSales) {
  struct Case {
    void (*report)(const ReportParametersRecord&);
    const char* title;
    std::string lines;
    std::string totals;
  };
  // The sale of April 1 with its tax of -0.50 is in neither list: the taxable report takes taxes
  // above zero, the non-taxable one a tax of exactly zero.
  const Case cases[] = {
      {taxableSalesReport, "TOTAL TAXABLE SALES REPORT", line(kMarch15),
       blanks(8) + "$20.00" + blanks(10) + "$1.20" + blanks(13) + "$21.20"},
      {nonTaxableSalesReport, "TOTAL NON TAXABLE SALES REPORT", line(kMarch20),
       blanks(5) + "$1,234.50" + blanks(10) + "$0.00" + blanks(10) + "$1,234.50"},
  };
  for (const Case& c : cases) {
    std::remove("lpt1");
    c.report(wholeFile());
    EXPECT_EQ(readFile("lpt1"),
              shopHeading(c.title) + c.lines + totalsSection(kTotalsLabel + c.totals))
        << c.title;
  }
}

// The amount right-aligned in a field of `width`.
std::string field(const std::string& amount, int width) {
  // The amount must not be longer than `width`, or `blanks` gets a negative count.
  return blanks(width - static_cast<int>(amount.size())) + amount;
}

// The printed line that starts with the totals label.
std::string printedTotalsLine(const std::string& printed) {
  // The line break in front of the label makes sure it is found at the start of a line. `at` then
  // points at that break, so the text begins at `at + 2` and runs to the next break.
  std::size_t at = printed.find("\r\n" + kTotalsLabel);
  if (at == std::string::npos)
    return "(no totals line)";
  return printed.substr(at + 2, printed.find("\r\n", at + 2) - at - 2);
}

// Three sales of 0.50 taxed at 7% as the register records them (taxes of
// .035, shown as 0.04) and two untaxed sales of 1.005 as an earlier run may
// have left them (shown as 1.01): each total is the sum of the amounts the
// lines show, not the amounts' sum rounded (0.11, 1.61, 2.01).
TEST_F(PrintedReportsTest, TotalsAreTheSumsOfTheAmountsTheLinesShow) {
  std::string sales;
  for (int k = 0; k < 3; ++k)
    sales += writeFormLine({"A1", "03-15-1993", 0.5, 0.5 * 0.07, 0.5 + 0.5 * 0.07});
  // These two lines are written as raw text, without `writeFormLine`, so that the amounts reach
  // the file with their third decimal.
  sales += "\"A1\",\"03-16-1993\",1.005,0,1.005\r\n\"A1\",\"03-17-1993\",1.005,0,1.005\r\n";
  writeFile("salefile.dat", sales);
  // The test rests on the file holding the unrounded .035 and .535. If the register's form rounded
  // them, the totals below would agree by either way of adding.
  ASSERT_TRUE(readFile("salefile.dat").starts_with("\"A1\",\"03-15-1993\",.5,.035,.535\r\n"));
  struct Case {
    void (*report)(const ReportParametersRecord&);
    const char* what;
    const char* sales;
    const char* taxes;
    const char* total;  // empty: no total column
  };
  // Report A, for example, adds 3 x 0.50 + 2 x 1.01 = 3.52 in sales, 3 x 0.04 = 0.12 in taxes and
  // 3 x 0.54 + 2 x 1.01 = 3.64 in totals.
  const Case cases[] = {
      {customerReportToPrinter, "A", "$3.52", "$0.12", "$3.64"},
      {taxableSalesReport, "B", "$1.50", "$0.12", "$1.62"},
      {salesTaxReport, "C", "$3.52", "$0.12", ""},
      {nonTaxableSalesReport, "D", "$2.02", "$0.00", "$2.02"},
  };
  for (const Case& c : cases) {
    std::remove("lpt1");
    c.report(wholeFile(1));
    // The widths put the amounts where the sale lines have theirs: 18 + 2 + 12 = 32, then 4 + 11
    // to 47, then 5 + 14 to 66.
    std::string expected = kTotalsLabel + "  " + field(c.sales, 12) + "    " + field(c.taxes, 11);
    expected += *c.total != '\0' ? "     " + field(c.total, 14) : " ";
    EXPECT_EQ(printedTotalsLine(readFile("lpt1")), expected) << c.what;
  }
}

// Two sales too large to add up: the reports that take them print their
// lines, show a box naming the report, and go back; the sales file stays.
TEST_F(PrintedReportsTest, TotalsTooLargeToHoldShowABoxAndTheReportEnds) {
  // Each amount fits a double, whose largest value is about 1.8E+308, but the sum of two does not.
  // The tax is 0, so the taxable report skips both sales and ends normally with its totals line.
  const std::string huge = "\"A1\",\"03-15-1993\",1.5E+308,0,1.5E+308\r\n";
  writeFile("salefile.dat", huge + huge);
  struct Case {
    void (*report)(const ReportParametersRecord&);
    const char* title;
    bool overflows;
  };
  const Case cases[] = {
      {customerReportToPrinter, "INDIVIDUAL CUSTOMER SALES REPORT", true},
      {taxableSalesReport, "TOTAL TAXABLE SALES REPORT", false},
      {salesTaxReport, "SALES TAX REPORT", true},
      {nonTaxableSalesReport, "TOTAL NON TAXABLE SALES REPORT", true},
  };
  for (const Case& c : cases) {
    std::remove("lpt1");
    std::string box;
    if (c.overflows) {
      machine.type(" ");
      // The hook runs before the blank is handed over, while the box is still on the screen;
      // afterwards it would be too late to read it.
      machine.beforeNextKey = [&] { box = rowText(11, 17, 62); };
    }
    c.report(wholeFile(1));
    EXPECT_TRUE(machine.scriptEmpty()) << c.title;
    std::string title = c.title;
    // The row read has 46 columns, 17 to 62: the title, its colon and blanks for the rest. A title
    // of 16 characters leaves 29 blanks.
    int rest = 45 - static_cast<int>(title.size());
    EXPECT_EQ(box, c.overflows ? title + ":" + blanks(rest) : "") << c.title;
    std::string printed = readFile("lpt1");
    EXPECT_EQ(printed.find(kTotalsLabel) == std::string::npos, c.overflows) << c.title;
    // Both sale lines, each amount in the mask's overflow form.
    std::size_t first = printed.find("%$150,000,000,");
    // If the first search found nothing, `first + 1` wraps round to 0 and this one searches the
    // whole text again, with the same result.
    std::size_t second = printed.find("%$150,000,000,", first + 1);
    EXPECT_EQ(first != std::string::npos && second != std::string::npos, c.overflows) << c.title;
  }
  EXPECT_EQ(readFile("salefile.dat"), huge + huge);
}

TEST_F(PrintedReportsTest, ReportWithoutSalesPrintsHeadingAndZeroTotals) {
  ReportParametersRecord may94;
  // May 1994 lies after all the sales in the file, so none is selected.
  may94.month = 5;
  may94.year = 94;
  nonTaxableSalesReport(may94);
  EXPECT_EQ(readFile("lpt1"), shopHeading("TOTAL NON TAXABLE SALES REPORT") +
                                  totalsSection(kTotalsLabel + blanks(9) + "$0.00" + blanks(10) +
                                                "$0.00" + blanks(14) + "$0.00"));
}

TEST_F(PrintedReportsTest, EmptyCustomerAddressKeepsItsSeparators) {
  // The entry is replaced in memory after startup, so the customer file plays no part. The third
  // line is then just its fixed parts: four blanks, the comma and blank, and the two blanks before
  // the zip.
  CustomerTable[1] = Customer{"A1", "Ann Lee", "", "", "", "", "", "", ""};
  customerReportToPrinter(wholeFile(1));
  std::string printed = readFile("lpt1");
  EXPECT_NE(printed.find(line("    Ann Lee") + line("    ") + line("    ,   ") + rule('=')),
            std::string::npos);
}

// Heading lines 4 to 6 (and a mailing label's lines 2 to 4): each text an
// item of its own; one that does not fit in the rest of the line starts on
// the next, and one longer than a line runs on over the next.
TEST_F(PrintedReportsTest, AddressLinesFollowTheFittingRule) {
  struct Case {
    const char* what;
    AddressOf address;
    std::string printed;
  };
  // A line holds 80 columns and the text starts after four blanks, so 76 characters just fit and
  // 77 do not. The lower-case end of `a90` shows where the run-over begins.
  const std::string n76(76, 'N'), n77(77, 'N'), a90 = std::string(80, 'A') + "aaaaaaaaaa";
  const std::string c40(40, 'C'), s30(30, 'S'), z20(20, 'Z'), c74(74, 'C'), c80(80, 'C');
  // In the zip case 4 + 40 + 2 + 30 + 2 = 78 columns are used, too many for 20 more. A city of 74
  // fills the line exactly with its comma and blank, and the state moves down.
  const Case cases[] = {
      {"short",
       {"Ann Lee", "1 Elm St", "Salem", "OR", "97301"},
       line("    Ann Lee") + line("    1 Elm St") + line("    Salem, OR  97301")},
      {"a name to the last column",
       {n76, "1 Elm St", "Salem", "OR", "97301"},
       line("    " + n76) + line("    1 Elm St") + line("    Salem, OR  97301")},
      {"a name one longer",
       {n77, "1 Elm St", "Salem", "OR", "97301"},
       line("    ") + line(n77) + line("    1 Elm St") + line("    Salem, OR  97301")},
      {"an address longer than a line",
       {"Ann Lee", a90, "Salem", "OR", "97301"},
       line("    Ann Lee") + line("    ") + line(a90.substr(0, 80)) + line(a90.substr(80)) +
           line("    Salem, OR  97301")},
      {"a zip past the end",
       {"Ann Lee", "1 Elm St", c40, s30, z20},
       line("    Ann Lee") + line("    1 Elm St") + line("    " + c40 + ", " + s30 + "  ") +
           line(z20)},
      {"a city up to the comma",
       {"Ann Lee", "1 Elm St", c74, "OR", "97301"},
       line("    Ann Lee") + line("    1 Elm St") + line("    " + c74 + ", ") + line("OR  97301")},
      {"a city of a whole line",
       {"Ann Lee", "1 Elm St", c80, "OR", "97301"},
       line("    Ann Lee") + line("    1 Elm St") + line("    ") + line(c80) + line(", OR  97301")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const AddressOf& a = c.address;
    // The customer and the shop get the same address, so one expected text serves the customer
    // report, the shop reports and the labels.
    CustomerTable[1] = Customer{"A1", a.name, a.street, a.city, a.state, a.zip, "", "", ""};
    customerCount = 1;
    ShopConfig.shopName = a.name;
    ShopConfig.shopAddress = a.street;
    ShopConfig.shopCity = a.city;
    ShopConfig.shopState = a.state;
    ShopConfig.shopZip = a.zip;
    for (void (*report)(const ReportParametersRecord&) :
         {customerReportToPrinter, salesTaxReport, taxableSalesReport}) {
      std::remove("lpt1");
      report(wholeFile(1));
      std::string printed = readFile("lpt1");
      // The address lines are what stands between the first rule of dashes and the first rule of
      // equal signs.
      std::size_t from = printed.find(rule('-')) + rule('-').size();
      EXPECT_EQ(printed.substr(from, printed.find(rule('=')) - from), c.printed);
    }
    std::remove("lpt1");
    machine.type("  n\r");  // labels, the test label, no second test label
    printMailingLabels();
    std::string label = line("") + c.printed + line("");
    std::string printed = readFile("lpt1");
    // Only the last label is compared. The `min` keeps the start at 0 when less than a label was
    // printed, so the check fails with the text shown instead of `substr` throwing.
    EXPECT_EQ(printed.substr(printed.size() - std::min(printed.size(), label.size())), label);
  }
}

TEST_F(PrintedReportsTest, CustomerReportsClosingShopLinesFollowTheFittingRule) {
  // After four blanks 78 characters no longer fit, so the name moves to the next line. The second
  // line uses 4 + 60 + 4 = 68 columns, which leaves too little for the 20 of `shopLine3`.
  shopLine1 = std::string(78, 'N');
  shopLine2 = std::string(60, 'S');
  shopLine3 = std::string(20, 'P');
  customerReportToPrinter(wholeFile(1));
  std::string ending =
      line("    ") + line(shopLine1) + line("    " + shopLine2 + "    ") + line(shopLine3);
  std::string printed = readFile("lpt1");
  EXPECT_EQ(printed.substr(printed.size() - ending.size()), ending);
}

TEST_F(PrintedReportsTest, PrinterNotReadyShowsTheBoxOnceAndPrintsAnyway) {
  machine.printerReadyOverride = false;
  // A single key is typed: an empty script afterwards shows that the box took it, and a second box
  // would find no key left.
  machine.type("x");
  salesTaxReport(wholeFile());
  EXPECT_TRUE(machine.scriptEmpty());
  EXPECT_EQ(rowText(10, 14, 38), "Printer Is Not Responding");
  EXPECT_EQ(readFile("lpt1").substr(0, shopHeading("SALES TAX REPORT", false).size()),
            shopHeading("SALES TAX REPORT", false));
}

}  // namespace
}  // namespace kv
