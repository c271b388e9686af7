// The screen is shown to the platform only when a cell or the cursor changed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "printing/printer_output.h"
#include "widgets/text_viewer.h"
#include "screen/console.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::ShopTest;

class PresentingTest : public ShopTest {};

TEST_F(PresentingTest, AKeyWaitShowsTheScreenOnlyWhenSomethingChanged) {
  serviceWait();
  long shown = machine.presentCount;
  serviceWait();
  EXPECT_EQ(machine.presentCount, shown);
  moveCursor(5, 5);
  serviceWait();
  EXPECT_EQ(machine.presentCount, shown + 1);
  EXPECT_EQ(machine.presentedCursor.row, 5);
  hideCursor();
  serviceWait();
  EXPECT_EQ(machine.presentCount, shown + 2);
  EXPECT_FALSE(machine.presentedCursor.visible);
  setCellAt(3, 3, 0x1F41);
  serviceWait();
  EXPECT_EQ(machine.presentCount, shown + 3);
  EXPECT_EQ(machine.presented[2 * 80 + 2], 0x1F41);
}

// The viewer indexes one line before every key poll; with nothing typed
// and nothing changing, it does not show the screen once per line.
TEST_F(PresentingTest, TheViewerIndexesWithoutShowingTheUnchangedScreen) {
  std::string text;
  for (int i = 1; i <= 3000; ++i)
    text += "Line " + std::to_string(i) + "\r\n";
  writeFile("long.txt", text);
  moveCursor(3, 3);
  EXPECT_THROW(viewTextFile("long.txt", 74, 19, 0x1E), ScriptExhausted);
  EXPECT_LT(machine.presentCount, 10);
  EXPECT_EQ(rowText(4, 4, 9), "Line 1");
}

// Two faults in one job show the printer error box twice: the screen put back
// between them is shown, so the second, identical box differs from what the
// platform shows and is shown too.
TEST_F(PresentingTest, ASecondPrinterBoxInOneJobIsShown) {
  machine.printerFaultsAt = {500, 900};
  std::vector<std::string> shownAtKeys;
  std::function<void()> capture = [&] {
    shownAtKeys.push_back(presentedRowText(10, 14, 38));
    machine.beforeNextKey = capture;
  };
  machine.beforeNextKey = capture;
  machine.type("  ");  // a key at each box retries
  printer().beginJob(1);
  for (int line = 0; line < 40; ++line)
    printer().putText(std::string(40, 'x'));
  EXPECT_TRUE(printer().endJob());
  EXPECT_EQ(machine.printerFaults, 2);
  ASSERT_EQ(shownAtKeys.size(), 2u);
  EXPECT_EQ(shownAtKeys[0], "Printer Is Not Responding");
  EXPECT_EQ(shownAtKeys[1], "Printer Is Not Responding");
  EXPECT_EQ(presentedRowText(10, 14, 38), std::string(25, ' '));
  EXPECT_EQ(readFile("lpt1").size(), 40u * 42u);
}

}  // namespace
}  // namespace kv
