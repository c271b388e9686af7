/*
 * Draws one month in a framed box over the screen and later puts back what was there. A drawing
 * call saves the covered cells in a buffer shared by the whole file, then paints frame, title,
 * weekday names and days; a removing call restores the cells and frees the buffer. Each drawing
 * call therefore needs a removing call with the same corner before the next one. Weekdays and
 * month lengths both come from a running day number.
 */
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "accessories/calendar.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "platform/platform.h"

namespace kv {

namespace {

constexpr int kBoxRows = 12;
constexpr int kBoxColumns = 24;

constexpr const char* kMonthNames[] = {"January",   "February", "March",    "April",
                                       "May",       "June",     "July",     "August",
                                       "September", "October",  "November", "December"};

// The screen under the box, held from the drawing call to the removing call.
std::unique_ptr<std::array<std::uint16_t, kBoxRows * kBoxColumns>> saveArea;

// Prints text at (row, column) straight into the screen.
void printAt(int row, int column, const std::string& text, int attribute) {
  moveCursor(row, column);
  putTextAtCursor(text, attribute);
}

// One row of the frame: the left character, 22 fillers, the right character.
std::string frameRow(char leftEnd, char filler, char rightEnd) {
  return leftEnd + std::string(kBoxColumns - 2, filler) + rightEnd;
}

// The double-lined frame with the rules under the title and the weekday names.
void drawFrame(int top, int left, int attribute) {
  const std::string plain = frameRow('\xBA', ' ', '\xBA');
  const std::string rule = frameRow('\xCC', '\xCD', '\xB9');
  printAt(top, left, frameRow('\xC9', '\xCD', '\xBB'), attribute);
  for (int row = top + 1; row <= top + 10; ++row)
    printAt(row, left, (row == top + 2 || row == top + 4) ? rule : plain, attribute);
  printAt(top + 11, left, frameRow('\xC8', '\xCD', '\xBC'), attribute);
}

// " March      1993    ": the month name in 10 columns, the year, 20 characters.
std::string titleText(int month, int year) {
  // A month outside 1 to 12 gives a blank name instead of reading past the table.
  std::string name = month >= 1 && month <= 12 ? kMonthNames[month - 1] : "";
  name.resize(10, ' ');
  return " " + name + " " + std::to_string(year) + "    ";
}

// The day numbers, one three-column cell each under its weekday.
void drawDays(int month,
              int day,
              int year,
              int top,
              int left,
              int boxAttribute,
              int textAttribute) {
  int first = firstDayNumber(month, year);
  // The remainder plus one gives 1 for Monday up to 7 for Sunday. January 1993 starts on day
  // 34031, remainder 4, so `weekday` is 5, a Friday, and five blank cells come first.
  int weekday = first - (first / 7) * 7 + 1;
  // In December this asks for month 13, which firstDayNumber counts the same as January of the
  // next year.
  int length = firstDayNumber(month + 1, year) - first;
  int row = top + 5;
  int column = left + 1;
  if (weekday != 7) {
    printAt(row, column, std::string(3 * weekday, ' '), boxAttribute);
    column += 3 * weekday;
  }
  // Swaps foreground and background and clears the top bit: attribute 3 becomes 48.
  int highlight = (((textAttribute & 112) / 16) + (textAttribute & 15) * 16) & 127;
  for (int d = 1; d <= length; ++d) {
    printAt(row, column, " ", textAttribute);
    std::string digits = (d < 10 ? " " : "") + std::to_string(d);
    printAt(row, column + 1, digits, d == day ? highlight : textAttribute);
    column += 3;
    // A multiple of 7 means that the next day is a Sunday, which starts a new row. A 31-day month
    // starting on Saturday needs six rows, the last one just above the bottom edge.
    if (++weekday % 7 == 0) {
      ++row;
      column = left + 1;
    }
  }
}

}  // namespace

int firstDayNumber(int month, int year) {
  // The year is counted from March, with January and February belonging to the year before, so a
  // leap day falls at its end. For January 1993, m is 14 and y 1992: 727578 - 693975 + 428 =
  // 34031.
  int m = month > 2 ? month + 1 : month + 13;
  int y = month > 2 ? year : year - 1;
  return (y * 1461) / 4 - 693975 + (m * 306) / 10;
}

void showCalendar(int month,
                  int day,
                  int year,
                  int top,
                  int left,
                  int boxAttribute,
                  int textAttribute,
                  int mode) {
  // Read before drawing, since each printAt moves the cursor.
  int row = cursorRow();
  int column = cursorColumn();
  int bottom = top + kBoxRows - 1;
  int right = left + kBoxColumns - 1;
  if (mode != 0) {
    // A second drawing call without a removal replaces the saved cells with a picture of the
    // calendar itself.
    saveArea = std::make_unique<std::array<std::uint16_t, kBoxRows * kBoxColumns>>();
    saveRegionPage0(top, left, bottom, right, *saveArea);
    drawFrame(top, left, boxAttribute);
    printAt(top + 1, left + 3, titleText(month, year), textAttribute);
    printAt(top + 3, left + 1, " Su Mo Tu We Th Fr Sa", textAttribute);
    drawDays(month, day, year, top, left, boxAttribute, textAttribute);
  } else if (saveArea) {
    restoreRegionPage0(top, left, bottom, right, *saveArea);
    saveArea.reset();
  }
  hideCursor(row, column);
}

void openCalendar() {
  DateTime today = platform().now();
  showCalendar(today.month, today.day, today.year, 6, 52, 4, 3, 1);
  waitKey();
  // Only the corner matters here; the date and colours are not used when removing.
  showCalendar(today.month, today.day, today.year, 6, 52, 4, 3, 0);
}

void resetCalendar() {
  saveArea.reset();
}

}  // namespace kv
