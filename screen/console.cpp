#include "screen/console.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "screen/clock.h"
#include "numbers/errors.h"
#include "screen/screen.h"
#include "platform/cp437.h"

namespace kv {

namespace {

// The longest sleep of a key wait when nothing on the screen is due to change.
constexpr int kNothingDueMilliseconds = 60'000;
// Rows of the text window, which scrolls and clears.
constexpr int kTextWindowRows = 24;

// A fresh screen: blanks in white on black.
ScreenCells blankScreen() {
  ScreenCells cells;
  cells.fill(0x0720);
  return cells;
}

struct ConsoleState {
  ScreenCells cells = blankScreen();
  int foreground = 7;
  int background = 0;
  int row = 1;
  int column = 1;  // 81: the pending column after writing in column 80
  bool visible = true;
  int firstScanLine = 6;
  int lastScanLine = 7;
};

ConsoleState state;

// What the platform showed last, so that a key wait in which nothing
// changed does not show the screen again.
struct Presented {
  const Platform* platform = nullptr;
  ScreenCells cells{};
  CursorState cursor;
};

Presented presented;

// Set by everything that may write screen memory since the last key wait:
// when it is clear and the cursor stands as shown, the wait has nothing to
// compare or show.
bool screenTouched = true;

bool sameCursor(const CursorState& a, const CursorState& b) {
  return a.row == b.row && a.column == b.column && a.visible == b.visible &&
         a.firstScanLine == b.firstScanLine && a.lastScanLine == b.lastScanLine;
}

int attributeOf(int foreground, int background) {
  return (foreground & 15) | (foreground >= 16 ? 128 : 0) | ((background & 7) << 4);
}

std::uint16_t blankCell() {
  return static_cast<std::uint16_t>(32 | (currentAttribute() << 8));
}

// Scrolls rows 1-24 up by one; row 24 becomes blank in the current colour.
void scrollTextWindow() {
  screenTouched = true;
  auto& cells = state.cells;
  std::copy(cells.begin() + kScreenColumns, cells.begin() + kTextWindowRows * kScreenColumns,
            cells.begin());
  std::fill(cells.begin() + (kTextWindowRows - 1) * kScreenColumns,
            cells.begin() + kTextWindowRows * kScreenColumns, blankCell());
}

// The console's line end: next row, scrolling at rows 24 and 25.
void screenLineEnd() {
  if (state.row >= kTextWindowRows) {
    scrollTextWindow();
    state.row = kTextWindowRows;
  } else {
    ++state.row;
  }
  state.column = 1;
}

// Writes one printable character at the cursor in the current colour.
void writeCharacter(unsigned char c) {
  if (state.column > kScreenColumns)
    screenLineEnd();
  state.cells[(state.row - 1) * kScreenColumns + (state.column - 1)] =
      static_cast<std::uint16_t>(c | (currentAttribute() << 8));
  screenTouched = true;
  ++state.column;
}

// Acts on one character written with putText.
void writeOrAct(unsigned char c) {
  switch (c) {
    case 7:
      soundBell();
      break;
    case 9:
      do
        writeCharacter(' ');
      while ((state.column - 1) % 8 != 0);
      break;
    case 10:
    case 13:
      screenLineEnd();
      break;
    case 11:
      state.row = 1;
      state.column = 1;
      break;
    case 12:
      clearScreen();
      break;
    case 28:
      if (state.column < kScreenColumns)
        ++state.column;
      break;
    case 29:
      if (state.column > 1)
        --state.column;  // from the pending column 81 to column 80
      break;
    case 30:
      state.row = std::max(state.row - 1, 1);
      break;
    case 31:
      if (state.row < kTextWindowRows)
        ++state.row;  // row 25 stays where it is
      break;
    default:
      writeCharacter(c);
      break;
  }
}

}  // namespace

// ---- screen memory ------------------------------------------------------

ScreenCells& screenMemory() {
  screenTouched = true;
  return state.cells;
}

std::uint16_t cellAt(int row, int column) {
  return state.cells[(row - 1) * kScreenColumns + (column - 1)];
}

void setCellAt(int row, int column, std::uint16_t word) {
  screenTouched = true;
  state.cells[(row - 1) * kScreenColumns + (column - 1)] = word;
}

int screenCharAt(int row, int column) {
  return cellAt(row, column) & 0xFF;
}

int screenAttributeAt(int row, int column) {
  return cellAt(row, column) >> 8;
}

std::string screenTextAt(int row, int column, int count) {
  std::string text;
  int offset = (row - 1) * kScreenColumns + (column - 1);
  for (int i = 0; i < count && offset + i < kScreenCells; ++i)
    text.push_back(static_cast<char>(state.cells[offset + i] & 0xFF));
  return text;
}

// ---- colour and cursor --------------------------------------------------

void setColor(int foreground, int background) {
  if (foreground < 0 || foreground > 31 || background < 0 || background > 15)
    fail("Illegal function call");
  state.foreground = foreground;
  state.background = background;
}

int currentForeground() {
  return state.foreground;
}
int currentBackground() {
  return state.background;
}
int currentAttribute() {
  return attributeOf(state.foreground, state.background);
}

void moveCursor(int row, int column) {
  if (row < 0 || row > kScreenRows || column < 0 || column > kScreenColumns)
    fail("Illegal function call");
  if (row > 0)
    state.row = row;
  if (column > 0)
    state.column = column;
  else if (state.column > kScreenColumns)
    state.column = kScreenColumns;
}

void hideCursor(int row, int column) {
  if (row > 0 || column > 0)
    moveCursor(row, column);
  state.visible = false;
}

void showCursor(int row, int column) {
  if (row > 0 || column > 0)
    moveCursor(row, column);
  state.visible = true;
}

bool cursorVisible() {
  return state.visible;
}

void setCursorShape(int firstScanLine, int lastScanLine) {
  if (firstScanLine < 0 || firstScanLine > 31 || lastScanLine < 0 || lastScanLine > 31)
    fail("Illegal function call");
  state.firstScanLine = firstScanLine;
  state.lastScanLine = lastScanLine;
}

int cursorFirstScanLine() {
  return state.firstScanLine;
}
int cursorLastScanLine() {
  return state.lastScanLine;
}

void moveCursorToPendingColumn(int row) {
  state.row = row;
  state.column = kScreenColumns + 1;
}

int cursorRow() {
  if (state.column <= kScreenColumns)
    return state.row;
  return state.row >= kTextWindowRows ? kTextWindowRows : state.row + 1;
}

int cursorColumn() {
  return state.column <= kScreenColumns ? state.column : 1;
}

int pendingCursorRow() {
  return state.column > kScreenColumns ? state.row : 0;
}

CursorState cursorState() {
  return CursorState{cursorRow(), cursorColumn(), state.visible, state.firstScanLine,
                     state.lastScanLine};
}

// ---- text output ----------------------------------------------------------

void putText(std::string_view text, bool lineEnd) {
  int columnsLeft = kScreenColumns - state.column + 1;
  if (!text.empty() && static_cast<int>(text.size()) > columnsLeft && state.column != 1)
    screenLineEnd();
  for (char c : text)
    writeOrAct(static_cast<unsigned char>(c));
  if (lineEnd)
    screenLineEnd();
}

void putTextAt(int row, int column, std::string_view text, bool lineEnd) {
  moveCursor(row, column);
  putText(text, lineEnd);
}

void padTo(int column) {
  if (state.column > column)
    screenLineEnd();
  while (state.column < column)
    writeCharacter(' ');
}

void skipColumns(int count) {
  for (int i = 0; i < count; ++i)
    writeCharacter(' ');
}

void clearScreen() {
  screenTouched = true;
  std::fill(state.cells.begin(), state.cells.begin() + kTextWindowRows * kScreenColumns,
            blankCell());
  state.row = 1;
  state.column = 1;
}

void paintShade(int foreground, int background, int count) {
  setColor(foreground, background);
  moveCursor(1, 1);
  putText(std::string(count, '\xB0'));
}

void soundBell() {
  platform().bell();
}

// ---- keyboard ---------------------------------------------------------------

namespace {

// The one present path: runs the clock's tick steps that are due and shows
// the screen when it differs from what was shown last, recording what it showed.
void presentScreen() {
  Platform& p = platform();
  clockCatchUp(p.ticks());
  CursorState cursor = cursorState();
  bool touched = screenTouched;
  screenTouched = false;
  if (presented.platform == &p && sameCursor(presented.cursor, cursor) &&
      (!touched || presented.cells == state.cells))
    return;
  p.present(state.cells, cursor);
  presented.platform = &p;
  presented.cells = state.cells;
  presented.cursor = cursor;
}

// How long a key wait may sleep once the screen is shown: until the clock's
// cells change next, or, with the clock off, until a key comes (woken now and
// then all the same).
int idleWaitMilliseconds() {
  std::optional<std::int64_t> due = clockChangeDueTick();
  if (!due)
    return kNothingDueMilliseconds;
  return std::clamp(platform().millisecondsUntilTick(*due), 1, kNothingDueMilliseconds);
}

// Set by the printer output.
ConsoleServices services;

}  // namespace

void setConsoleServices(ConsoleServices given) {
  services = given;
}

void serviceWait() {
  if (services.beforeWait)
    services.beforeWait();
  presentScreen();
}

Key waitForKey() {
  for (;;) {
    serviceWait();
    if (auto key = platform().readKey(idleWaitMilliseconds()))
      return *key;
  }
}

std::optional<Key> pollForKey(bool idle) {
  serviceWait();
  return platform().readKey(idle ? kTickMilliseconds : 0);
}

std::string waitKey() {
  Key key = waitForKey();
  return std::string(1, static_cast<char>(key.character));
}

std::string pollKey(bool idle) {
  auto key = pollForKey(idle);
  if (!key)
    return {};
  if (key->character != 0)
    return std::string(1, static_cast<char>(key->character));
  return std::string{'\0', static_cast<char>(key->scanCode)};
}

// ---- Num Lock ----------------------------------------------------------------------

void numLockOn() {
  platform().setNumLock(true);
}

void numLockOff() {
  platform().setNumLock(false);
}

// ---- boxes over any screen --------------------------------------------------------

std::string showOverConsole(const std::function<std::string()>& show) {
  ConsoleState before = state;
  std::string answer = show();
  state = before;
  screenTouched = true;
  return answer;
}

// ---- device waits ---------------------------------------------------------------

void serviceDeviceWait() {
  presentScreen();
}

void logLine(const std::string& text) {
  platform().logMessage(cp437ToUtf8(text));
}

void resetConsole() {
  state = ConsoleState{};
  presented = Presented{};
  screenTouched = true;
  if (services.onReset)
    services.onReset();
}

}  // namespace kv
