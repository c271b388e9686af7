// The register's customer list: the listing in the viewer at the code prompt.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>

#include "app/startup.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "records/customer_file.h"
#include "register/cash_register.h"
#include "register/customer_list.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::ShopTest;
using testing::writeStandardConfiguration;

using testing::fileLine;

class CustomerListTest : public ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    machine.printerReadyOverride = true;
    machine.idlePollLimit = 50;
    writeStandardConfiguration();
    ASSERT_TRUE(runStartup());  // the first start makes the data files
    writeFile("custfile.dat",
              fileLine({"K7", "Kim Ray", "7 Elm St", "Dayton", "OH", "45402", "555-0107", "", ""}));
    loadCustomers();  // as the next start would: the table and its listing
    writeCustomerListing();
  }
  // Runs the register on these keys; false when it was still waiting for a key.
  bool registerWith(const std::string& keys) {
    machine.type(keys);
    try {
      runCashRegister();
      return true;
    } catch (const ScriptExhausted&) {
      return false;
    }
  }
  // Whether the whole screen is the register screen buffer's copy of the empty form.
  static bool showsEmptyForm() {
    for (int row = 1; row <= 25; ++row)
      for (int column = 1; column <= 80; ++column)
        if (cellAt(row, column) != registerScreenBuffer[(row - 1) * 80 + column - 1])
          return false;
    return true;
  }
};

TEST_F(CustomerListTest, EmptyCodeShowsTheListingInTheViewer) {
  EXPECT_FALSE(registerWith("\r"));      // the viewer waits for a key
  EXPECT_EQ(screenCharAt(3, 17), 0xC9);  // the frame: rows 3-21, columns 17-58
  EXPECT_EQ(screenCharAt(3, 58), 0xBB);
  EXPECT_EQ(screenCharAt(21, 17), 0xC8);
  EXPECT_EQ(screenCharAt(21, 58), 0xBC);
  EXPECT_EQ(attributeAt(3, 17), makeAttribute(14, 1));
  EXPECT_EQ(rowText(4, 18, 57), std::string(40, '-'));
  EXPECT_EQ(rowText(8, 18, 27), "  K7  Kim ");
  for (int row : {1, 22})
    EXPECT_EQ(rowText(row), std::string(80, '\xB0')) << row;
  EXPECT_EQ(screenCharAt(23, 1), 0xB0);
  EXPECT_EQ(attributeAt(1, 1), makeAttribute(1, 3));
  EXPECT_EQ(rowText(24), std::string(80, ' '));
}

TEST_F(CustomerListTest, EscBringsBackTheEmptyFormAndTheCodeIsAskedAgain) {
  EXPECT_FALSE(registerWith("\r\x1b"));
  EXPECT_TRUE(machine.scriptEmpty());
  EXPECT_TRUE(showsEmptyForm());
  EXPECT_EQ(cursorRow(), 4);
  EXPECT_EQ(cursorColumn(), 13);

  EXPECT_FALSE(registerWith("k7\r"));  // the code prompt takes the code: Kim is shown
  EXPECT_EQ(rowText(6, 14, 20), "Kim Ray");
  // Sold under the code in upper case.
  EXPECT_TRUE(registerWith("k7\r1\rPen\r2\r\r\r\rYn5\r "));
  EXPECT_EQ(readFile("salefile.dat"), "\"K7\",\"03-15-1993\",2,0,2\r\n");
}

TEST_F(CustomerListTest, ListingAsWrittenAtStartUp) {
  CustomerTable[2] = Customer{"Z9", "Zed New", "", "", "", "", "", "", ""};
  customerCount = 2;  // added during the run: not in the listing until the next start
  EXPECT_FALSE(registerWith("\r"));
  EXPECT_EQ(rowText(8, 18, 27), "  K7  Kim ");
  EXPECT_EQ(rowText(9, 18, 57), std::string(40, ' '));
}

TEST_F(CustomerListTest, MissingListingStillRestoresTheForm) {
  std::remove("listfile.dat");
  registerScreenBuffer.fill(0x1741);  // 'A' in white on blue
  showCustomerList();                 // the viewer returns at once, asking for no key
  EXPECT_TRUE(machine.scriptEmpty());
  EXPECT_EQ(rowText(3, 17, 58), std::string(42, 'A'));
  EXPECT_EQ(rowText(25), std::string(80, 'A'));
  EXPECT_EQ(attributeAt(12, 40), 0x17);
}

}  // namespace
}  // namespace kv
