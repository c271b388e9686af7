// The window frame of every screen: cleared rectangle, double border,
// title row with its rule, and the solid shadow.
#pragma once

#include <string_view>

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

}  // namespace kv
