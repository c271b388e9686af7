// Direct screen primitives: region copies, attributes, text at the cursor and the
// rectangle routines. They write screen memory directly and leave the
// console's cursor and colour alone.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kv {

// The keep-attribute value: only characters are written.
inline constexpr int kKeepAttribute = 255;

// Full-screen copy: slots 0 to 2001, 2000 words used.
using ScreenBuffer = std::array<std::uint16_t, 2002>;

// Copies the cell words of the rectangle (corners included) into buffer.
void saveRegion(int top, int left, int bottom, int right, std::span<std::uint16_t> buffer);
// Copies buffer back into the rectangle.
void restoreRegion(int top, int left, int bottom, int right, std::span<const std::uint16_t> buffer);
// The same on display page 0, which is always the page shown.
inline void saveRegionPage0(int top,
                            int left,
                            int bottom,
                            int right,
                            std::span<std::uint16_t> buffer) {
  saveRegion(top, left, bottom, right, buffer);
}
inline void restoreRegionPage0(int top,
                               int left,
                               int bottom,
                               int right,
                               std::span<const std::uint16_t> buffer) {
  restoreRegion(top, left, bottom, right, buffer);
}

// (foreground mod 16) + 128 if foreground >= 16 + 16 * (background mod 8).
int makeAttribute(int foreground, int background);

// Writes character c into the cell at (row, column) with attribute (255: keep the cell's).
void putCharacterAt(int row, int column, unsigned char c, int attribute);
// Writes text into cells from the cursor on, with attribute (255: keep);
// the cursor does not move.
void putTextAtCursor(std::string_view text, int attribute);

// ---- rectangle routines (page -1 is the page shown) --------------------

void drawBox(int top, int left, int bottom, int right, int style, int attribute, int page = -1);
void fillRect(int top, int left, int bottom, int right, int attribute, int page = -1);
void colourRect(int top, int left, int bottom, int right, int attribute, int page = -1);
// Replaces the characters of text by the screen's from (row, column) on.
void readScreenText(int row, int column, std::string& text);
void scrollRectUp(int top, int left, int bottom, int right, int lines, int page = -1);

// Resets the screen buffers and the clock for a fresh program.
void resetScreenPrimitives();

}  // namespace kv
