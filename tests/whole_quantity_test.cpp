// The register's quantity takes whole numbers only: a fraction is typed
// again, never rounded into the charge; other integer fields still round.
#include <gtest/gtest.h>

#include <string>

#include "app/startup.h"
#include "screen/console.h"
#include "records/customer_file.h"
#include "platform/headless_platform.h"
#include "register/cash_register.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::ShopTest;
using testing::writeStandardConfiguration;

class WholeQuantityTest : public ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    machine.printerReadyOverride = true;
    writeStandardConfiguration("0.0725", "N");
    ASSERT_TRUE(runStartup());
    writeFile("custfile.dat", testing::fileLine({"C100", "Ann Lee", "1 Elm St", "Dayton", "OH",
                                                 "45402", "555-0101", "", ""}));
    loadCustomers();
  }
};

TEST_F(WholeQuantityTest, AFractionIsTypedAgainAndOnlyTheWholeNumberIsCharged) {
  struct Case {
    std::string typed;     // the first quantity typed
    bool refused;          // "Redo from start" and the quantity typed again as 3
    std::string recorded;  // the sales record's amounts for a price of 2
  };
  const Case cases[] = {
      {"1.5", true, "6,0,6"},  {"2.5", true, "6,0,6"}, {"-0.5", true, "6,0,6"},
      {"0.1D1", false, "2,0,2"},  // 1, written with a fraction
      {"2.0", false, "4,0,4"},  {"2", false, "4,0,4"},  {"1E1", false, "20,0,20"},
  };
  for (const Case& c : cases) {
    writeFile("salefile.dat", "");
    std::string retyped = c.refused ? "3\r" : "";
    machine.type("c100\r" + c.typed + "\r" + retyped + "Pen\r2\r" + "\r\r\r" + "Yn" + "50\r ");
    runCashRegister();
    EXPECT_TRUE(machine.scriptEmpty()) << c.typed;
    EXPECT_EQ(rowText(14, 1, 15) == "Redo from start", c.refused) << c.typed;
    EXPECT_NE(rowText(13, 1, 8), "Overflow") << c.typed;
    EXPECT_EQ(readFile("salefile.dat"), "\"C100\",\"03-15-1993\"," + c.recorded + "\r\n")
        << c.typed;
  }
}

TEST_F(WholeQuantityTest, AWholeNumberOutOfRangeStillOverflows) {
  machine.type("c100\r40000\r5\rPen\r2\r");
  EXPECT_THROW(runCashRegister(), ScriptExhausted);  // waiting at the second quantity
  EXPECT_EQ(rowText(13, 1, 8), "Overflow");
  EXPECT_EQ(rowText(15, 1, 15), "Redo from start");
  EXPECT_EQ(rowText(12, 55, 64), "$    10.00");
}

TEST_F(WholeQuantityTest, OtherIntegerFieldsStillRound) {
  machine.type("1.5\r");
  EXPECT_EQ(readFieldInteger(), 2);
}

}  // namespace
}  // namespace kv
