/*
 * Draws framed windows with the console's own text output, so colour and cursor change as it goes.
 * drawWindow paints the frame, and the message functions write their lines over it.
 * showMessageWindow leaves its window on the screen after the key, while showMessageBox saves
 * screen, colour and cursor first and puts them back.
 */
#include "screen/window.h"

#include <string>

#include "screen/console.h"
#include "screen/screen.h"

namespace kv {

void drawMessageWindow(const MessageWindow& window) {
  drawWindow(window.title, window.top, window.left, window.width, window.height,
             window.borderColour, window.background);
  setColor(window.textColour, window.textBackground);
  for (const MessageLine& line : window.lines)
    putTextAt(line.row, line.column, line.text, line.lineEnd);
}

std::string showMessageWindow(const MessageWindow& window) {
  drawMessageWindow(window);
  return waitKey();
}

namespace {

// Border and shadow characters (code page 437).
constexpr char kTopLeft = '\xC9';
constexpr char kTopRight = '\xBB';
constexpr char kBottomLeft = '\xC8';
constexpr char kBottomRight = '\xBC';
constexpr char kHorizontal = '\xCD';
constexpr char kVertical = '\xBA';
constexpr char kShadowBottom = '\xDF';
constexpr char kShadowSide = '\xDB';

// A run of n copies of c (none when n is not positive).
std::string run(int n, char c) {
  // A negative count cast to size_t would ask for an enormous string, hence the floor of 0.
  return std::string(static_cast<std::size_t>(n > 0 ? n : 0), c);
}

// A border row: first, width - 2 fill characters, last.
std::string borderRow(int width, char first, char fill, char last) {
  return first + run(width - 2, fill) + last;
}

// The solid shadow below and to the right of the window, in 0 on 0.
void drawShadow(int top, int left, int width, int height) {
  // The shadow adds two columns on the right and one row below the window. These writes end their
  // lines, and a line end on row 24 scrolls, so top + height + 1 must stay below 24.
  setColor(0, 0);
  putTextAt(top + height + 1, left + 1, run(width, kShadowBottom));
  for (int row = top + 1; row <= top + height; ++row)
    putTextAt(row, left + width, std::string(1, kShadowSide));
  for (int row = top + 1; row <= top + height + 1; ++row)
    putTextAt(row, left + width + 1, std::string(1, kShadowSide));
}

}  // namespace

void drawWindow(std::string_view title,
                int top,
                int left,
                int width,
                int height,
                int borderColour,
                int background) {
  // The window takes height + 1 rows, since both top and top + height are drawn.
  setColor(0, background);
  for (int row = top; row <= top + height; ++row)
    putTextAt(row, left, run(width, ' '));
  setColor(borderColour, background);
  putTextAt(top, left, borderRow(width, kTopLeft, kHorizontal, kTopRight));
  for (int row = top + 1; row <= top + height - 1; ++row)
    putTextAt(row, left, borderRow(width, kVertical, ' ', kVertical));
  putTextAt(top + height, left, borderRow(width, kBottomLeft, kHorizontal, kBottomRight));
  drawShadow(top, left, width, height);
  // The shadow left the colour at 0 on 0, in which the rule under the title would not show.
  setColor(borderColour, background);
  putTextAt(top + 2, left + 1, run(width - 2, kHorizontal));
  setColor(0, background);
  putTextAt(top + 1, left + 1, title);
}

}  // namespace kv

namespace kv {

void showMessageBox(std::string_view title, const std::vector<std::string>& lines) {
  constexpr int kTop = 8;
  constexpr int kLeft = 14;
  constexpr int kWidth = 52;
  // Text runs from column 17 to 62, leaving two blanks inside each border (columns 14 and 65).
  constexpr std::size_t kTextWidth = kWidth - 6;
  ScreenBuffer before{};
  saveRegion(1, 1, 25, 80, before);
  // Colour and cursor are read before drawWindow changes them.
  int foreground = currentForeground();
  int background = currentBackground();
  CursorState cursor = cursorState();
  // Two lines give height 6: title on row 9, rule on 10, lines on 11 and 12, prompt on 13, bottom
  // border on 14.
  int height = static_cast<int>(lines.size()) + 4;
  drawWindow(title, kTop, kLeft, kWidth, height, 15, 4);
  setColor(15, 4);
  int row = kTop + 3;
  // A line of 60 characters shows as "..." and its last 43, 46 in all.
  for (const std::string& line : lines) {
    // A long text (a device path) keeps its end, where its name is.
    std::string shown =
        line.size() <= kTextWidth ? line : "..." + line.substr(line.size() - (kTextWidth - 3));
    putTextAt(row++, kLeft + 3, shown);
  }
  putTextAt(row, kLeft + 3, "Press any key", false);
  waitKey();
  restoreRegion(1, 1, 25, 80, before);
  setColor(foreground, background);
  moveCursor(cursor.row, cursor.column);
  if (!cursor.visible)
    hideCursor();
}

}  // namespace kv
