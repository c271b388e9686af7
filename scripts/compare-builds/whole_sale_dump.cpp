// What a build shows and prints for two whole sales and the four reports,
// written to the folder named in KV_DUMP_DIR (the test is skipped without it):
// the screen cells and cursor before every key of each sale, the invoice
// bytes, the shop's files after the sales (and the shop folder itself, for
// the report command), and each report as printed. scripts/compare-builds.sh
// builds this into two commits and compares what they write.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/startup.h"
#if __has_include("screen/console.h")
#include "screen/console.h"
#else
#include "console/console.h"
#endif
#if __has_include("records/customer_file.h")
#include "records/customer_file.h"
#else
#include "customers/customer_file.h"
#endif
#include "register/cash_register.h"
#include "reports/printed_reports.h"
#include "reports/report_selection.h"
#include "shop/shop_config.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::ShopTest;

std::string item(const std::string& quantity,
                 const std::string& description,
                 const std::string& price) {
  return quantity + "\r" + description + "\r" + price + "\r";
}

class WholeSaleDump : public ShopTest {
 protected:
  void SetUp() override {
    const char* folder = std::getenv("KV_DUMP_DIR");
    if (folder == nullptr || *folder == '\0')
      GTEST_SKIP() << "KV_DUMP_DIR names no folder to write to";
    out_ = std::filesystem::absolute(folder);
    std::filesystem::create_directories(out_);
    ShopTest::SetUp();
    machine.printerReadyOverride = true;
    testing::writeStandardConfiguration("0.0725", "Y");
    writeFile("com1", "");
    ASSERT_TRUE(runStartup());
    writeFile("custfile.dat",
              testing::fileLine({"C100", "Ann Lee", "1 Elm St", "Dayton", "OH", "45402",
                                 "555-0101", "555-0102", "XT"}) +
                  testing::fileLine({"D7", "Dee Ray", "9 Oak Av", "Akron", "OH", "44308",
                                     "555-0701", "", "AT"}));
    loadCustomers();
  }

  void save(const std::string& name, const std::string& bytes) {
    std::ofstream file(out_ / name, std::ios::binary);
    file << bytes;
  }

  // The screen's cells (character and attribute, high byte first) and the cursor.
  static std::string screenBytes() {
    std::string bytes;
    for (int row = 1; row <= 25; ++row)
      for (int column = 1; column <= 80; ++column) {
        std::uint16_t cell = cellAt(row, column);
        bytes += static_cast<char>(cell >> 8);
        bytes += static_cast<char>(cell & 0xFF);
      }
    bytes += "cursor " + std::to_string(cursorRow()) + "," + std::to_string(cursorColumn()) + "\n";
    return bytes;
  }

  // Runs one sale on these keys, the screen written before every key and at
  // the end, then the invoice it printed.
  void dumpSale(const std::string& name, const std::string& keys) {
    std::string screens;
    std::function<void()> before = [&] {
      screens += screenBytes();
      machine.beforeNextKey = before;
    };
    machine.beforeNextKey = before;
    machine.type(keys);
    runCashRegister();
    machine.beforeNextKey = nullptr;
    EXPECT_TRUE(machine.scriptEmpty()) << name;
    screens += screenBytes();
    save(name + ".screens", screens);
    save(name + ".invoice", readFile("lpt1"));
    std::remove("lpt1");
  }

  void dumpReport(const std::string& name, const std::function<void()>& print) {
    print();
    save(name, readFile("lpt1"));
    std::remove("lpt1");
  }

  std::filesystem::path out_;
};

TEST_F(WholeSaleDump, SalesAndReports) {
  std::string nine;
  const char* prices[] = {"4.99", "2.5", "6.25", "0.99", "12", "1.05", "3.33", "19.99", "7.5"};
  for (int n = 1; n <= 9; ++n)
    nine += item(std::to_string(n % 4 + 1), "Item number " + std::to_string(n), prices[n - 1]);
  // After the amount received, a key for the box that says the plain file
  // com1 is not a serial port, then one for the change.
  dumpSale("sale-nine-items-taxed", "c100\r" + nine + "YY" + "200\r" + "  ");

  std::string entry = "q1\rNew Buyer\r7 Bay St\rKent\rWA\r98032\r555-0501\r555-0502\r486\ry";
  dumpSale("sale-new-customer", "z9\r" + std::string(" ") + entry + item("2", "Tape", "4.5") +
                                    item("1", "Ribbon", "3") + "\r\r\r" + "Yn" + "20\r" + "  ");

  save("salefile.dat", readFile("salefile.dat"));
  save("invfile.dat", readFile("invfile.dat"));
  save("custfile.dat", readFile("custfile.dat"));
  save("com1", readFile("com1"));  // the drawer pulses

  ReportParametersRecord whole;
  whole.customerCode = "C100";
#if __has_include("records/config_file.h")
  whole.customerIndex = customerSlotWithCode("C100");
#else
  whole.customerIndex = findCustomerSlot("C100");
#endif
  dumpReport("report-A.prn", [&] { customerReportToPrinter(whole); });
  dumpReport("report-B.prn", [&] { taxableSalesReport(whole); });
  dumpReport("report-C.prn", [&] { salesTaxReport(whole); });
  dumpReport("report-D.prn", [&] { nonTaxableSalesReport(whole); });
  EXPECT_TRUE(machine.scriptEmpty());

  std::filesystem::copy(std::filesystem::current_path(), out_ / "shop",
                        std::filesystem::copy_options::recursive);
}

}  // namespace
}  // namespace kv
