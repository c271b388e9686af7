// The one interface through which the program reaches the machine: the
// terminal, the keyboard, the clock, the printer jobs, the serial port, the
// command interpreter and the sound.
#pragma once

#include <time.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenCells = kScreenRows * kScreenColumns;

// Screen memory: one cell word per cell, row by row; character code (CP437)
// in the low byte, attribute in the high byte.
using ScreenCells = std::array<std::uint16_t, kScreenCells>;

// The text cursor as the screen shows it (1-based row and column).
struct CursorState {
  int row = 1;
  int column = 1;
  bool visible = true;
  int firstScanLine = 6;
  int lastScanLine = 7;
};

// A key press in the PC key model: `character` != 0 is a key with a
// character (CP437 code); `character` == 0 is an extended key told by
// `scanCode` (Up 72, Down 80, Left 75, Right 77, PgUp 73, PgDn 81, Home 71,
// End 79, Ins 82, Del 83, F1..F10 59..68, Ctrl+Left 115, Ctrl+Right 116,
// Ctrl+End 117, Alt+C 46, Alt+R 19, ...).
struct Key {
  unsigned char character = 0;
  unsigned char scanCode = 0;
  bool operator==(const Key&) const = default;
};

// Local date and time of day.
struct DateTime {
  int year = 2000;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// A tone for the speaker: frequency in hertz (0: a rest), duration in milliseconds.
struct Tone {
  int hertz = 0;
  int milliseconds = 0;
};

// What a device did with a request.
struct DeviceOutcome {
  enum Kind { kDone, kWaiting, kFault };
  Kind kind = kDone;
  std::size_t taken = 0;  // bytes the device took
  std::string cause;      // kFault: why, in words ("Broken pipe", "Permission denied")
  std::string device;     // kFault: the entry and what it leads to ("com1 -> /dev/ttyUSB7")
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Shows the screen memory and the cursor.
  virtual void present(const ScreenCells& cells, const CursorState& cursor) = 0;
  // Waits up to `timeoutMs` (0: do not wait) for a key press.
  virtual std::optional<Key> readKey(int timeoutMs) = 0;
  // Monotonic count of PC timer ticks, 18.2 per second.
  virtual std::int64_t ticks() = 0;
  // Milliseconds from now until the tick count reaches `tick` (0 when it has),
  // so that a key wait can sleep until then.
  virtual int millisecondsUntilTick(std::int64_t tick);
  // The local date and time.
  virtual DateTime now() = 0;

  // ---- the devices: print jobs on lptN, the ready test, the drawer's serial port ----
  // Whether line printer `number` (the shop directory's lptN) accepts data now. No side
  // effect a printer or a reader can see: nothing is printed and a pipe gets no end of file
  // (a pipe or device it opens is kept for the print job that follows).
  virtual bool printerReady(int number) = 0;
  // Starts a print job on printer `number`; nothing is opened until the first bytes.
  // `retryCopy` names the file in which the program keeps the job as it is made
  // (every byte is in it before it is offered): a spool command or a pipe's
  // reader that must be given the job again is given it from there.
  virtual void beginPrintJob(int number, const std::string& retryCopy = {}) = 0;
  // Offers bytes of the current job, waiting up to `waitMs` for the printer to take them.
  // kWaiting: `taken` bytes went out and the printer takes no more now; offer the rest
  // again. kFault: the printer failed (the job is still open; offering the rest again
  // tries anew, and nothing taken is sent twice).
  virtual DeviceOutcome writePrintJob(std::string_view bytes, int waitMs) = 0;
  // Ends the current job: everything sent, the entry closed, a spool command exited
  // with status 0. kWaiting: call again; kFault: call again to retry, or abandon.
  virtual DeviceOutcome endPrintJob(int waitMs) = 0;
  // Gives up the rest of the current job (the printer gets nothing more of it).
  virtual void abandonPrintJob() = 0;
  // Writes bytes to the serial port "COM" + portText, waiting up to `waitMs`; kWaiting
  // with the bytes taken so far when it must wait longer.
  virtual DeviceOutcome writeSerialPort(const std::string& portText,
                                        std::string_view bytes,
                                        int waitMs) = 0;

  // ---- printer turns: one print job at a time on each printer, the till's and the
  // command line's alike ----
  // Takes printer `number`'s turn for the print job about to be tested and printed,
  // without waiting: true when this program holds it now (also when it already did),
  // false while another job holds it. Held until releasePrinterTurn.
  virtual bool takePrinterTurn(int /*number*/) { return true; }
  // Gives the turn back (nothing when none is held).
  virtual void releasePrinterTurn() {}

  // Writes a line to the system log (a printer's or a drawer's fault).
  virtual void logMessage(const std::string& line) = 0;

  // Whether the user has a command interpreter: a login shell that gives a
  // prompt (not nologin, false, true, nor one that cannot run).
  virtual bool commandInterpreterAvailable() { return true; }
  // Hands the terminal to the user's command interpreter until it ends.
  virtual void runCommandInterpreter() = 0;
  // Sounds the bell.
  virtual void bell() = 0;
  // Plays tones one after the other and returns when they have played.
  virtual void playTones(const std::vector<Tone>& tones) = 0;
  // Switches the keyboard's Num Lock state.
  virtual void setNumLock(bool on) = 0;
  // Whether the program keeps a copy of every print job on disk (under
  // unprinted/) for a retry and for printing later; a platform whose print
  // jobs go to standard output has nothing to print later.
  virtual bool keepsPrintoutCopies() const { return true; }
  // Whether a print job's bytes may be written (to its copy, then to the
  // printer) on a second thread while the program makes the next ones: only
  // a platform without the screen, whose waits service nothing.
  virtual bool writesPrintJobsBehind() const { return false; }
};

// The machine's clock, for the platforms that run on it: the PC timer ticks
// (18.2 a second) in a monotonic time, and the local date and time of day.
std::int64_t pcTicksOf(const timespec& monotonic);
// The first nanosecond of monotonic time that pcTicksOf counts as `tick`.
std::int64_t pcTickStartNanoseconds(std::int64_t tick);
DateTime localDateTime();

// The platform the program runs on (set by main or by a test).
Platform& platform();
void setPlatform(Platform* p);

}  // namespace kv
