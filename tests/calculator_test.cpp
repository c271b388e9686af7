// The desktop calculator: the window, each step's rows, overflow and
// division by zero, scrolling, the tape, another calculation and closing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/main_menu.h"
#include "app/program.h"
#include "app/startup.h"
#include "calculator/calculator.h"
#include "screen/console.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::ShopTest;

constexpr int kWindowAttribute = 0x4F;  // bright white on red
constexpr int kF7 = 65;
// The frame rows are 22 cells, columns 52 to 73. Here that is 5 for the left end, 12 for the title
// with its blanks and 5 for the right end.
const std::string kTitleRow = "\xC9\xCD\xCD\xCD\xB5 Calculator \xC6\xCD\xCD\xCD\xBB";
const std::string kEndPromptRow = "\xC8\xB5(A)nother / (Q)uit\xC6\xBC";
const std::string kEmptyInside(20, ' ');

// A number right-aligned in `width` positions.
std::string aligned(const std::string& number, std::size_t width) {
  // The number must not be longer than the width: the subtraction is unsigned and would wrap round
  // to a huge count. A width of 13 puts 9 blanks before 5.00.
  return std::string(width - number.size(), ' ') + number;
}
// The inside of a window row holding an entry: operator at column 55, number ending at 69.
std::string entryRow(char op, const std::string& number) {
  // The parts add up to the 20 inner cells: 2 blanks, the operator, 1 blank, 13 for the number and
  // 3 blanks.
  return std::string("  ") + op + " " + aligned(number, 13) + "   ";
}
// The inside of a window row holding a result: sign at column 55, number ending at 69.
std::string resultRow(char sign, const std::string& number) {
  // A result has 14 positions, one more than an entry, because no blank follows its sign: 2 + 1 +
  // 14 + 3 = 20.
  return std::string("  ") + sign + aligned(number, 14) + "   ";
}
// Tape lines: an entry ending at printer column 24, a result ending there followed by " *".
std::string tapeEntry(char op, const std::string& number) {
  // Both leads are 11 characters long, 8 + 1 + 2 with an operator, so the number ends at column 11
  // + 13 = 24 either way.
  std::string lead = op == ' ' ? std::string(11, ' ') : std::string(8, ' ') + op + "  ";
  return lead + aligned(number, 13) + "\r\n";
}
std::string tapeResult(const std::string& sign, const std::string& number) {
  // The sign must be two characters, blanks or an equals sign and a blank, for the number to end
  // at 8 + 2 + 14 = 24.
  return std::string(8, ' ') + sign + aligned(number, 14) + " *\r\n";
}

// A distinct cell word for every cell, to see what the calculator leaves behind.
std::uint16_t patternWord(int row, int column) {
  // The letter goes in the low byte and the attribute in the high byte. Cell (1, 60) gives 140 %
  // 26 = 10, the letter K, with attribute 61. Neighbouring cells differ in both, so a row or
  // column moved by one shows up.
  int character = 'A' + (row * 80 + column) % 26;
  return static_cast<std::uint16_t>(character | (((row + column) % 128) << 8));
}

class CalculatorTest : public ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    startAfresh();
  }
  // A fresh program and platform, no tape yet, a patterned screen and the cursor at (12, 30).
  void startAfresh() {
    // A new platform drops the keys, ticks and sounds left from an earlier case. The poll limit
    // belongs to the platform, so it must be set after this assignment.
    machine = HeadlessPlatform();
    machine.idlePollLimit = 50;
    resetProgram();
    // The tape of an earlier case would otherwise be read as part of this one.
    std::filesystem::remove("lpt1");
    for (int row = 1; row <= 25; ++row)
      for (int column = 1; column <= 80; ++column)
        setCellAt(row, column, patternWord(row, column));
    moveCursor(12, 30);
  }
  // Runs the menu's calculator until the key script runs out.
  void runUntilScriptEnds() {
    // runCalculator returns only when the calculator closes. Running out of keys throws instead
    // and leaves the window on the screen for the test to look at, so a normal return counts as a
    // failure.
    try {
      runCalculator();
      ADD_FAILURE() << "the calculator closed";
    } catch (const ScriptExhausted&) {
    }
  }
  // F7 with one tick before the next key, so that the wait reads no key.
  void pressF7() {
    machine.pressExtended(kF7);
    machine.passTicks(1);
  }
  // The 20 cells inside the window on a row.
  static std::string inside(int row) { return rowText(row, 53, 72); }
};

TEST_F(CalculatorTest, TwelvePlusFiveOnTheMenuWindow) {
  machine.type("12+5\r");
  runUntilScriptEnds();
  EXPECT_EQ(rowText(2, 52, 73), kTitleRow);
  EXPECT_EQ(rowText(3, 52, 73), "\xBA" + kEmptyInside + "\xBA");
  // The first entry has no operator and shows at once as a result with a blank sign. Each further
  // entry takes two rows, its own and that of the new result.
  EXPECT_EQ(inside(4), resultRow(' ', "12.00"));
  EXPECT_EQ(inside(5), entryRow('+', "5.00"));
  EXPECT_EQ(inside(6), resultRow('=', "17.00"));
  for (int row = 7; row <= 18; ++row)
    EXPECT_EQ(rowText(row, 52, 73), "\xBA" + kEmptyInside + "\xBA");
  EXPECT_EQ(rowText(19, 52, 73), kEndPromptRow);
  for (int row = 2; row <= 19; ++row) {
    for (int column = 52; column <= 73; ++column)
      ASSERT_EQ(attributeAt(row, column), kWindowAttribute) << row << "," << column;
    // The columns just outside the window must still hold the pattern, which shows that nothing is
    // drawn past the frame.
    EXPECT_EQ(cellAt(row, 51), patternWord(row, 51));
    EXPECT_EQ(cellAt(row, 74), patternWord(row, 74));
  }
  EXPECT_EQ(cellAt(1, 60), patternWord(1, 60));
  EXPECT_EQ(cellAt(20, 60), patternWord(20, 60));
  EXPECT_FALSE(cursorVisible());
  EXPECT_TRUE(machine.numLock);
}

TEST_F(CalculatorTest, TapeOfTwelvePlusFive) {
  machine.printerReadyOverride = true;
  // The tape is switched on before the first number, so 12.00 is printed twice, as an entry and as
  // the first running result.
  pressF7();
  machine.type("12+5\r");
  runUntilScriptEnds();
  EXPECT_EQ(readFile("lpt1"), tapeEntry(' ', "12.00") + tapeResult("  ", "12.00") +
                                  tapeEntry('+', "5.00") + tapeResult("= ", "17.00"));
}

TEST_F(CalculatorTest, F7WaitsForThePrinterOrAKey) {
  struct Case {
    const char* name;
    bool printerReady;
    std::string border;
    bool printed;
  };
  const Case cases[] = {
      {"ready", true, "\xCD\xCD\xCD\xCD\xCD\xB5 Print \xC6\xCD\xCD\xCD\xCD\xCD", true},
      {"not ready, a key", false, "\xB5 Turn printer on \xC6", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startAfresh();
    machine.printerReadyOverride = c.printerReady;
    machine.type("5");  // typed, then dropped by F7
    machine.pressExtended(kF7);
    machine.passTicks(3);
    // A printer that is ready ends the wait by itself. One that is not needs a key, and that x is
    // used up there and does not reach the entry.
    if (!c.printerReady)
      machine.type("x");
    machine.type("12+");
    runUntilScriptEnds();
    EXPECT_EQ(rowText(19, 54, 72), c.border);
    // Had the dropped 5 stayed in the entry, this would read 512.00.
    EXPECT_EQ(inside(4), resultRow(' ', "12.00"));
    EXPECT_EQ(readFile("lpt1").empty(), !c.printed);
  }
}

TEST_F(CalculatorTest, SecondF7SwitchesTheTapeOff) {
  machine.printerReadyOverride = true;
  pressF7();
  machine.type("12+");
  // F7 comes when the plus sign is already on the tape but its number is not. The 5 and the 17.00
  // show in the window only.
  machine.pressExtended(kF7);
  machine.type("5\r");
  runUntilScriptEnds();
  // The tape's job ends there: the operator already printed goes out with it.
  EXPECT_EQ(readFile("lpt1"),
            tapeEntry(' ', "12.00") + tapeResult("  ", "12.00") + std::string(8, ' ') + "+");
  EXPECT_EQ(inside(6), resultRow('=', "17.00"));
}

TEST_F(CalculatorTest, ATapePrinterThatFailsGivesUpTheTapeAndTheCalculatorGoesOn) {
  machine.printerReadyOverride = true;
  // One tape line is 24 characters and its line end 2, so the fault comes at byte 26, when the
  // first line is complete.
  machine.printerFaultsAt = {26};  // after the first tape line
  pressF7();
  // The literal is split because a hexadecimal escape takes in every hex digit that follows, so
  // the 5 would otherwise become part of the Esc code.
  machine.type(
      "12+\x1b"
      "5\r");  // Esc at the printer error box
  runUntilScriptEnds();
  EXPECT_EQ(readFile("lpt1"), tapeEntry(' ', "12.00"));
  ASSERT_EQ(machine.printJobs.size(), 1u);
  EXPECT_TRUE(machine.printJobs[0].abandoned);
  EXPECT_EQ(inside(6), resultRow('=', "17.00"));
  EXPECT_NE(rowText(10, 14, 38), "Printer Is Not Responding");  // the screen put back
}

TEST_F(CalculatorTest, EqualsAsTheFirstOperatorEndsAtTheNextEntry) {
  // An equals sign as the first operator does not finish the sum: 7 is still asked for and shown,
  // but the result stays 12.00. The plus only ends that entry.
  machine.type("12=7+");
  runUntilScriptEnds();
  EXPECT_EQ(inside(4), resultRow(' ', "12.00"));
  EXPECT_EQ(inside(5), entryRow('=', "7.00"));
  EXPECT_EQ(inside(6), resultRow('=', "12.00"));
  EXPECT_EQ(rowText(19, 52, 73), kEndPromptRow);
}

TEST_F(CalculatorTest, DivisionByZeroShowsInfinityAndGoesOnFromZero) {
  machine.printerReadyOverride = true;
  pressF7();
  // After the division the sum starts again from 0, so adding 3 gives 3.00.
  machine.type("8/0+3\r");
  runUntilScriptEnds();
  // The infinity sign stands in the last of the 14 result positions, where a number would end. On
  // the tape its line has no star.
  const std::string infinity = std::string(13, ' ') + "\xEC";
  EXPECT_EQ(inside(6), std::string("  =") + infinity + "   ");
  EXPECT_EQ(inside(7), entryRow('+', "3.00"));
  EXPECT_EQ(inside(8), resultRow('=', "3.00"));
  EXPECT_EQ(readFile("lpt1"), tapeEntry(' ', "8.00") + tapeResult("  ", "8.00") +
                                  tapeEntry('/', "0.00") + std::string(8, ' ') + "= " + infinity +
                                  "\r\n" + tapeEntry('+', "3.00") + tapeResult("= ", "3.00"));
}

TEST_F(CalculatorTest, LargestResultIsShownAsANumber) {
  // 5000000000 * 19 is 95000000000, and adding 4899998208 gives 99899998208. With its decimals
  // that is 14 characters, the full width of a result.
  machine.type("5000000000*19+4899998208\r");
  runUntilScriptEnds();
  EXPECT_EQ(inside(8), resultRow('=', "99899998208.00"));
  EXPECT_TRUE(machine.tonesPlayed.empty());
}

TEST_F(CalculatorTest, LargerResultShowsOverflowAndKeepsTheAccumulator) {
  machine.printerReadyOverride = true;
  pressF7();
  // One hundredth more than the largest result overflows in the window. Taking 1.01 away then
  // gives 99899998207.00, which is possible only if the exact sum was kept behind the percent
  // signs.
  machine.type("5000000000*19+4899998208.01-1.01\r");
  runUntilScriptEnds();
  EXPECT_EQ(inside(8), std::string("  =%%%%%%%%%%%%%%   "));
  EXPECT_EQ(machine.tonesPlayed.size(), 4u);
  EXPECT_EQ(inside(10), resultRow('=', "99899998207.00"));
  // The tape prints the very number that the window could not show.
  std::string tape = readFile("lpt1");
  EXPECT_NE(tape.find(tapeResult("= ", "99899998208.01")), std::string::npos) << tape;
}

TEST_F(CalculatorTest, NegativeResultTooWideForTheWindowShowsOverflow) {
  // The sum is -10000000000 * 10000000000, or -1e20, far wider than 14 positions. Being below the
  // upper limit must not let it through.
  machine.type("0-10000000000*10000000000\r");
  runUntilScriptEnds();
  EXPECT_EQ(inside(8), std::string("  =%%%%%%%%%%%%%%   "));
  EXPECT_EQ(machine.tonesPlayed.size(), 4u);
  EXPECT_EQ(cellAt(9, 1), patternWord(9, 1));
}

TEST_F(CalculatorTest, ResultBeyondTheNumberRangeStaysOverflowOnScreenAndTape) {
  machine.printerReadyOverride = true;
  pressF7();
  machine.type("10000000000");
  // The product passes the largest double at the 30th multiplication, where it would be 1e310. The
  // last step gives a value that is neither above nor below any limit, so a plain size comparison
  // would miss it.
  for (int k = 0; k < 31; ++k)
    machine.type("*10000000000");  // the product becomes infinite
  machine.type("*0\r");            // infinity times 0 is not a number
  runUntilScriptEnds();
  EXPECT_EQ(inside(18), std::string("  =%%%%%%%%%%%%%%   "));
  std::string tape = readFile("lpt1");
  std::string lastLine = std::string(8, ' ') + "= %%%%%%%%%%%%%% *\r\n";
  ASSERT_GE(tape.size(), lastLine.size());
  EXPECT_EQ(tape.substr(tape.size() - lastLine.size()), lastLine);
}

TEST_F(CalculatorTest, NinthEntryScrollsTheWindowByTwoRows) {
  // The first entry fills row 4 and each of the next seven takes two rows, so the eighth ends on
  // row 18, the last inside the frame. The ninth needs two more, and the result 2.00 moves from
  // row 6 to row 4.
  machine.type("1+1+1+1+1+1+1+1+5\r");
  runUntilScriptEnds();
  EXPECT_EQ(inside(3), kEmptyInside);
  EXPECT_EQ(inside(4), resultRow('=', "2.00"));
  EXPECT_EQ(inside(14), resultRow('=', "7.00"));
  EXPECT_EQ(inside(15), entryRow('+', "1.00"));
  EXPECT_EQ(inside(16), resultRow('=', "8.00"));
  EXPECT_EQ(inside(17), entryRow('+', "5.00"));
  EXPECT_EQ(inside(18), resultRow('=', "13.00"));
  EXPECT_EQ(rowText(18, 52, 52), "\xBA");
  EXPECT_EQ(rowText(18, 73, 73), "\xBA");
  EXPECT_EQ(rowText(19, 52, 73), kEndPromptRow);
}

TEST_F(CalculatorTest, AnotherClearsTheWindowAndKeepsTheTape) {
  machine.printerReadyOverride = true;
  pressF7();
  machine.type("12+5\r");
  // The tick keeps the next key from being typed ahead of the end prompt. A key typed ahead there
  // closes the calculator, as the x in the closing test does.
  machine.passTicks(1);
  machine.type("a3+4");
  runUntilScriptEnds();
  EXPECT_EQ(rowText(19, 53, 72), "\xCD\xB5 F7 for Printer \xC6\xCD");
  EXPECT_EQ(inside(4), resultRow(' ', "3.00"));
  EXPECT_EQ(rowText(5, 53, 55), "  +");
  for (int row = 6; row <= 18; ++row)
    EXPECT_EQ(inside(row), kEmptyInside) << row;
  // The plus after 3 is missing here because its line is not finished. It would go out when the
  // job ends, as it does when F7 switches the tape off.
  EXPECT_EQ(readFile("lpt1"), tapeEntry(' ', "12.00") + tapeResult("  ", "12.00") +
                                  tapeEntry('+', "5.00") + tapeResult("= ", "17.00") +
                                  tapeEntry(' ', "3.00") + tapeResult("  ", "3.00"));
}

TEST_F(CalculatorTest, ClosingRestoresTheScreenAndTheCursor) {
  struct Case {
    const char* name;
    const char* beforeTick;
    const char* afterTick;  // keys after a tick, at the end prompt
  };
  const Case cases[] = {
      {"Esc at an entry", "12+5\x1b", ""},         {"Q at the end prompt", "12+5\r", "q"},
      {"Esc at the end prompt", "12+5\r", "\x1b"}, {"other keys ignored", "12+5\r", "z\x01Q"},
      {"a key typed ahead", "12+5\rx", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startAfresh();
    ScreenCells before = screenMemory();
    machine.type(c.beforeTick);
    // Cases with nothing to type at the end prompt get no tick, so their keys are all waiting from
    // the start.
    if (*c.afterTick != 0) {
      machine.passTicks(1);
      machine.type(c.afterTick);
    }
    runCalculator();
    EXPECT_TRUE(screenMemory() == before);
    EXPECT_EQ(cursorRow(), 12);
    EXPECT_EQ(cursorColumn(), 30);
    EXPECT_FALSE(machine.numLock);
    // Every key must have been used: of z, \x01 and Q the first two are passed over and the third
    // closes, not an earlier one.
    EXPECT_TRUE(machine.scriptEmpty());
  }
}

TEST_F(CalculatorTest, MenuKeyDOpensTheCalculator) {
  testing::writeStandardConfiguration();
  ASSERT_TRUE(runStartup());
  // The d opens the calculator and 12 is left unfinished, so the digits stand at the left of the
  // entry, at columns 57 and 58, not yet aligned to column 69.
  machine.type("d12");
  try {
    runMainMenu();
  } catch (const ScriptExhausted&) {
  }
  EXPECT_EQ(rowText(2, 52, 73), kTitleRow);
  EXPECT_EQ(rowText(4, 57, 58), "12");
}

}  // namespace
}  // namespace kv
