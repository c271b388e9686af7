// Direct screen primitives: region copies, attributes, text at the cursor,
// the clock, the printer test and its error box, Num Lock, and the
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

// The main menu's full-screen copy; the report selection restores it too.
extern ScreenBuffer menuScreenBuffer;

// Copies the cell words of the rectangle (corners included) into buffer.
void saveRegion(int top, int left, int bottom, int right, std::span<std::uint16_t> buffer);
// Copies buffer back into the rectangle.
void restoreRegion(int top, int left, int bottom, int right, std::span<const std::uint16_t> buffer);
// The same on display page 0, which is always the page shown.
inline void saveRegionPage0(int top, int left, int bottom, int right, std::span<std::uint16_t> buffer) {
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

// Writes text into cells from the cursor on, with attribute (255: keep);
// the cursor does not move.
void putTextAtCursor(std::string_view text, int attribute);

// ---- clock ------------------------------------------------------------

// Starts the clock at (row, column), or moves it there.
void clockOn(int row, int column, int attribute);
// Stops the clock; the last time shown stays.
void clockOff();
bool clockRunning();
// One timer tick of the clock.
void clockTickStep();
// Runs the tick step for every PC tick that passed up to `nowTicks`.
void clockCatchUp(std::int64_t nowTicks);
// The tick at which the clock's tick step next writes its cells (after the
// last catch-up); nothing while the clock is off.
std::optional<std::int64_t> clockChangeDueTick();
// The 11-character clock text for a time of day ("01:05:09 pm").
std::string clockText(int hours, int minutes, int seconds);

// ---- devices ----------------------------------------------------------

// Whether printer n accepts data.
bool printerReady(int printerNumber);
// The printer error box; returns the key pressed (one character, as waitKey gives it).
// A cause, when given, is shown in one line under the box's texts.
std::string showPrinterError(const std::string& cause = {});
void numLockOn();
void numLockOff();

// ---- rectangle routines (page -1 is the page shown) --------------------

void drawBox(int top, int left, int bottom, int right, int style, int attribute, int page = -1);
void fillRect(int top, int left, int bottom, int right, int attribute, int page = -1);
void colourRect(int top, int left, int bottom, int right, int attribute, int page = -1);
// Replaces the characters of text by the screen's from (row, column) on.
void readScreenText(int row, int column, std::string& text);
void scrollRectUp(int top, int left, int bottom, int right, int lines, int page = -1);

// Resets the clock state for a fresh program.
void resetScreenPrimitives();

}  // namespace kv
