// The text console: screen memory, cursor, current colour, text output with
// the fitting rule and scrolling, single keys, typed values, and line
// output to the printer and to text files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace kv {

// ---- screen memory ----------------------------------------------------

// The single screen memory (2000 cell words, row by row). A reference taken
// is used before the next key wait, which shows what was written through it.
ScreenCells& screenMemory();
// Cell word at (row, column), 1-based.
std::uint16_t cellAt(int row, int column);
void setCellAt(int row, int column, std::uint16_t word);
// Character code and attribute of the cell at (row, column).
int screenCharAt(int row, int column);
int screenAttributeAt(int row, int column);
// The characters of row `row`, columns `column` onwards, `count` of them.
std::string screenTextAt(int row, int column, int count);

// ---- colour and cursor ------------------------------------------------

// Sets the current colour (foreground 0-31, background 0-15); other values
// stop the program with "Illegal function call".
void setColor(int foreground, int background);
int currentForeground();
int currentBackground();
// The attribute byte of the current colour.
int currentAttribute();

// Places the cursor; a coordinate of 0 keeps its value.
void moveCursor(int row, int column = 0);
// Hides or shows the cursor, first moving it when row/column are given.
void hideCursor(int row = 0, int column = 0);
void showCursor(int row = 0, int column = 0);
bool cursorVisible();
// Sets the cursor's first and last scan line (0 to 31).
void setCursorShape(int firstScanLine, int lastScanLine);
int cursorFirstScanLine();
int cursorLastScanLine();
// Puts the cursor in the pending column 81 of a row, as after writing in column 80.
void moveCursorToPendingColumn(int row);
// Where the next character goes (resolves the pending column 81).
int cursorRow();
int cursorColumn();
// The row whose pending column 81 the cursor stands in; 0 when it stands in a column.
int pendingCursorRow();
// The cursor as the screen shows it.
CursorState cursorState();

// ---- text output ------------------------------------------------------

// Writes text at the cursor in the current colour (fitting rule, control
// characters, pending column 81, scrolling of rows 1-24), then a line end
// when `lineEnd` is set.
void putText(std::string_view text, bool lineEnd = true);
// Writes text at (row, column): moveCursor then putText.
void putTextAt(int row, int column, std::string_view text, bool lineEnd = true);
// Writes blanks up to column n (a line end first when already past it).
void padTo(int column);
// Writes n blanks.
void skipColumns(int count);
// Fills rows 1-24 with blanks in the current colour; cursor to (1, 1).
void clearScreen();
// The patterned desk: `count` light shades (character 176) written from (1, 1)
// in the colour, then a line end; 2000 leave rows 1-23 patterned, row 24 blank.
void paintShade(int foreground, int background, int count = 2000);

// ---- keyboard ---------------------------------------------------------

// Milliseconds of one PC timer tick (18.2 per second): the step of every wait.
constexpr int kTickMilliseconds = 55;

// Waits for one key press: a one-character text (character 0 for a key
// without a character).
std::string waitKey();
// What waitKey gives for Esc.
inline constexpr std::string_view kEscapeKey = "\x1b";
// Returns at once: "" when no key waits, one character for a key with a
// character, or character 0 followed by the scan code. An idle poll (a loop
// that has nothing to do between polls) may wait up to one tick for a key,
// so that such loops do not keep a processor busy.
std::string pollKey(bool idle = false);
// Waits for one key press and gives it in the PC key model, sleeping until
// a key comes or the clock's cells are due to change.
Key waitForKey();
// Returns a waiting key, if any, without waiting (idle: up to one tick).
std::optional<Key> pollForKey(bool idle = false);
// Runs the clock and shows the screen: the body of every key wait. Called
// by every loop that waits for keys on its own.
void serviceWait();

// Typed values, read at the cursor with the line editor: no prompt, one
// value; rejected entries show "Redo from start" and are typed again.
std::string readFieldText();
// A text whose value is stored (a customer's fields, an item's description):
// a control character (codes 0 to 31 and 127) is refused on its key with the
// bell, nothing inserted; Backspace, Tab, Esc, Enter and Ctrl+C keep their work.
std::string readStoredFieldText();
std::int16_t readFieldInteger();
// As readFieldInteger, but a number that is not whole (1.5) is refused;
// 2.0 is whole.
std::int16_t readFieldWholeNumber();
double readFieldDouble();

// Sounds the bell.
void soundBell();

// ---- Num Lock --------------------------------------------------------------

// Switches Num Lock on (the register's number keys) and off again.
void numLockOn();
void numLockOff();

// ---- boxes over any screen ------------------------------------------------

// Runs `show` (a box over whatever screen is up, waiting for a key), then
// puts the screen memory, the colour and the cursor back as they were; what
// `show` returned.
std::string showOverConsole(const std::function<std::string()>& show);

// ---- device waits --------------------------------------------------------

// Shows the screen and runs the clock: one step of a device wait (no key is read).
void serviceDeviceWait();

// Writes a line of the program's text to the system log.
void logLine(const std::string& text);

// Resets the console (screen, colour, cursor, printer column) for a fresh program.
void resetConsole();

// What the printer output adds to the console, which it lies above: the
// batches it sends at every key wait, and its reset with the console's.
struct ConsoleServices {
  void (*beforeWait)() = nullptr;
  void (*onReset)() = nullptr;
};
void setConsoleServices(ConsoleServices services);

}  // namespace kv
