// The window frame of every screen: cleared rectangle, double border,
// title row with its rule, and the solid shadow.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// Draws a window covering rows top..top+height, columns left..left+width-1;
// leaves the colour 0 on background and the cursor at (top + 2, 1).
void drawWindow(std::string_view title,
                int top,
                int left,
                int width,
                int height,
                int borderColour,
                int background);

// A line of a message window: where it stands and whether the cursor goes
// to the next line after it.
struct MessageLine {
  int row;
  int column;
  std::string_view text;
  bool lineEnd = true;
};
// A window of fixed lines, as the screens' one-key notices are: the window
// (as drawWindow takes it), the colour of the lines, and the lines.
struct MessageWindow {
  std::string_view title;
  int top, left, width, height;
  int borderColour, background;
  int textColour, textBackground;
  std::span<const MessageLine> lines;
};
// Draws the window and its lines, leaving the lines' colour set.
void drawMessageWindow(const MessageWindow& window);
// Draws the window and waits for a key; the key.
std::string showMessageWindow(const MessageWindow& window);

// A message box over the screen: the title, the lines (a long one keeps its
// end) and "Press any key"; after the key the screen is put back as it was.
void showMessageBox(std::string_view title, const std::vector<std::string>& lines);

}  // namespace kv
