/*
 * Reads and writes the console's screen memory in place, without going through its text output. A
 * 1-based row and column become a word offset in offsetOf, and character writes then pass through
 * writeCell, which drops offsets outside the screen. The region copies, colourRect and the row
 * moves of scrollRectUp index screen memory directly, so their corners must lie on the screen.
 */
#include "screen/screen.h"

#include <algorithm>

#include "screen/clock.h"
#include "screen/console.h"

namespace kv {


namespace {

// ---- cells --------------------------------------------------------------

// Word offset of (row, column) in screen memory.
int offsetOf(int row, int column) {
  // (1, 1) gives 0 and (25, 80) gives 24 * 80 + 79 = 1999. Nothing is clamped: column 81 of a row
  // is column 1 of the row below.
  return (row - 1) * kScreenColumns + (column - 1);
}

// Whether an attribute argument is the keep-attribute value (255, or -1 as a 16-bit value).
bool keepsAttribute(int attribute) {
  return (attribute & 0xFF) == kKeepAttribute;
}

// Writes character c into the cell at offset, with attribute or keeping the cell's.
void writeCell(int offset, unsigned char c, int attribute) {
  if (offset < 0 || offset >= kScreenCells)
    return;
  std::uint16_t& cell = screenMemory()[offset];
  // The attribute is the high byte and the character the low one: attribute 0x1F with 'A' (0x41)
  // stores 0x1F41.
  std::uint16_t high = keepsAttribute(attribute)
                           ? (cell & 0xFF00)
                           : static_cast<std::uint16_t>((attribute & 0xFF) << 8);
  cell = static_cast<std::uint16_t>(high | c);
}

// Copies a rectangle of screen memory into buffer, row by row.
void copyOut(int top, int left, int bottom, int right, std::span<std::uint16_t> buffer) {
  // The caller provides room for (bottom - top + 1) * (right - left + 1) words; the full screen
  // takes 25 * 80 = 2000.
  const ScreenCells& cells = screenMemory();
  std::size_t word = 0;
  for (int row = top; row <= bottom; ++row)
    for (int column = left; column <= right; ++column)
      buffer[word++] = cells[offsetOf(row, column)];
}

// Copies buffer back into a rectangle of screen memory, row by row.
void copyIn(int top, int left, int bottom, int right, std::span<const std::uint16_t> buffer) {
  // The buffer carries no dimensions, so the rectangle must have the width and height it was saved
  // with, or the rows come back skewed.
  ScreenCells& cells = screenMemory();
  std::size_t word = 0;
  for (int row = top; row <= bottom; ++row)
    for (int column = left; column <= right; ++column)
      cells[offsetOf(row, column)] = buffer[word++];
}

// ---- box styles -----------------------------------------------------------

struct BoxStyle {
  unsigned char horizontal, vertical, topLeft, topRight, bottomLeft, bottomRight;
};

constexpr BoxStyle kBoxStyles[] = {
    {196, 179, 218, 191, 192, 217},
    {205, 186, 201, 187, 200, 188},
    {205, 179, 213, 184, 212, 190},
    {196, 186, 214, 183, 211, 189},
};

// The characters of box style n (any other value: n everywhere).
BoxStyle boxStyle(int style) {
  if (style >= 1 && style <= 4)
    return kBoxStyles[style - 1];
  // The style number itself becomes the character: style 32 draws the frame in blanks.
  auto c = static_cast<unsigned char>(style);
  return {c, c, c, c, c, c};
}

}  // namespace

// ---- region copies --------------------------------------------------------------

void saveRegion(int top, int left, int bottom, int right, std::span<std::uint16_t> buffer) {
  copyOut(top, left, bottom, right, buffer);
}

void restoreRegion(int top,
                   int left,
                   int bottom,
                   int right,
                   std::span<const std::uint16_t> buffer) {
  copyIn(top, left, bottom, right, buffer);
}

// ---- attributes and text at the cursor ------------------------------------------

void putCharacterAt(int row, int column, unsigned char c, int attribute) {
  writeCell(offsetOf(row, column), c, attribute);
}

int makeAttribute(int foreground, int background) {
  // Foreground 30 on background 4 gives 14 + 128 + 64 = 206. Backgrounds 8 to 15 wrap to 0 to 7.
  return (foreground % 16) + (foreground >= 16 ? 128 : 0) + 16 * (background % 8);
}

void putTextAtCursor(std::string_view text, int attribute) {
  // Each byte becomes a cell, control characters included. Text running past column 80 goes on in
  // the next row, and what would pass the last cell is dropped.
  int offset = offsetOf(cursorRow(), cursorColumn());
  for (char c : text)
    writeCell(offset++, static_cast<unsigned char>(c), attribute);
}

// ---- rectangle routines ---------------------------------------------------------

void drawBox(int top, int left, int bottom, int right, int style, int attribute, int /*page*/) {
  // The frame is written cell by cell and the inside stays as it was; fillRect clears it when that
  // is wanted.
  BoxStyle box = boxStyle(style);
  writeCell(offsetOf(top, left), box.topLeft, attribute);
  for (int column = left + 1; column < right; ++column)
    writeCell(offsetOf(top, column), box.horizontal, attribute);
  writeCell(offsetOf(top, right), box.topRight, attribute);
  for (int row = top + 1; row < bottom; ++row) {
    writeCell(offsetOf(row, left), box.vertical, attribute);
    writeCell(offsetOf(row, right), box.vertical, attribute);
  }
  writeCell(offsetOf(bottom, left), box.bottomLeft, attribute);
  for (int column = left + 1; column < right; ++column)
    writeCell(offsetOf(bottom, column), box.horizontal, attribute);
  writeCell(offsetOf(bottom, right), box.bottomRight, attribute);
}

void fillRect(int top, int left, int bottom, int right, int attribute, int /*page*/) {
  for (int row = top; row <= bottom; ++row)
    for (int column = left; column <= right; ++column)
      writeCell(offsetOf(row, column), ' ', attribute);
}

void colourRect(int top, int left, int bottom, int right, int attribute, int /*page*/) {
  ScreenCells& cells = screenMemory();
  // The characters in the low bytes survive. Unlike in writeCell, 255 has no special meaning here
  // and is stored as the attribute.
  auto high = static_cast<std::uint16_t>((attribute & 0xFF) << 8);
  for (int row = top; row <= bottom; ++row)
    for (int column = left; column <= right; ++column) {
      std::uint16_t& cell = cells[offsetOf(row, column)];
      cell = static_cast<std::uint16_t>(high | (cell & 0xFF));
    }
}

// The length of text on entry sets how many characters are read, so an empty text reads none. At
// the end of the screen the rest of text stays unchanged.
void readScreenText(int row, int column, std::string& text) {
  const ScreenCells& cells = screenMemory();
  int offset = offsetOf(row, column);
  for (std::size_t i = 0; i < text.size() && offset < kScreenCells; ++i, ++offset)
    text[i] = static_cast<char>(cells[offset] & 0xFF);
}

void scrollRectUp(int top, int left, int bottom, int right, int lines, int /*page*/) {
  // Scrolling by more than the height blanks the whole rectangle; zero or negative counts do
  // nothing.
  lines = std::min(lines, bottom - top + 1);
  if (lines <= 0)
    return;
  ScreenCells& cells = screenMemory();
  // Going from the top down reads each row before it is overwritten. With rows 5 to 10 and 2
  // lines, rows 5 to 8 take rows 7 to 10, then 9 and 10 are blanked.
  for (int row = top; row <= bottom - lines; ++row)
    for (int column = left; column <= right; ++column)
      cells[offsetOf(row, column)] = cells[offsetOf(row + lines, column)];
  for (int row = bottom - lines + 1; row <= bottom; ++row)
    for (int column = left; column <= right; ++column)
      writeCell(offsetOf(row, column), ' ', kKeepAttribute);
}

// ---- reset ----------------------------------------------------------------------

void resetScreenPrimitives() {
  // The drawing routines here keep nothing between calls, so the clock is what needs resetting.
  resetClock();
}

}  // namespace kv
