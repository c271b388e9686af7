// The title screen, the main menu and leaving the program.
#include <gtest/gtest.h>

#include "app/main_menu.h"
#include "app/program.h"
#include "app/startup.h"
#include "screen/clock.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::ShopTest;

class MainMenuTest : public ShopTest {
 protected:
  // The configuration must be written before startup runs. A failing ASSERT here makes googletest
  // skip the test body, so no test runs against a program that did not start.
  void SetUp() override {
    ShopTest::SetUp();
    testing::writeStandardConfiguration();
    ASSERT_TRUE(runStartup());
  }
  // Runs the menu until the script ends, ignoring the end.
  void runMenuUntilScriptEnds() {
    // Asking for a key when the script is empty throws ScriptExhausted. Catching it leaves the
    // screen as the menu last painted it, so a test can examine the cells without scripting a way
    // out.
    try {
      runMainMenu();
    } catch (const ScriptExhausted&) {
    }
  }
};

TEST_F(MainMenuTest, TitleScreen) {
  machine.type("x");
  showTitleScreen();
  EXPECT_EQ(rowText(7, 24, 56), std::string(kVendorBanner));
  EXPECT_EQ(rowText(10, 33, 49), "Kassavander v3.1t");
  EXPECT_EQ(rowText(11, 27, 54), std::string(28, '\xCD'));
  EXPECT_EQ(rowText(12, 28, 53), "The Complete Point Of Sale");
  EXPECT_EQ(rowText(13, 28, 50), "   Management And Sales");
  EXPECT_EQ(rowText(14, 28, 48), "     Invoicing System");
  EXPECT_EQ(rowText(22, 32, 50), " [ Press Any Key ] ");
  EXPECT_EQ(attributeAt(22, 32), 0x70);  // black on white, on the desk
  EXPECT_TRUE(machine.scriptEmpty());
}

TEST_F(MainMenuTest, MenuCells) {
  // An afternoon hour tests the twelve-hour form: 13 appears below as 01 with "pm". The expected
  // seconds are 09, one more than the 08 set here.
  machine.clock = DateTime{1993, 3, 15, 13, 5, 8};
  runMenuUntilScriptEnds();
  EXPECT_EQ(rowText(4, 15, 44), "  Kassavander Main System Menu");
  const char* items[] = {"[S]ales Register",          "[A]dd Customer Data",
                         "[C]ustomer Editing",        "[M]onthly Calendar",
                         "[D]esktop Calculator",      "[L]ist Customers / Codes",
                         "[R]eport Generator",        "c[U]stomer Mailing Labels",
                         "[P]rompt Line / Dos Shell", "[B]ackup Data"};
  for (int i = 0; i < 10; ++i) {
    std::string item = items[i];
    EXPECT_EQ(rowText(6 + i, 20, 19 + static_cast<int>(item.size())), item);
    EXPECT_EQ(attributeAt(6 + i, 20), 0x70);
  }
  EXPECT_EQ(rowText(16, 37, 44), " [H]elp ");
  struct Hot {
    int row, column;
    char key;
  };
  for (Hot h : {Hot{6, 21, 'S'}, Hot{13, 22, 'U'}, Hot{15, 21, 'B'}, Hot{16, 39, 'H'}}) {
    EXPECT_EQ(screenCharAt(h.row, h.column), h.key);
    EXPECT_EQ(attributeAt(h.row, h.column), 0x7E);  // yellow on white
  }
  EXPECT_EQ(rowText(20, 10, 31), " [Esc] or [E] to Exit ");
  EXPECT_EQ(rowText(21, 11, 33), std::string(23, ' '));
  EXPECT_EQ(attributeAt(21, 11), 0x01);
  EXPECT_EQ(rowText(20, 32, 33), "\xDF\xDF");
  // Foreground and background are both 3 in 0x33, so these cells on either side of the time show
  // as plain colour whatever character they hold.
  EXPECT_EQ(attributeAt(2, 64), 0x33);
  EXPECT_EQ(attributeAt(2, 76), 0x33);
  EXPECT_EQ(attributeAt(3, 65), 0x00);
  EXPECT_EQ(screenCharAt(2, 77), 0xDC);
  EXPECT_EQ(attributeAt(2, 77), 0x10);
  EXPECT_EQ(rowText(2, 65, 75), "01:05:09 pm");
  EXPECT_EQ(attributeAt(2, 65), makeAttribute(14, 3));
  EXPECT_EQ(rowText(20, 40, 72), std::string(kVendorBanner));
  EXPECT_EQ(rowText(24), std::string(80, ' '));
}

TEST_F(MainMenuTest, AKeyThatNamesNoChoiceRepaintsTheMenu) {
  machine.type("7");
  machine.pressExtended(72);
  runMenuUntilScriptEnds();
  EXPECT_EQ(rowText(6, 20, 35), "[S]ales Register");
  EXPECT_EQ(screenCharAt(6, 21), 'S');
}

TEST_F(MainMenuTest, TheClockRunsWhileTheMenuWaits) {
  // Eighteen ticks are about one second of the PC timer, and the display stands one second ahead
  // as in MenuCells, so 11:59:58 becomes 12:00:00 with a carry through seconds, minutes and hour.
  machine.clock = DateTime{1993, 3, 15, 11, 59, 58};
  machine.passTicks(18);
  runMenuUntilScriptEnds();
  EXPECT_EQ(rowText(2, 65, 75), "12:00:00 pm");
}

TEST_F(MainMenuTest, TheClockRunsOverTheScreenAKeyOpened) {
  machine.clock = DateTime{1993, 3, 15, 9, 59, 58};
  machine.type("a");  // the customer entry form, waiting at its code
  machine.passTicks(18);
  runMenuUntilScriptEnds();
  EXPECT_EQ(rowText(4, 5, 53), "                        ] CUSTOMER ENTRY SCREEN [");
  EXPECT_EQ(rowText(2, 65, 75), "10:00:00 am");
  EXPECT_EQ(attributeAt(2, 65), makeAttribute(14, 3));
}

TEST_F(MainMenuTest, LeavingWithEscOrLowerCaseE) {
  // Both ways out run in one test, so the second pass also shows that the menu can be entered
  // again after leaveProgram.
  for (const char* key : {"\x1b", "e"}) {
    moveCursor(25, 1);
    setColor(7, 0);
    putText("row 25", false);
    machine.type(key);
    runMainMenu();
    leaveProgram();
    EXPECT_FALSE(clockRunning());
    // Leaving blanks rows 1 to 24 only; row 25, written before the menu ran, must keep its text.
    for (int row = 1; row <= 24; ++row) {
      EXPECT_EQ(rowText(row), std::string(80, ' '));
      EXPECT_EQ(attributeAt(row, 40), 0x70);
    }
    EXPECT_EQ(rowText(25, 1, 6), "row 25");
  }
}

TEST_F(MainMenuTest, TheWholeProgramStartsAndLeaves) {
  // SetUp has already run startup, so the program is reset before runProgram. The "x" answers the
  // title screen and Esc leaves the menu.
  resetProgram();
  machine.type("x\x1b");
  runProgram();
  EXPECT_FALSE(clockRunning());
  EXPECT_EQ(rowText(1), std::string(80, ' '));
}

}  // namespace
}  // namespace kv
