// The text console: screen memory, cursor, current colour, text output with
// the fitting rule and scrolling, single keys, typed values, and line
// output to the printer and to text files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/data_file.h"
#include "console/print_job.h"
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

// Waits for one key press: a one-character text (character 0 for a key
// without a character).
std::string waitKey();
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
std::int16_t readFieldInteger();
double readFieldDouble();

// Sounds the bell.
void soundBell();

// ---- printer and text-file output -------------------------------------

// Line output with a column position: the printer (80 columns, the fitting
// rule) or a text file (no width). Every line end is CR LF.
class LineOutput {
 public:
  explicit LineOutput(int width) : width_(width) {}
  virtual ~LineOutput() = default;
  // Writes a text item (fitting rule when the output has a width), then a
  // line end if asked.
  void putText(std::string_view text, bool lineEnd = true);
  // Writes blanks up to column n (a line end first when already past it).
  void padTo(int column);
  // Writes n blanks.
  void skipColumns(int count);
  // Ends the line.
  void lineEnd();
  // The column where the next character goes (1-based).
  int column() const { return column_; }

 protected:
  void resetColumn() { column_ = 1; }
  virtual void emit(std::string_view bytes) = 0;

 private:
  void writeRaw(std::string_view bytes);
  void writeBlanks(int count);
  int width_;
  int column_ = 1;
};

// The console's printer output. Every printout is one print job on printer N
// (lptN): beginJob opens it, the lines go out as they are made (collected
// into batches that are sent when the program waits for a key, when the job
// ends, or when a batch is full), and endJob closes it. While the printer
// takes no data the screen is shown and the clock runs, in tick steps, up to
// the device time-out; keys typed meanwhile stay queued. A printer that fails
// (or takes nothing for the time-out) shows the printer error box over the
// screen with the fault's cause: a key sends the rest again (nothing twice),
// Esc gives up the rest of the job, and the screen is put back as it was.
// Every job is kept on disk as it is made (unprinted/KIND.prn): removed once
// printed; a job given up stays there whole for printing later.
class PrinterOutput : public LineOutput {
 public:
  PrinterOutput() : LineOutput(80) {}
  // Starts a print job on printer `number` for a printout of `kind`
  // ("invoice-1001", "report"); ends a job still open first.
  void beginJob(int number, const std::string& kind = "printout");
  // Sends everything, ends the job and closes the printer. False when the
  // job was given up at the printer error box.
  bool endJob();
  // Where the last job given up was kept ("unprinted/invoice-1001.prn"); ""
  // when the last job printed.
  const std::string& keptPrintout() const { return kept_; }
  bool inJob() const { return inJob_; }
  // Prints bytes as they are (a file copied to the printer): no fitting, no column.
  void putBytes(std::string_view bytes) { emit(bytes); }
  // Whether the current job was given up (its further lines go nowhere).
  bool jobGivenUp() const { return givenUp_; }
  // Sends the lines printed and not yet sent; a line not yet ended waits for
  // its end.
  void flush();
  // Sends everything not yet sent and ends the job (the program ends).
  void finish();
  // Drops what is pending and starts at column 1 (a fresh program).
  void reset();

 protected:
  void emit(std::string_view bytes) override;

 private:
  void startJob(int number, const std::string& kind);
  void send(std::string_view bytes);
  bool copied(std::string_view bytes);
  bool retryAfterFault(const DeviceOutcome& fault);
  PrintoutCopy copy_;
  std::string kept_;
  std::string pending_;
  std::string outgoing_;  // the batch being sent
  bool inJob_ = false;
  bool givenUp_ = false;
  bool sending_ = false;  // inside send: the key waits of the error box send nothing
  int jobPrinter_ = 0;    // the printer of the platform's current job; 0 when none
};

// The console's printer output (one for the program, keeps its column).
PrinterOutput& printer();

// A scratch text file (a report's work file) made line by line: the lines
// go out to a replacement of the file in pieces of about 1 MiB as they are
// made, and commit() puts the new file in place (see ScratchFileReplacement).
class TextFileOutput : public LineOutput {
 public:
  explicit TextFileOutput(std::string fileName);
  // Writes what is left and puts the file in place; throws FatalError.
  void commit();

 protected:
  void emit(std::string_view bytes) override;

 private:
  static constexpr std::size_t kPieceBytes = 1 << 20;
  ScratchFileReplacement file_;
  std::string piece_;
};

// ---- device waits --------------------------------------------------------

// Tick steps a device may go without taking data before it counts as failed.
int deviceTimeoutTicks();
void setDeviceTimeoutTicks(int ticks);
// Shows the screen and runs the clock: one step of a device wait (no key is read).
void serviceDeviceWait();
// Writes bytes to the serial port "COM" + portText, waiting in tick steps up to
// the time-out; kDone, or kFault with its cause (a time-out included).
DeviceOutcome sendToSerialPort(const std::string& portText, std::string_view bytes);

// Writes a line of the program's text to the system log.
void logLine(const std::string& text);

// Resets the console (screen, colour, cursor, printer column) for a fresh program.
void resetConsole();

}  // namespace kv
