// The report printer: the reports, the customer listing and the mailing
// labels on printer N of printers.cfg, tested there before they print; the
// invoice stays on the shop's printer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <functional>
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

class ReportPrinterTest : public ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    testing::writeStandardConfiguration();
    writeFile("custfile.dat", customerFileLine({"A1", "Ann Lee", "1 Elm St", "Salem", "OR",
                                                "97301", "555-0101", "", ""}));
    writeFile("salefile.dat", writeFormLine({"A1", "03-15-1993", 20.0, 1.2, 21.2}));
    writeFile("printers.cfg", "report-printer=2\r\n");
    // The shop's printer takes nothing: a pipe nobody reads is never ready.
    ASSERT_EQ(::mkfifo("lpt1", 0600), 0);
  }
};

TEST_F(ReportPrinterTest, ReportsListingAndLabelsGoToTheReportPrinter) {
  struct Case {
    const char* name;
    std::string keys;
    std::function<void()> print;
    std::string firstLine;
  };
  ReportParametersRecord wholeFile;
  const Case cases[] = {
      {"sales tax report", "", [&] { salesTaxReport(wholeFile); }, ""},
      {"listing", "P", listCustomers, "Customer Listing"},
      {"labels", "  n\r", printMailingLabels, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(runStartup());
    std::remove("lpt2");
    machine.printJobs.clear();
    machine.type(c.keys);
    c.print();
    EXPECT_TRUE(machine.scriptEmpty());
    // No printer error box: the report printer was the one tested.
    EXPECT_NE(rowText(10, 14, 38), "Printer Is Not Responding");
    ASSERT_EQ(machine.printJobs.size(), 1u);
    EXPECT_EQ(machine.printJobs[0].printer, 2);
    EXPECT_TRUE(machine.printJobs[0].ended);
    EXPECT_FALSE(readFile("lpt2").empty());
    resetStartup();
  }
}

// The command line's report on the printer goes to the report printer too,
// and nothing to the shop's printer.
TEST_F(ReportPrinterTest, CommandLineReportGoesToTheReportPrinter) {
  ::unlink("lpt1");
  std::string command = KV_BINARY_DIR "/kassavander report C --printer </dev/null >/dev/null 2>&1";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string report = readFile("lpt2");
  EXPECT_NE(report.find("SALES TAX REPORT"), std::string::npos) << report;
  EXPECT_FALSE(exists("lpt1"));
}

}  // namespace
}  // namespace kv
