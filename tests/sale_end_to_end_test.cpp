// One whole sale on the headless machine: a started shop, a customer, keys in; the invoice
// on lpt1, the sales record, the invoice number, the change and the drawer pulse out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/main_menu.h"
#include "app/program.h"
#include "app/startup.h"
#include "screen/console.h"
#include "records/customer_file.h"
#include "register/cash_register.h"
#include "reports/printed_reports.h"
#include "shop/shop_config.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::ShopTest;
using testing::writeStandardConfiguration;

const std::string kCustomerLine =
    "\"C100\",\"Ann Lee\",\"1 Elm "
    "St\",\"Dayton\",\"OH\",\"45402\",\"555-0101\",\"555-0102\",\"XT\"\r\n";

// The customer code, three items, Enter on a price of 0, "Y", taxes "Y", 30 received, a key.
const std::string kSaleKeys =
    "c100\r"
    "1\rPrinter ribbon\r4.99\r"
    "3\rCable\r2.5\r"
    "2\rMouse pad\r6.25\r"
    "\r\r\r"
    "YY"
    "30\r"
    " ";

// An item line: quantity in three places, the description in 41, the line total in nine.
std::string itemLine(const std::string& quantity,
                     const std::string& description,
                     const std::string& amount) {
  return std::string(5 + 3 - quantity.size(), ' ') + quantity + std::string(6, ' ') + description +
         std::string(41 - description.size(), ' ') + " $" + std::string(9 - amount.size(), ' ') +
         amount;
}

// The invoice of that sale, line by line.
std::string expectedInvoice() {
  const std::string equals(78, '='), stars(78, '*');
  const std::string lines[] = {
      equals,
      std::string(29, ' ') + "Corner Computer Shop   INVOICE:  1001 ",
      std::string(21, ' ') + "12 Main Street, Springfield IL  62701     (217) 555-0100",
      "    03-15-1993",
      equals,
      std::string(9, ' ') + "Ann Lee" + std::string(20, ' ') + "555-0101",
      std::string(9, ' ') + "1 Elm St",
      std::string(9, ' ') + "Dayton, OH   45402",
      stars,
      "      Qty" + std::string(15, ' ') + "Description" + std::string(23, ' ') + "Cost",
      stars,
      itemLine("1", "Printer ribbon", "4.99"),
      itemLine("3", "Cable", "7.50"),
      itemLine("2", "Mouse pad", "12.50"),
      "",
      "",
      "",
      "",
      "",
      "",
      stars,
      " Total Sales:    $    24.99   Taxes:    $    1.81    Total:     $    26.80",
      equals,
      std::string(19, ' ') + "Thank you for shopping with us",
      "",
      "    SIGNATURE:________________________________",
      "",
      std::string(78, '-'),
      std::string(31, ' ') + "(tear here)",
  };
  std::string invoice;
  for (const std::string& line : lines)
    invoice += line + "\r\n";
  return invoice;
}

class SaleEndToEndTest : public ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    machine.printerReadyOverride = true;
    writeStandardConfiguration("0.0725", "Y");
    // The drawer: a drawer command that keeps each pulse it is given.
    writeFile("com1", "#!/bin/sh\ncat >> pulses\n");
    ASSERT_EQ(::chmod("com1", 0755), 0);
    ASSERT_TRUE(runStartup());
    writeFile("custfile.dat", kCustomerLine);
    loadCustomers();
  }
};

TEST_F(SaleEndToEndTest, WholeSale) {
  machine.type(kSaleKeys);
  runCashRegister();
  EXPECT_TRUE(machine.scriptEmpty());

  EXPECT_EQ(readFile("lpt1"), expectedInvoice());
  EXPECT_EQ(readFile("salefile.dat"), "\"C100\",\"03-15-1993\",24.99,1.811775,26.801775\r\n");
  EXPECT_EQ(readFile("invfile.dat"), "1001\r\n");
  EXPECT_EQ(readFile("pulses"), std::string("\x01\x00", 2));

  EXPECT_EQ(rowText(16, 20, 56), "Total Amount Owed:         $    26.80");
  EXPECT_EQ(rowText(17, 47, 56), "$    30.00");
  EXPECT_EQ(rowText(19, 20, 56), "Customer Change Amount:    $     3.20");
  EXPECT_EQ(rowText(20, 31, 45), "[Press Any Key]");
  EXPECT_EQ(rowText(23, 4, 77),
            " Total Sales:    $    24.99   Taxes:    $    1.81    Total:     $    26.80");
  EXPECT_EQ(rowText(6, 14, 20), "Ann Lee");
}

// A drawer port that cannot be written: the sale is on file and printed, a box
// names the port, the device and the cause, and the sale ends as usual.
TEST_F(SaleEndToEndTest, AnUnwritableDrawerPortShowsABoxAfterTheSaleIsRecorded) {
  std::filesystem::remove("com1");
  std::filesystem::create_directory("com1");
  std::string box, recorded;
  machine.type(kSaleKeys + " ");
  std::size_t boxKey = kSaleKeys.size();  // the key after the amount received
  std::function<void(std::size_t)> at = [&](std::size_t n) {
    machine.beforeNextKey = [&, n] {
      if (n > 1)
        return at(n - 1);
      for (int row = 11; row <= 14; ++row)
        box += rowText(row, 17, 62) + "|";
      recorded = readFile("salefile.dat");
    };
  };
  at(boxKey);
  runCashRegister();
  EXPECT_TRUE(machine.scriptEmpty());
  EXPECT_EQ(box,
            "The drawer on COM1 did not open:              |"
            "com1                                          |"
            "Is a directory                                |"
            "Press any key                                 |");
  EXPECT_EQ(recorded, "\"C100\",\"03-15-1993\",24.99,1.811775,26.801775\r\n");
  EXPECT_EQ(readFile("lpt1"), expectedInvoice());
  EXPECT_EQ(rowText(20, 31, 45), "[Press Any Key]");
}

TEST_F(SaleEndToEndTest, MenuKeySRunsTheRegisterThenNumLockGoesOff) {
  machine.type("s" + kSaleKeys + "\x1b");
  runMainMenu();
  EXPECT_TRUE(machine.scriptEmpty());
  EXPECT_FALSE(machine.numLock);
  EXPECT_EQ(readFile("salefile.dat"), "\"C100\",\"03-15-1993\",24.99,1.811775,26.801775\r\n");
  EXPECT_EQ(readFile("lpt1"), expectedInvoice());
}

// A till started just before midnight and left running: the sale after
// midnight is shown, printed and recorded with the day it is made, and so
// falls in the new month's and year's reports. The start date stays.
TEST_F(SaleEndToEndTest, ASaleAfterMidnightCarriesTheNewDay) {
  machine.clock = DateTime{2026, 12, 31, 23, 59, 52};
  ASSERT_TRUE(runStartup());
  loadCustomers();
  machine.clock = DateTime{2027, 1, 1, 0, 0, 13};
  machine.type(kSaleKeys);
  runCashRegister();
  EXPECT_TRUE(machine.scriptEmpty());
  EXPECT_EQ(startDate, "12-31-2026");
  EXPECT_EQ(rowText(4, 56, 72), " DATE: 01-01-2027");
  EXPECT_EQ(printedLines()[3], "    01-01-2027");
  EXPECT_EQ(readFile("salefile.dat"), "\"C100\",\"01-01-2027\",24.99,1.811775,26.801775\r\n");

  std::remove("lpt1");
  ReportParametersRecord january;
  january.month = 1;
  january.year = 27;
  salesTaxReport(january);
  EXPECT_EQ(printedLines()[9], "       01-01-2027         $24.99          $1.81 ");
}

// What one run of the program made: every screen presented before a key, and
// the shop's files.
struct RunOutcome {
  std::vector<ScreenCells> screens;
  std::string sales, invoiceNumber, printed;
};

// A sale of 2 x 12.50 and 1 x 0.50 with taxes, 40.00 received, then report C
// for March 1993 and report A on the screen, in a shop directory of its own,
// with the whole process in `locale`.
RunOutcome runShopIn(HeadlessPlatform& machine, const std::string& locale) {
  RunOutcome run;
  testing::ProcessLocale inForce(locale);
  EXPECT_TRUE(inForce.active()) << locale << " could not be made (package locales)";
  std::filesystem::path shop = std::filesystem::current_path() / locale;
  std::filesystem::create_directory(shop);
  std::filesystem::current_path(shop);
  resetProgram();
  machine = HeadlessPlatform{};
  machine.printerReadyOverride = true;
  writeStandardConfiguration("0.0725", "N");
  EXPECT_TRUE(runStartup());
  ShopTest::writeFile("custfile.dat", kCustomerLine);
  loadCustomers();
  machine.type("sc100\r2\rWidget\r12.50\r1\rGadget\r0.50\r\r\r\rYY40.00\r ");
  machine.type("rc3\r93\r");
  machine.type("ra0\rc100\rs\x1b");
  machine.type("\x1b");
  std::function<void()> snap = [&] {
    run.screens.push_back(machine.presented);
    machine.beforeNextKey = snap;
  };
  machine.beforeNextKey = snap;
  runMainMenu();
  machine.beforeNextKey = nullptr;
  EXPECT_TRUE(machine.scriptEmpty()) << locale;
  run.sales = ShopTest::readFile("salefile.dat");
  run.invoiceNumber = ShopTest::readFile("invfile.dat");
  run.printed = ShopTest::readFile("lpt1");
  std::filesystem::current_path(shop.parent_path());
  return run;
}

// The same keys give the same screens, files and printouts byte for byte in a
// locale of decimal commas as in C.UTF-8; prices keep their cents.
TEST_F(SaleEndToEndTest, TheSameKeysGiveTheSameShopInEveryLocale) {
  RunOutcome plain = runShopIn(machine, "C.UTF-8");
  EXPECT_EQ(plain.sales, "\"C100\",\"03-15-1993\",25.5,1.84875,27.34875\r\n");
  EXPECT_NE(plain.printed.find("Widget" + std::string(36, ' ') + "$    25.00\r\n"),
            std::string::npos);
  EXPECT_NE(plain.printed.find("       03-15-1993         $25.50          $1.85 \r\n"),
            std::string::npos);
  EXPECT_GT(plain.screens.size(), 40u);
  for (const char* locale : {"de_DE.UTF-8", "fr_FR.UTF-8"}) {
    RunOutcome run = runShopIn(machine, locale);
    EXPECT_EQ(run.sales, plain.sales) << locale;
    EXPECT_EQ(run.invoiceNumber, plain.invoiceNumber) << locale;
    EXPECT_EQ(run.printed, plain.printed) << locale;
    ASSERT_EQ(run.screens.size(), plain.screens.size()) << locale;
    for (std::size_t k = 0; k < run.screens.size(); ++k)
      EXPECT_EQ(run.screens[k], plain.screens[k]) << locale << ", before key " << k + 1;
  }
}

// The shop's data kept on another disk: the three data files are links into
// another directory. The sale and a customer save change the targets, and
// the links stay links.
TEST_F(SaleEndToEndTest, DataFilesKeptAsLinksStayLinks) {
  namespace fs = std::filesystem;
  fs::path other = fs::path(shopDirectory) / "data-disk";
  fs::create_directory(other);
  for (const char* name : {"custfile.dat", "invfile.dat", "salefile.dat"}) {
    fs::rename(name, other / name);
    fs::create_symlink(other / name, name);
  }
  machine.type(kSaleKeys);
  runCashRegister();
  CustomerTable[1].name = "Ann Lee-Park";
  saveCustomers();
  for (const char* name : {"custfile.dat", "invfile.dat", "salefile.dat"})
    EXPECT_TRUE(fs::is_symlink(name)) << name;
  EXPECT_EQ(readFile((other / "invfile.dat").string()), "1001\r\n");
  EXPECT_EQ(readFile((other / "salefile.dat").string()),
            "\"C100\",\"03-15-1993\",24.99,1.811775,26.801775\r\n");
  EXPECT_NE(readFile((other / "custfile.dat").string()).find("Ann Lee-Park"), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(other), fs::directory_iterator()), 3);
}

}  // namespace
}  // namespace kv
