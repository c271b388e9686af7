// The direct screen primitives: region copies, attributes, text at the
// cursor, the clock, the printer test and its box, and the rectangle routines.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <vector>

#include "screen/clock.h"
#include "screen/console.h"
#include "printing/printer_box.h"
#include "screen/screen.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::ShopTest;

// A different word in every cell: character and attribute vary by position.
std::uint16_t patternWord(int row, int column) {
  // The low byte is the character and the high byte the attribute: cell (1, 1) gives 8 and 16, so
  // 0x1008. Two cells could share both bytes only if their rows lay a multiple of 32 apart, more
  // than 25 rows allow. Keep that in mind when changing the factors.
  return static_cast<std::uint16_t>(((row * 7 + column) & 0xFF) |
                                    (((row * 13 + column * 3) & 0xFF) << 8));
}

void fillWithPattern() {
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column)
      setCellAt(row, column, patternWord(row, column));
}

// Fills one row with character c in attribute a.
void fillRow(int row, char c, int attribute) {
  // The cast to unsigned char matters for characters above 0x7F: a negative char would widen with
  // its high bits set and overwrite the attribute. For 'x' in attribute 7 the word is 0x0778.
  for (int column = 1; column <= 80; ++column)
    setCellAt(row, column,
              static_cast<std::uint16_t>(static_cast<unsigned char>(c) | attribute << 8));
}

// ---- region copies, attributes, text at the cursor ------------------------------

class ScreenRegionTest : public ShopTest {};

// The machine's ticks: each tick begins at the first nanosecond counted as
// it, also on a monotonic clock far from its zero (a machine up for years, or
// a faked clock), where tick times ten billion no longer fits.
TEST(MachineTicks, EachTickStartsWhereItIsFirstCounted) {
  for (std::int64_t tick : {std::int64_t{1}, std::int64_t{181}, std::int64_t{182},
                            std::int64_t{1'000'003}, std::int64_t{32'737'461'103}}) {
    std::int64_t start = pcTickStartNanoseconds(tick);
    // Splits a nanosecond count into the whole seconds and the remainder that a timespec holds.
    auto at = [](std::int64_t ns) {
      return timespec{static_cast<time_t>(ns / 1'000'000'000),
                      static_cast<long>(ns % 1'000'000'000)};
    };
    EXPECT_EQ(pcTicksOf(at(start)), tick) << tick;
    // One nanosecond earlier must still count as the tick before. Together with the check above
    // this pins the start exactly: rounded down it would fail above, rounded up it would fail
    // here.
    EXPECT_EQ(pcTicksOf(at(start - 1)), tick - 1) << tick;
  }
}

TEST_F(ScreenRegionTest, WholeScreenSaveAndRestoreGivesBackEveryCellRow25Included) {
  fillWithPattern();
  ScreenBuffer buffer{};
  // The screen takes 25 * 80 = 2000 words, indexes 0 to 1999. These two words behind them are
  // guards that show a save running too far.
  buffer[2000] = buffer[2001] = 0xBEEF;
  saveRegion(1, 1, 25, 80, buffer);
  EXPECT_EQ(buffer[0], patternWord(1, 1));
  EXPECT_EQ(buffer[1999], patternWord(25, 80));
  EXPECT_EQ(buffer[2000], 0xBEEF);
  EXPECT_EQ(buffer[2001], 0xBEEF);
  // Blanks in attribute 7 replace the pattern, so the cells compared below can only have come from
  // the buffer.
  screenMemory().fill(0x0720);
  restoreRegion(1, 1, 25, 80, buffer);
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column)
      ASSERT_EQ(cellAt(row, column), patternWord(row, column));
}

// The rectangle of 2 rows by 3 columns is packed without gaps: cell (4, 79) lands at index (4 - 3)
// * 3 + (79 - 78) = 4. The last two of the eight words are guards. Both pairs of routines must
// give the same result.
TEST_F(ScreenRegionTest, RectangleCopiesRowByRowIntoRTimesCWords) {
  using Save = void (*)(int, int, int, int, std::span<std::uint16_t>);
  using Restore = void (*)(int, int, int, int, std::span<const std::uint16_t>);
  struct Pair {
    Save save;
    Restore restore;
  };
  for (Pair pair : {Pair{saveRegion, restoreRegion}, Pair{saveRegionPage0, restoreRegionPage0}}) {
    fillWithPattern();
    std::vector<std::uint16_t> buffer(8, 0xBEEF);
    pair.save(3, 78, 4, 80, buffer);
    EXPECT_EQ(buffer,
              (std::vector<std::uint16_t>{patternWord(3, 78), patternWord(3, 79),
                                          patternWord(3, 80), patternWord(4, 78),
                                          patternWord(4, 79), patternWord(4, 80), 0xBEEF, 0xBEEF}));
    screenMemory().fill(0x0720);
    pair.restore(3, 78, 4, 80, buffer);
    EXPECT_EQ(cellAt(3, 78), patternWord(3, 78));
    EXPECT_EQ(cellAt(4, 80), patternWord(4, 80));
    EXPECT_EQ(cellAt(3, 77), 0x0720);
    EXPECT_EQ(cellAt(5, 1), 0x0720);
    // Cell (4, 1) comes right after (3, 80) in screen memory, so a restore that ran on past the
    // row's end instead of stepping to column 78 would show here.
    EXPECT_EQ(cellAt(4, 1), 0x0720);
  }
}

// The attribute is the foreground's low four bits, plus the background's low three bits times 16,
// plus 128 for a foreground of 16 or more. So 14 on 3 is 14 + 48 = 62, and 16 on 1 is 0 + 16 + 128
// = 144. A background of 15 counts as 7 and one of 9 as 1.
TEST_F(ScreenRegionTest, MakeAttribute) {
  struct Case {
    int foreground, background, attribute;
  };
  for (Case c : {Case{14, 3, 62}, Case{0, 15, 112}, Case{16, 1, 144}, Case{7, 0, 7},
                 Case{31, 7, 255}, Case{15, 9, 31}}) {
    EXPECT_EQ(makeAttribute(c.foreground, c.background), c.attribute)
        << c.foreground << " on " << c.background;
  }
}

TEST_F(ScreenRegionTest, PutTextAtCursorWritesCellsAndLeavesCursorAndColour) {
  fillRow(5, '.', 0x17);
  fillRow(6, '.', 0x17);
  setColor(2, 4);
  moveCursor(5, 78);
  // Three characters fit in columns 78 to 80 and the "d" runs on to row 6, column 1.
  putTextAtCursor("abcd", 0x4E);
  EXPECT_EQ(rowText(5, 77, 80), ".abc");
  EXPECT_EQ(rowText(6, 1, 2), "d.");
  EXPECT_EQ(attributeAt(5, 78), 0x4E);
  EXPECT_EQ(attributeAt(6, 1), 0x4E);
  EXPECT_EQ(attributeAt(6, 2), 0x17);
  // The cursor did not move with the first text, so this one starts at column 78 again. It
  // replaces the characters and leaves 0x4E in place.
  putTextAtCursor("XY", kKeepAttribute);
  EXPECT_EQ(rowText(5, 78, 79), "XY");
  EXPECT_EQ(attributeAt(5, 78), 0x4E);
  EXPECT_EQ(attributeAt(5, 79), 0x4E);
  // An empty text writes no cell, so the 0x70 must not appear anywhere.
  putTextAtCursor("", 0x70);
  EXPECT_EQ(cellAt(5, 78), 'X' | 0x4E << 8);
  EXPECT_EQ(cursorRow(), 5);
  EXPECT_EQ(cursorColumn(), 78);
  EXPECT_EQ(currentForeground(), 2);
  EXPECT_EQ(currentBackground(), 4);
}

// ---- rectangle routines ---------------------------------------------------------

class ScreenRectangleTest : public ShopTest {};

// Each row gets its own letter and its number as attribute, so a moved row can be recognised by
// both. After scrolling by 2, row 5 holds row 7's 'G' in attribute 7. Rows 18 and 19 are blanked
// but keep their own attributes, and the cells around the rectangle do not change.
TEST_F(ScreenRectangleTest, ScrollFifteenRowsByTwoKeepsTheColoursOfTheLastRows) {
  for (int row = 1; row <= 25; ++row)
    fillRow(row, static_cast<char>('A' + row - 1), row);
  scrollRectUp(5, 10, 19, 30, 2);
  for (int row = 5; row <= 17; ++row) {
    EXPECT_EQ(rowText(row, 10, 30), std::string(21, static_cast<char>('A' + row + 1))) << row;
    EXPECT_EQ(attributeAt(row, 10), row + 2);
    EXPECT_EQ(attributeAt(row, 30), row + 2);
  }
  for (int row = 18; row <= 19; ++row) {
    EXPECT_EQ(rowText(row, 10, 30), std::string(21, ' '));
    EXPECT_EQ(attributeAt(row, 20), row);
  }
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(screenCharAt(row, 9), 'A' + row - 1);
    EXPECT_EQ(screenCharAt(row, 31), 'A' + row - 1);
  }
  EXPECT_EQ(rowText(4, 10, 30), std::string(21, 'D'));
  EXPECT_EQ(rowText(20, 10, 30), std::string(21, 'T'));
  // A count of zero moves nothing. The BIOS scroll call treats zero as a request to blank the
  // whole window, so this must not be passed on to such a call as it stands.
  scrollRectUp(5, 10, 19, 30, 0);
  EXPECT_EQ(rowText(5, 10, 30), std::string(21, 'G'));
}

// Only the frame is drawn. The dots inside and their attribute 0x07 must survive, as must the
// cells just outside each of the four sides.
TEST_F(ScreenRectangleTest, DoubleBoxOverRows2To19Columns52To73) {
  for (int row = 1; row <= 25; ++row)
    fillRow(row, '.', 0x07);
  drawBox(2, 52, 19, 73, 2, 0x1F);
  EXPECT_EQ(screenCharAt(2, 52), 201);
  EXPECT_EQ(screenCharAt(2, 73), 187);
  EXPECT_EQ(screenCharAt(19, 52), 200);
  EXPECT_EQ(screenCharAt(19, 73), 188);
  EXPECT_EQ(rowText(2, 53, 72), std::string(20, '\xCD'));
  EXPECT_EQ(rowText(19, 53, 72), std::string(20, '\xCD'));
  for (int row = 3; row <= 18; ++row) {
    EXPECT_EQ(screenCharAt(row, 52), 186);
    EXPECT_EQ(screenCharAt(row, 73), 186);
    EXPECT_EQ(attributeAt(row, 73), 0x1F);
    EXPECT_EQ(rowText(row, 53, 72), std::string(20, '.'));
    EXPECT_EQ(attributeAt(row, 53), 0x07);
  }
  EXPECT_EQ(attributeAt(19, 60), 0x1F);
  EXPECT_EQ(rowText(1, 52, 73), std::string(22, '.'));
  EXPECT_EQ(rowText(20, 52, 73), std::string(22, '.'));
  EXPECT_EQ(rowText(10, 51, 51), ".");
  EXPECT_EQ(rowText(10, 74, 74), ".");
}

// Style 1 is single lines and 2 double lines; 3 has double horizontals with single verticals, and
// 4 the reverse. Style 65 is no line style but a character code, so the whole frame is made of
// 'A'.
TEST_F(ScreenRectangleTest, BoxStyles) {
  struct Case {
    int style;
    std::string top, middle, bottom;  // a box of 3 rows and 4 columns
  };
  const Case cases[] = {
      {1, "\xDA\xC4\xC4\xBF", "\xB3..\xB3", "\xC0\xC4\xC4\xD9"},
      {2, "\xC9\xCD\xCD\xBB", "\xBA..\xBA", "\xC8\xCD\xCD\xBC"},
      {3, "\xD5\xCD\xCD\xB8", "\xB3..\xB3", "\xD4\xCD\xCD\xBE"},
      {4, "\xD6\xC4\xC4\xB7", "\xBA..\xBA", "\xD3\xC4\xC4\xBD"},
      {65, "AAAA", "A..A", "AAAA"},
  };
  for (const Case& c : cases) {
    for (int row = 1; row <= 3; ++row)
      fillRow(row, '.', 0x07);
    drawBox(1, 5, 3, 8, c.style, 0x30);
    EXPECT_EQ(rowText(1, 5, 8), c.top) << c.style;
    EXPECT_EQ(rowText(2, 5, 8), c.middle) << c.style;
    EXPECT_EQ(rowText(3, 5, 8), c.bottom) << c.style;
  }
}

// Each row's attribute is its own number, so a kept attribute differs from row to row and cannot
// be confused with one fixed colour written by mistake.
TEST_F(ScreenRectangleTest, KeepAttributeWritesCharactersOnly) {
  for (int row = 1; row <= 25; ++row)
    fillRow(row, 'x', row);
  drawBox(2, 2, 6, 10, 1, kKeepAttribute);
  EXPECT_EQ(screenCharAt(2, 2), 218);
  EXPECT_EQ(attributeAt(2, 2), 2);
  EXPECT_EQ(attributeAt(6, 10), 6);
  fillRect(10, 5, 12, 9, kKeepAttribute);
  for (int row = 10; row <= 12; ++row) {
    EXPECT_EQ(rowText(row, 4, 10), "x     x");
    EXPECT_EQ(attributeAt(row, 5), row);
    EXPECT_EQ(attributeAt(row, 9), row);
  }
  fillRect(10, 5, 12, 9, -1);  // the same value as a 16-bit -1
  EXPECT_EQ(attributeAt(11, 7), 11);
}

TEST_F(ScreenRectangleTest, FillAndColourRectangles) {
  for (int row = 1; row <= 25; ++row)
    fillRow(row, 'x', 0x07);
  fillRect(3, 3, 4, 6, 0x4F);
  EXPECT_EQ(rowText(3, 2, 7), "x    x");
  EXPECT_EQ(attributeAt(4, 6), 0x4F);
  EXPECT_EQ(attributeAt(4, 7), 0x07);
  // colourRect changes attributes and leaves the characters, whereas fillRect above also writes
  // blanks. The rectangle touches column 80, and the check of (10, 1) below catches a run over
  // into the next row.
  colourRect(8, 70, 9, 80, 255);
  EXPECT_EQ(rowText(8, 70, 80), std::string(11, 'x'));
  EXPECT_EQ(attributeAt(8, 70), 0xFF);  // blinking bright white on white
  EXPECT_EQ(attributeAt(9, 80), 0xFF);
  EXPECT_EQ(attributeAt(9, 69), 0x07);
  EXPECT_EQ(attributeAt(10, 1), 0x07);
}

TEST_F(ScreenRectangleTest, ReadScreenTextRunsOnToTheNextRow) {
  putTextAt(10, 75, "ABCDEF", false);
  putTextAt(11, 1, "ghijklmn", false);
  // The size of the string decides how much is read: six characters from columns 75 to 80 of row
  // 10, then seven from row 11.
  std::string text(13, '?');
  readScreenText(10, 75, text);
  EXPECT_EQ(text, "ABCDEFghijklm");
  putTextAt(25, 78, "xyz", false);
  // Only three cells are left from column 78 of the last row, but five are asked for. The string
  // keeps its size and the three real characters come first.
  std::string last(5, '?');
  readScreenText(25, 78, last);
  EXPECT_EQ(last.size(), 5u);
  EXPECT_EQ(last.substr(0, 3), "xyz");
}

TEST_F(ScreenRectangleTest, RoutinesLeaveCursorAndColour) {
  setColor(3, 1);
  moveCursor(7, 33);
  drawBox(2, 2, 8, 20, 2, 0x1E);
  fillRect(3, 3, 7, 19, 0x70);
  colourRect(3, 3, 4, 4, 0x47);
  scrollRectUp(3, 3, 7, 19, 1);
  std::string text(4, ' ');
  readScreenText(2, 2, text);
  EXPECT_EQ(cursorRow(), 7);
  EXPECT_EQ(cursorColumn(), 33);
  EXPECT_EQ(currentForeground(), 3);
  EXPECT_EQ(currentBackground(), 1);
}

// ---- clock ------------------------------------------------------------------------

class ClockTest : public ShopTest {
 protected:
  // The seconds of the day that the clock at (2, 65) shows.
  static int shownSeconds() {
    // The text has the fixed form "hh:mm:ss pm", with the 'a' or 'p' at index 9. The remainder by
    // 12 turns hour 12 into 0 before the afternoon's 12 is added, so 12:30 am is half past zero
    // and 12:00 pm is hour 12. "01:05:09 pm" gives 13 * 3600 + 5 * 60 + 9 = 47109.
    std::string text = rowText(2, 65, 75);
    int hour = std::stoi(text.substr(0, 2)) % 12 + (text[9] == 'p' ? 12 : 0);
    return hour * 3600 + std::stoi(text.substr(3, 2)) * 60 + std::stoi(text.substr(6, 2));
  }
};

// Hours 0 and 12 are both shown as 12, and only the am or pm tells them apart.
TEST_F(ClockTest, TwelveHourText) {
  struct Case {
    int hours, minutes, seconds;
    const char* text;
  };
  for (Case c : {Case{12, 0, 0, "12:00:00 pm"}, Case{0, 30, 0, "12:30:00 am"},
                 Case{13, 5, 9, "01:05:09 pm"}, Case{11, 59, 59, "11:59:59 am"},
                 Case{23, 59, 59, "11:59:59 pm"}, Case{9, 3, 7, "09:03:07 am"}}) {
    EXPECT_EQ(clockText(c.hours, c.minutes, c.seconds), c.text);
  }
}

// clockOn reads the time and shows the second after it, so the cases start one second before a
// change of minute, of half-day and of day. 23:59:59 must wrap to 12:00:00 am.
TEST_F(ClockTest, ClockOnShowsTheNextSecondAtOnceInItsAttribute) {
  struct Case {
    DateTime time;
    const char* shown;
  };
  for (Case c : {Case{{1993, 3, 15, 11, 59, 59}, "12:00:00 pm"},
                 Case{{1993, 3, 15, 23, 59, 59}, "12:00:00 am"},
                 Case{{1993, 3, 15, 0, 29, 59}, "12:30:00 am"}}) {
    // The clock of the previous case is still running, so the screen state is reset before the
    // next one starts.
    resetScreenPrimitives();
    fillRow(2, '.', 0x07);
    machine.clock = c.time;
    clockOn(2, 65, makeAttribute(14, 3));
    EXPECT_TRUE(clockRunning());
    EXPECT_EQ(rowText(2, 64, 76), std::string(".") + c.shown + ".");
    for (int column = 65; column <= 75; ++column)
      EXPECT_EQ(attributeAt(2, column), 62);
    EXPECT_EQ(attributeAt(2, 64), 0x07);
    EXPECT_EQ(attributeAt(2, 76), 0x07);
  }
}

// A second lasts about 18 ticks, and corrections keep the count near the real tick rate: 91 ticks
// for five seconds instead of 90, and 92 at the long correction. The 74 groups of 91 and the one
// of 92 end at tick 6826, so 7000 steps reach second 376.
TEST_F(ClockTest, NinetyOneTicksPerFiveSecondsAndOneMoreAtTheLongCorrection) {
  machine.clock = DateTime{1993, 3, 15, 0, 0, 0};
  clockOn(2, 65, 0x3E);
  ASSERT_EQ(shownSeconds(), 1);
  std::map<int, int> tickOfSecond{{1, 0}};
  for (int tick = 1; tick <= 7000; ++tick) {
    clockTickStep();
    // emplace ignores a second already in the map, so the tick kept is the first one at which that
    // second was shown.
    tickOfSecond.emplace(shownSeconds(), tick);
  }
  EXPECT_EQ(tickOfSecond[2], 18);
  for (int second = 1; second <= 366; second += 5)
    ASSERT_EQ(tickOfSecond[second + 5] - tickOfSecond[second], 91) << "from second " << second;
  EXPECT_EQ(tickOfSecond[376] - tickOfSecond[371], 92);
}

TEST_F(ClockTest, CatchUpRunsOneStepPerTickAndRereadsTheTimeAfterALongGap) {
  machine.tickCount = 1000;
  machine.clock = DateTime{1993, 3, 15, 9, 30, 0};
  clockCatchUp(500);  // before the clock runs: only remembered
  clockOn(2, 65, 0x3E);
  EXPECT_EQ(rowText(2, 65, 75), "09:30:01 am");
  // clockOn took tick 1000 as its start and the first change is 18 ticks on, so 1017 is still too
  // early and 1018 is exactly due.
  clockCatchUp(1017);
  EXPECT_EQ(rowText(2, 65, 75), "09:30:01 am");
  clockCatchUp(1018);
  EXPECT_EQ(rowText(2, 65, 75), "09:30:02 am");
  clockCatchUp(1054);
  EXPECT_EQ(rowText(2, 65, 75), "09:30:04 am");
  machine.clock = DateTime{1993, 3, 15, 10, 15, 0};
  // 64800 ticks are nearly an hour. Stepping through them would show about 10:29, so 10:15:01 can
  // only come from reading the machine's time again and adding the usual second.
  clockCatchUp(1054 + 18 * 3600);
  EXPECT_EQ(rowText(2, 65, 75), "10:15:01 am");
}

// The clock moves during the key wait itself: 18 ticks pass before the key, and 01:05:09 becomes
// 01:05:10. After clockOff neither a key wait nor a direct catch-up may change the text, which
// stays on the screen.
TEST_F(ClockTest, RunsWhileAKeyIsAwaitedAndStopsForGoodAtClockOff) {
  machine.clock = DateTime{1993, 3, 15, 13, 5, 8};
  clockOn(2, 65, 0x3E);
  machine.passTicks(18);
  machine.type("x");
  waitKey();
  EXPECT_EQ(rowText(2, 65, 75), "01:05:10 pm");
  clockOff();
  EXPECT_FALSE(clockRunning());
  EXPECT_EQ(rowText(2, 65, 75), "01:05:10 pm");
  machine.passTicks(100);
  machine.type("x");
  waitKey();
  clockCatchUp(machine.tickCount + 100000);
  EXPECT_EQ(rowText(2, 65, 75), "01:05:10 pm");
}

TEST_F(ClockTest, AKeyWaitSleepsUntilTheClocksNextSecondOrWithoutItUntilAKey) {
  machine.clock = DateTime{1993, 3, 15, 13, 5, 8};
  clockOn(2, 65, 0x3E);  // shows 01:05:09 at once; the next second in 18 ticks
  machine.passTicks(5);
  machine.type("x");
  machine.keyWaitsMs.clear();
  waitKey();
  // Woken for each scripted tick (the headless ticks come one per read), the
  // waits count down to the tick of the next second, 55 ms a tick.
  ASSERT_EQ(machine.keyWaitsMs.size(), 6u);
  // Five ticks and then the key make six waits, from 18 * 55 = 990 ms down to 13 * 55 = 715 ms.
  for (std::size_t k = 0; k < 6; ++k)
    EXPECT_EQ(machine.keyWaitsMs[k], static_cast<int>(18 - k) * 55) << k;
  clockOff();
  machine.type("x");
  machine.keyWaitsMs.clear();
  waitKey();
  // With no clock to update, the wait no longer depends on ticks and has one fixed length of a
  // minute.
  EXPECT_EQ(machine.keyWaitsMs, std::vector<int>{60'000});
}

TEST_F(ClockTest, TheDueTickIsTheOneAtWhichTheShownSecondChangesCorrectionsIncluded) {
  machine.clock = DateTime{1993, 3, 15, 0, 0, 0};
  machine.tickCount = 100;
  clockOn(2, 65, 0x3E);
  EXPECT_EQ(clockChangeDueTick(), std::optional<std::int64_t>(118));
  std::int64_t now = 100;
  // Every tick before the due one must leave the shown second alone, and the due tick must change
  // it by exactly one. A due tick reported too late fails in the inner loop, one reported too
  // early fails after it.
  for (int second = 1; second < 400; ++second) {  // past a long correction (376 seconds)
    std::optional<std::int64_t> due = clockChangeDueTick();
    ASSERT_TRUE(due.has_value());
    int shown = shownSeconds();
    for (; now + 1 < *due; ++now) {
      clockCatchUp(now + 1);
      ASSERT_EQ(shownSeconds(), shown) << "tick " << now + 1 << " before the due " << *due;
    }
    // The inner loop stops one tick short, so this increment lands exactly on the due tick.
    clockCatchUp(++now);
    ASSERT_EQ(shownSeconds(), shown + 1) << "at the due tick " << *due;
  }
  clockOff();
  EXPECT_EQ(clockChangeDueTick(), std::nullopt);
}

TEST_F(ClockTest, LeavesCursorAndColour) {
  setColor(3, 1);
  moveCursor(10, 20);
  clockOn(2, 65, 0x3E);
  for (int tick = 0; tick < 200; ++tick)
    clockTickStep();
  clockCatchUp(machine.tickCount + 40);
  EXPECT_EQ(cursorRow(), 10);
  EXPECT_EQ(cursorColumn(), 20);
  EXPECT_EQ(currentForeground(), 3);
  EXPECT_EQ(currentBackground(), 1);
}

TEST_F(ClockTest, SecondClockOnRereadsTheTimeAndMovesTheOneClock) {
  machine.clock = DateTime{1993, 3, 15, 9, 30, 0};
  clockOn(2, 65, 0x3E);
  machine.tickCount = 54;
  clockCatchUp(54);
  ASSERT_EQ(rowText(2, 65, 75), "09:30:04 am");
  machine.clock = DateTime{1993, 3, 15, 14, 0, 0};
  // There is one clock, not one per place: the new call moves it and reads the time again. The
  // text at (2, 65) stays but is no longer updated, which the "old place" text written over it
  // proves.
  clockOn(5, 10, 0x70);  // falls on the five-second correction: shown all the same
  EXPECT_TRUE(clockRunning());
  EXPECT_EQ(rowText(2, 65, 75), "09:30:04 am");  // nothing is erased
  EXPECT_EQ(rowText(5, 10, 20), "02:00:01 pm");
  EXPECT_EQ(attributeAt(5, 10), 0x70);
  putTextAt(2, 65, "old place  ", false);
  clockCatchUp(54 + 17);
  EXPECT_EQ(rowText(5, 10, 20), "02:00:01 pm");
  clockCatchUp(54 + 18);
  EXPECT_EQ(rowText(5, 10, 20), "02:00:02 pm");  // one step per tick, not two
  EXPECT_EQ(rowText(2, 65, 75), "old place  ");
  clockOff();
  EXPECT_FALSE(clockRunning());
}

// ---- the printer test and its box --------------------------------------------------

class PrinterReadyTest : public ShopTest {};

// A plain file or a missing one counts as ready, a directory does not. Asking must not create the
// missing file, hence the check on lpt3.
TEST_F(PrinterReadyTest, AsksTheNumberedEntryAndRefusesNumbersBelowOne) {
  writeFile("lpt1", "");
  ASSERT_EQ(mkdir("LPT2", 0755), 0);
  EXPECT_TRUE(printerReady(1));
  EXPECT_FALSE(printerReady(2));  // a directory, found without regard to case
  EXPECT_TRUE(printerReady(3));   // missing: printing creates it
  EXPECT_FALSE(exists("lpt3"));
  EXPECT_FALSE(printerReady(0));
  EXPECT_FALSE(printerReady(-1));
  // Opening a pipe for writing normally blocks until a reader appears, so the test has to ask
  // without waiting and answer no.
  ASSERT_EQ(mkfifo("lpt4", 0644), 0);
  EXPECT_FALSE(printerReady(4));  // a pipe with no spooler reading it
}

TEST_F(PrinterReadyTest, NumLockFollowsOnAndOff) {
  numLockOn();
  EXPECT_TRUE(machine.numLock);
  numLockOff();
  EXPECT_FALSE(machine.numLock);
}

class PrinterErrorTest : public ShopTest {};

// The box covers rows 7 to 13 and columns 11 to 42. Row 14 holds its shadow, the same 32 columns
// wide but shifted one to the right. The red prompt runs from column 14 to 39, brackets included,
// and column 40 is frame again.
TEST_F(PrinterErrorTest, BoxShowsItsTextsAndWaitsForAKey) {
  machine.type("x");
  showPrinterError();
  EXPECT_TRUE(machine.scriptEmpty());
  EXPECT_EQ(rowText(7, 11, 42), "\xC9" + std::string(30, '\xCD') + "\xBB");
  EXPECT_EQ(rowText(8, 11, 42), "\xBA  ] SYSTEMS PRINTING ERROR [  \xBA");
  EXPECT_EQ(rowText(9, 11, 42), "\xBA" + std::string(30, '\xCD') + "\xBA");
  EXPECT_EQ(rowText(10, 11, 42), "\xBA  Printer Is Not Responding   \xBA");
  EXPECT_EQ(rowText(11, 11, 42), "\xBA  Please Check All Switches,  \xBA");
  EXPECT_EQ(rowText(12, 11, 42), "\xBA  Cables and Paper Supply.    \xBA");
  EXPECT_EQ(rowText(13, 11, 42), "\xC8\xCD\xCD[Press Any Key When Ready]\xCD\xCD\xBC");
  EXPECT_EQ(rowText(14, 12, 43), std::string(32, '\xDF'));
  EXPECT_EQ(attributeAt(8, 12), 0x70);
  EXPECT_EQ(attributeAt(10, 14), 0x71);  // blue on white
  EXPECT_EQ(attributeAt(12, 37), 0x71);
  EXPECT_EQ(attributeAt(13, 14), 0x74);  // red on white
  EXPECT_EQ(attributeAt(13, 39), 0x74);
  EXPECT_EQ(attributeAt(13, 40), 0x70);
  // Unlike the screen routines above, the box leaves its last colour set. Background 15 agrees
  // with the 0x74 on the screen, since only its low three bits, 7, enter the attribute.
  EXPECT_EQ(currentForeground(), 4);
  EXPECT_EQ(currentBackground(), 15);
}

// No key is scripted, so the exception shows that the box really asks for one instead of returning
// at once.
TEST_F(PrinterErrorTest, WaitsUntilAKeyComes) {
  EXPECT_THROW(showPrinterError(), ScriptExhausted);
}

}  // namespace
}  // namespace kv
