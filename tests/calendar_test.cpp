// The monthly calendar: the day numbers, the month box and the menu's calendar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accessories/calendar.h"
#include "screen/console.h"
#include "platform/headless_platform.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::ShopTest;

// Checks the month calendar by drawing it on the test machine's screen and reading the cells back
// by row and column, both counted from 1. Each showCalendar call passes month, day and year, the
// box's top row and left column, the box attribute, the text attribute, and 1 to show or 0 to
// remove. Two tests copy the painted screen first and compare it once the box is gone. The last
// one goes through openCalendar, where the machine's clock and scripted keys take the place of
// arguments.
class CalendarTest : public ShopTest {
 protected:
  // A screen that differs in every cell, so a restore can be checked.
  static void paintPattern() {
    // The low byte is a letter that moves on by one per row and per column, the high byte a
    // background colour of 0 to 7 taken from the row. Cell (1, 1) gets 'C' on colour 1; the blink
    // bit stays clear.
    for (int row = 1; row <= 25; ++row)
      for (int column = 1; column <= 80; ++column)
        setCellAt(row, column,
                  static_cast<std::uint16_t>(('A' + (row + column) % 26) | ((row % 8) << 12)));
  }
  // The day numbers shown in the six day rows of a box at (top, left), in order.
  static std::vector<int> daysShown(int top, int left) {
    std::vector<int> days;
    // Title, weekday names and frame lines fill the first five rows. A day cell is a blank and two
    // digits, so with left = 52 the digits start at columns 54, 57 and so on up to 72.
    for (int row = top + 5; row <= top + 10; ++row)
      for (int column = left + 2; column <= left + 20; column += 3) {
        std::string digits = rowText(row, column, column + 1);
        // Two blanks mean a cell without a day. stoi skips the blank in " 5" but throws on
        // letters, so pattern cells showing through the box fail the test too.
        if (digits != "  ")
          days.push_back(std::stoi(digits));
      }
    return days;
  }
  static std::vector<int> oneTo(int n) {
    std::vector<int> days;
    for (int d = 1; d <= n; ++d)
      days.push_back(d);
    return days;
  }
};

TEST_F(CalendarTest, DayNumbersOfTheFirst) {
  struct Case {
    int month, year, dayNumber;
  };
  // The differences are month lengths: 34090 - 34031 = 59 days for January and February 1993, then
  // 31 for March. Month 13 of 1992 has to equal January 1993.
  for (Case c :
       {Case{1, 1993, 34031}, Case{3, 1993, 34090}, Case{4, 1993, 34121}, Case{13, 1992, 34031}}) {
    EXPECT_EQ(firstDayNumber(c.month, c.year), c.dayNumber) << c.month << "/" << c.year;
  }
}

TEST_F(CalendarTest, MayNinetyThreeStartsUnderSaturday) {
  showCalendar(5, 13, 1993, 6, 52, 4, 3, 1);
  EXPECT_EQ(rowText(6, 52, 75), "\xC9" + std::string(22, '\xCD') + "\xBB");
  EXPECT_EQ(rowText(7, 52, 75), "\xBA   May        1993    \xBA");
  EXPECT_EQ(rowText(8, 52, 75), "\xCC" + std::string(22, '\xCD') + "\xB9");
  EXPECT_EQ(rowText(9, 52, 75), "\xBA Su Mo Tu We Th Fr Sa \xBA");
  EXPECT_EQ(rowText(10, 52, 75), "\xCC" + std::string(22, '\xCD') + "\xB9");
  EXPECT_EQ(rowText(17, 52, 75), "\xC8" + std::string(22, '\xCD') + "\xBC");
  EXPECT_EQ(attributeAt(6, 52), 4);
  EXPECT_EQ(attributeAt(7, 55), 3);
  EXPECT_EQ(attributeAt(7, 54), 4);  // the frame's blank before the title
  // 18 blank cells in the box attribute, then day 1 under "Sa".
  EXPECT_EQ(rowText(11, 53, 73), std::string(18, ' ') + "  1");
  for (int column = 53; column <= 70; ++column)
    EXPECT_EQ(attributeAt(11, column), 4);
  EXPECT_EQ(rowText(9, 72, 73), "Sa");
  EXPECT_EQ(rowText(12, 53, 73), "  2  3  4  5  6  7  8");
  EXPECT_EQ(rowText(16, 53, 73), " 30 31               ");  // the sixth day row
  EXPECT_EQ(daysShown(6, 52), oneTo(31));
  // Day 13 (Thursday of the third row): only its two digits are highlighted.
  EXPECT_EQ(rowText(13, 65, 67), " 13");
  EXPECT_EQ(attributeAt(13, 65), 3);
  EXPECT_EQ(attributeAt(13, 66), 48);
  EXPECT_EQ(attributeAt(13, 67), 48);
  EXPECT_EQ(attributeAt(13, 68), 3);
}

TEST_F(CalendarTest, AugustNinetyThreeStartsAtTheLeftColumn) {
  // A month that starts on Sunday has no leading blanks, the opposite case to May 1993. Its 31
  // days fill five rows, and row 12 stays empty.
  showCalendar(8, 0, 1993, 2, 10, 4, 3, 1);
  EXPECT_EQ(rowText(7, 11, 31), "  1  2  3  4  5  6  7");
  EXPECT_EQ(rowText(11, 11, 31), " 29 30 31            ");
  EXPECT_EQ(daysShown(2, 10), oneTo(31));
  for (int row = 7; row <= 12; ++row)  // day 0 highlights nothing
    for (int column = 11; column <= 31; ++column)
      EXPECT_NE(attributeAt(row, column), 48);
}

TEST_F(CalendarTest, MonthLengthsAndTitles) {
  struct Case {
    int month, year, days;
    const char* title;
  };
  for (Case c :
       {Case{2, 1996, 29, " February   1996    "}, Case{2, 1993, 28, " February   1993    "},
        Case{12, 1993, 31, " December   1993    "}, Case{9, 1993, 30, " September  1993    "},
        Case{2, 2000, 29, " February   2000    "}}) {
    // Painting first means that the blank cells around a short month must really be cleared.
    // February 2000 is the century year that still has 29 days.
    paintPattern();
    showCalendar(c.month, 1, c.year, 6, 52, 4, 3, 1);
    EXPECT_EQ(rowText(7, 55, 74), c.title);
    EXPECT_EQ(daysShown(6, 52), oneTo(c.days)) << c.title;
    showCalendar(c.month, 1, c.year, 6, 52, 4, 3, 0);
  }
}

TEST_F(CalendarTest, HighlightSwapsTheHalvesAndDropsBlink) {
  struct Case {
    int textAttribute, highlight;
  };
  // For 0x1E the swap gives 0xE1, and clearing the top bit leaves 0x61. For 0x8F the blink bit
  // goes before the swap as well: 0x0F becomes 0xF0, then 0x70.
  for (Case c : {Case{3, 48}, Case{0x1E, 0x61}, Case{0x8F, 0x70}}) {
    showCalendar(3, 1, 1993, 6, 52, 4, c.textAttribute, 1);  // 1 March 1993 is a Monday
    EXPECT_EQ(rowText(11, 56, 58), "  1");
    EXPECT_EQ(attributeAt(11, 57), c.highlight);
    EXPECT_EQ(attributeAt(11, 58), c.highlight);
    EXPECT_EQ(attributeAt(11, 56), c.textAttribute);
    showCalendar(3, 1, 1993, 6, 52, 4, c.textAttribute, 0);
  }
}

TEST_F(CalendarTest, RemovingPutsTheScreenAndCursorBack) {
  paintPattern();
  ScreenCells before = screenMemory();
  moveCursor(20, 7);
  showCalendar(5, 13, 1993, 6, 52, 4, 3, 1);
  EXPECT_EQ(cursorRow(), 20);
  EXPECT_EQ(cursorColumn(), 7);
  EXPECT_FALSE(cursorVisible());
  EXPECT_NE(screenMemory(), before);
  showCalendar(5, 13, 1993, 6, 52, 4, 3, 0);
  EXPECT_EQ(screenMemory(), before);
  EXPECT_EQ(cursorRow(), 20);
  EXPECT_EQ(cursorColumn(), 7);
  EXPECT_FALSE(cursorVisible());
}

TEST_F(CalendarTest, MenuCalendarShowsTodayUntilAnyKey) {
  machine.clock = DateTime{1993, 5, 13, 10, 0, 0};
  paintPattern();
  ScreenCells before = screenMemory();
  EXPECT_THROW(openCalendar(), ScriptExhausted);  // no key: the calendar stays up
  EXPECT_EQ(rowText(7, 55, 74), " May        1993    ");
  EXPECT_EQ(attributeAt(13, 66), 48);
  EXPECT_EQ(attributeAt(6, 52), 4);
  for (int column = 51; column <= 76; ++column) {  // nothing outside rows 6-17, columns 52-75
    // The copy is a flat array counted from 0, so row 18 starts at 17 * 80 and a column's index is
    // one less than its number.
    EXPECT_EQ(cellAt(18, column), before[17 * 80 + column - 1]);
    EXPECT_EQ(cellAt(5, column), before[4 * 80 + column - 1]);
  }
  EXPECT_EQ(cellAt(10, 51), before[9 * 80 + 50]);
  EXPECT_EQ(cellAt(10, 76), before[9 * 80 + 75]);

  struct Press {
    bool extended;
    int code;
  };
  for (Press p : {Press{false, 27}, Press{false, 'x'}, Press{false, 13}, Press{true, 61}}) {
    // The box opened above was left on the screen by the exception, so the calendar's state is
    // reset before the pattern is painted again.
    resetCalendar();
    paintPattern();
    if (p.extended)
      machine.pressExtended(p.code);
    else
      machine.type(std::string(1, static_cast<char>(p.code)));
    openCalendar();
    // The closing key must be used up, the extended one included, or it would go on to whatever
    // reads keys next.
    EXPECT_TRUE(machine.scriptEmpty());
    EXPECT_EQ(screenMemory(), before) << p.code;
  }
}

}  // namespace
}  // namespace kv
