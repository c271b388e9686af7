// The four printed reports: heading, one line per reported sale, totals
// section, and the printer test before them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/startup.h"
#include "console/data_file.h"
#include "customers/customer_file.h"
#include "reports/printed_reports.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::ShopTest;

std::string blanks(int n) {
  return std::string(static_cast<std::size_t>(n), ' ');
}
std::string line(const std::string& text) {
  return text + "\r\n";
}
std::string rule(char c) {
  return line(blanks(4) + std::string(70, c));
}

const std::string kSales = writeFormLine({"A1", "03-15-1993", 20.0, 1.2, 21.2}) +
                           writeFormLine({"B2", "03-20-1993", 1234.5, 0.0, 1234.5}) +
                           writeFormLine({"A1", "04-01-1993", 5.0, -0.5, 4.5});

class PrintedReportsTest : public ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    testing::writeStandardConfiguration();
    writeFile("custfile.dat", customerFileLine({"A1", "Ann Lee", "1 Elm St", "Salem", "OR", "97301",
                                                "555-0101", "555-0102", "386"}));
    writeFile("salefile.dat", kSales);
    ASSERT_TRUE(runStartup());
    // The reports are printed on a later day than the program started.
    machine.clock = DateTime{1994, 7, 4, 10, 0, 0};
    machine.printerReadyOverride = true;
    std::remove("lpt1");
  }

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
    std::string titles = blanks(9) + "DATE" + blanks(10) + "TOTAL SALES" + blanks(8) + "TAXES";
    if (totalColumn)
      titles += blanks(8) + "INVOICE AMOUNT";
    return line("") + line(titleLine) + rule('-') + address + rule('=') + line(titles) + rule('-');
  }

  static std::string shopHeading(const std::string& title, bool totalColumn = true) {
    return heading(title + blanks(5) + "07-04-1994",
                   line("    Corner Computer Shop") + line("    12 Main Street") +
                       line("    Springfield, IL  62701"),
                   totalColumn);
  }

  // The totals section up to its empty line.
  static std::string totalsSection(const std::string& totalsLine) {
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

TEST_F(PrintedReportsTest, ReportWithoutSalesPrintsHeadingAndZeroTotals) {
  ReportParametersRecord may94;
  may94.month = 5;
  may94.year = 94;
  nonTaxableSalesReport(may94);
  EXPECT_EQ(readFile("lpt1"), shopHeading("TOTAL NON TAXABLE SALES REPORT") +
                                  totalsSection(kTotalsLabel + blanks(9) + "$0.00" + blanks(10) +
                                                "$0.00" + blanks(14) + "$0.00"));
}

TEST_F(PrintedReportsTest, EmptyCustomerAddressKeepsItsSeparators) {
  CustomerTable[1] = Customer{"A1", "Ann Lee", "", "", "", "", "", "", ""};
  customerReportToPrinter(wholeFile(1));
  std::string printed = readFile("lpt1");
  EXPECT_NE(printed.find(line("    Ann Lee") + line("    ") + line("    ,   ") + rule('=')),
            std::string::npos);
}

TEST_F(PrintedReportsTest, PrinterNotReadyShowsTheBoxOnceAndPrintsAnyway) {
  machine.printerReadyOverride = false;
  machine.type("x");
  salesTaxReport(wholeFile());
  EXPECT_TRUE(machine.scriptEmpty());
  EXPECT_EQ(rowText(10, 14, 38), "Printer Is Not Responding");
  EXPECT_EQ(readFile("lpt1").substr(0, shopHeading("SALES TAX REPORT", false).size()),
            shopHeading("SALES TAX REPORT", false));
}

}  // namespace
}  // namespace kv
