#include "console/screen.h"

#include <algorithm>

#include "console/console.h"
#include "console/window.h"

namespace kv {

ScreenBuffer menuScreenBuffer{};

namespace {

// ---- cells --------------------------------------------------------------

// Word offset of (row, column) in screen memory.
int offsetOf(int row, int column) {
  // With 80 columns, (1, 1) gives 0 and (2, 1) gives 80. A column past the right edge lands in the
  // next row.
  return (row - 1) * kScreenColumns + (column - 1);
}

// Whether an attribute argument is the keep-attribute value (255, or -1 as a 16-bit value).
bool keepsAttribute(int attribute) {
  // The mask makes -1 and 255 the same value, since both have 0xFF as their low byte.
  return (attribute & 0xFF) == kKeepAttribute;
}

// Writes character c into the cell at offset, with attribute or keeping the cell's.
void writeCell(int offset, unsigned char c, int attribute) {
  if (offset < 0 || offset >= kScreenCells)
    return;
  std::uint16_t& cell = screenMemory()[offset];
  // Attribute 0x1F with 'A' (0x41) gives the word 0x1F41; with 255 the cell's own high byte stays.
  std::uint16_t high = keepsAttribute(attribute)
                           ? (cell & 0xFF00)
                           : static_cast<std::uint16_t>((attribute & 0xFF) << 8);
  cell = static_cast<std::uint16_t>(high | c);
}

// Copies a rectangle of screen memory into buffer, row by row.
void copyOut(int top, int left, int bottom, int right, std::span<std::uint16_t> buffer) {
  const ScreenCells& cells = screenMemory();
  // Runs on across rows without gaps, so buffer needs height times width words: 25 by 80 takes
  // 2000.
  std::size_t word = 0;
  for (int row = top; row <= bottom; ++row)
    for (int column = left; column <= right; ++column)
      buffer[word++] = cells[offsetOf(row, column)];
}

// Copies buffer back into a rectangle of screen memory, row by row.
void copyIn(int top, int left, int bottom, int right, std::span<const std::uint16_t> buffer) {
  ScreenCells& cells = screenMemory();
  std::size_t word = 0;
  // Must walk the cells in the same order as copyOut, and over a rectangle of the same size, or
  // the words land in other cells.
  for (int row = top; row <= bottom; ++row)
    for (int column = left; column <= right; ++column)
      cells[offsetOf(row, column)] = buffer[word++];
}

// ---- clock ----------------------------------------------------------------

// PC ticks of one second between two tick steps that advance the time.
constexpr int kTicksPerSecond = 18;
// Start values of the two second corrections.
constexpr int kFiveSecondCorrection = 5;
constexpr int kLongCorrection = 375;
// Beyond this many ticks since the last catch-up (about a minute, e.g. after
// a command prompt had the terminal), the time is read again instead.
constexpr std::int64_t kMaxCatchUpTicks = 1092;
// Length of the clock's display text.
constexpr int kClockTextLength = 11;

struct ClockState {
  bool installed = false;
  int row = 1;
  int column = 1;
  int attribute = 7;
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  int countdown = 1;
  int fiveSecondCounter = kFiveSecondCorrection;
  int longCounter = kLongCorrection;
  bool ticksKnown = false;
  std::int64_t lastTicks = 0;
};

ClockState clockState;

// Reads the system time into the clock's own time.
void readClockTime() {
  DateTime now = platform().now();
  clockState.hours = now.hour;
  clockState.minutes = now.minute;
  clockState.seconds = now.second;
}

// One step of a correction counter: true when this tick is the extra one.
bool correctionTakesTick(ClockState& clock, int& counter, int startValue) {
  --counter;
  if (counter == 0) {
    clock.countdown = 1;
    return true;
  }
  if (counter < 0)
    counter = startValue;
  return false;
}

// One tick of the countdown and its two second corrections: true when the
// tick advances the time by a second (the countdown then starts again).
bool countTick(ClockState& clock) {
  if (--clock.countdown != 0)
    return false;
  if (correctionTakesTick(clock, clock.fiveSecondCounter, kFiveSecondCorrection))
    return false;
  if (correctionTakesTick(clock, clock.longCounter, kLongCorrection))
    return false;
  clock.countdown = kTicksPerSecond;
  return true;
}

// Advances the clock's time by one second (hours wrap after 23).
void advanceOneSecond() {
  if (++clockState.seconds < 60)
    return;
  clockState.seconds = 0;
  if (++clockState.minutes < 60)
    return;
  clockState.minutes = 0;
  clockState.hours = (clockState.hours + 1) % 24;
}

// Writes the clock text into its 11 cells with the clock's attribute.
void showClock() {
  std::string text = clockText(clockState.hours, clockState.minutes, clockState.seconds);
  int offset = offsetOf(clockState.row, clockState.column);
  for (int i = 0; i < kClockTextLength; ++i)
    writeCell(offset + i, static_cast<unsigned char>(text[i]), clockState.attribute);
}

// Reads the time again and shows it at once: countdown 1 and one tick step;
// when a second correction takes that tick, the next step follows at once.
void restartClockTime() {
  readClockTime();
  clockState.countdown = 1;
  do
    clockTickStep();
  while (clockState.countdown == 1);
}

// Two decimal digits.
std::string twoDigits(int value) {
  return std::string{static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

// ---- box styles -----------------------------------------------------------

struct BoxStyle {
  unsigned char horizontal, vertical, topLeft, topRight, bottomLeft, bottomRight;
};

// Indexed by style - 1. Styles 3 and 4 mix the first two: 3 has the horizontal of 2 and the
// vertical of 1, 4 the reverse.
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
  // Style 42, for example, draws the whole frame in '*'.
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

int makeAttribute(int foreground, int background) {
  // Foreground 30 on background 4 gives 14 + 128 + 64 = 206. Foreground 31 on background 7 gives
  // 255, which writeCell takes as keep.
  return (foreground % 16) + (foreground >= 16 ? 128 : 0) + 16 * (background % 8);
}

void putTextAtCursor(std::string_view text, int attribute) {
  int offset = offsetOf(cursorRow(), cursorColumn());
  // Text too long for the row runs on into the next one; past the last cell writeCell drops it.
  for (char c : text)
    writeCell(offset++, static_cast<unsigned char>(c), attribute);
}

// ---- clock ----------------------------------------------------------------------

void clockOn(int row, int column, int attribute) {
  clockState.row = row;
  clockState.column = column;
  clockState.attribute = attribute;
  restartClockTime();
  clockState.installed = true;
  clockState.ticksKnown = true;
  clockState.lastTicks = platform().ticks();
}

void clockOff() {
  clockState.installed = false;
}

bool clockRunning() {
  return clockState.installed;
}

void clockTickStep() {
  if (!countTick(clockState))
    return;
  advanceOneSecond();
  showClock();
}

void clockCatchUp(std::int64_t nowTicks) {
  std::int64_t passed = nowTicks - clockState.lastTicks;
  bool known = clockState.ticksKnown;
  clockState.ticksKnown = true;
  clockState.lastTicks = nowTicks;
  if (!known || !clockState.installed || passed <= 0)
    return;
  if (passed > kMaxCatchUpTicks) {
    restartClockTime();
    return;
  }
  for (std::int64_t i = 0; i < passed; ++i)
    clockTickStep();
}

std::optional<std::int64_t> clockChangeDueTick() {
  if (!clockState.installed || !clockState.ticksKnown)
    return std::nullopt;
  // The ticks counted on a copy, the extra ones of the corrections included.
  ClockState next = clockState;
  std::int64_t ticks = 1;
  while (!countTick(next))
    ++ticks;
  return clockState.lastTicks + ticks;
}

std::string clockText(int hours, int minutes, int seconds) {
  int hour12 = hours % 12 == 0 ? 12 : hours % 12;
  return twoDigits(hour12) + ":" + twoDigits(minutes) + ":" + twoDigits(seconds) + " " +
         (hours < 12 ? "a" : "p") + "m";
}

// ---- devices --------------------------------------------------------------------

namespace {

// The cause of a printer fault in one line under the printer error box, in
// the box's colours: as wide as the box, or wider up to the screen's edge,
// where a longer text is cut.
void showCauseUnderBox(const std::string& cause) {
  constexpr int kRow = 14, kLeft = 11, kBoxWidth = 32;
  constexpr std::size_t kMost = kScreenColumns - kLeft + 1;
  std::string line = " " + cause + " ";
  if (line.size() > kMost)
    line.resize(kMost);
  if (line.size() < kBoxWidth)
    line.resize(kBoxWidth, ' ');
  setColor(1, 15);
  putTextAt(kRow, kLeft, line, false);
}

}  // namespace

bool printerReady(int printerNumber) {
  if (printerNumber < 1)
    return false;
  return platform().printerReady(printerNumber);
}

std::string showPrinterError(const std::string& cause) {
  drawWindow("  ] SYSTEMS PRINTING ERROR [", 7, 11, 32, 6, 0, 15);
  setColor(1, 15);
  putTextAt(10, 14, "Printer Is Not Responding");
  putTextAt(11, 14, "Please Check All Switches,");
  putTextAt(12, 14, "Cables and Paper Supply.");
  if (!cause.empty())
    showCauseUnderBox(cause);
  setColor(4, 15);
  putTextAt(13, 14, "[Press Any Key When Ready]", false);
  return waitKey();
}

void numLockOn() {
  platform().setNumLock(true);
}

void numLockOff() {
  platform().setNumLock(false);
}

// ---- rectangle routines ---------------------------------------------------------

void drawBox(int top, int left, int bottom, int right, int style, int attribute, int /*page*/) {
  BoxStyle box = boxStyle(style);
  writeCell(offsetOf(top, left), box.topLeft, attribute);
  // Leaves out both corners, which have their own characters.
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
  // Here 255 is an attribute like the others, not the keep value.
  auto high = static_cast<std::uint16_t>((attribute & 0xFF) << 8);
  for (int row = top; row <= bottom; ++row)
    for (int column = left; column <= right; ++column) {
      std::uint16_t& cell = cells[offsetOf(row, column)];
      cell = static_cast<std::uint16_t>(high | (cell & 0xFF));
    }
}

void readScreenText(int row, int column, std::string& text) {
  const ScreenCells& cells = screenMemory();
  int offset = offsetOf(row, column);
  // The length of text sets how many cells are read; characters beyond the end of the screen stay
  // unchanged.
  for (std::size_t i = 0; i < text.size() && offset < kScreenCells; ++i, ++offset)
    text[i] = static_cast<char>(cells[offset] & 0xFF);
}

void scrollRectUp(int top, int left, int bottom, int right, int lines, int /*page*/) {
  // A count above the height blanks the whole rectangle.
  lines = std::min(lines, bottom - top + 1);
  if (lines <= 0)
    return;
  ScreenCells& cells = screenMemory();
  // Goes downwards so that a row is read before it is overwritten. Rows 5 to 10 scrolled by 2:
  // rows 7 to 10 move to 5 to 8, then 9 and 10 are blanked.
  for (int row = top; row <= bottom - lines; ++row)
    for (int column = left; column <= right; ++column)
      cells[offsetOf(row, column)] = cells[offsetOf(row + lines, column)];
  // The freed rows lose their characters but keep their colours.
  for (int row = bottom - lines + 1; row <= bottom; ++row)
    for (int column = left; column <= right; ++column)
      writeCell(offsetOf(row, column), ' ', kKeepAttribute);
}

// ---- reset ----------------------------------------------------------------------

void resetScreenPrimitives() {
  menuScreenBuffer.fill(0);
  clockState = ClockState{};
}

}  // namespace kv
