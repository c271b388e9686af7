// The window frame of every screen: cleared rectangle, double border,
// title row with its rule, and the solid shadow.
#pragma once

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

// A message box over the screen: the title, the lines (a long one keeps its
// end) and "Press any key"; after the key the screen is put back as it was.
void showMessageBox(std::string_view title, const std::vector<std::string>& lines);

}  // namespace kv
