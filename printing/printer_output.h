// Print jobs and the serial port: line output with a column (the printer
// and the report's work file), the console's printer output with its job
// copy, retries and the printer error box, and the drawer's serial port.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "numbers/format.h"
#include "printing/behind_stage.h"
#include "printing/print_job.h"
#include "files/safe_file.h"
#include "platform/platform.h"

namespace kv {

// Line output with a column position: the printer (80 columns, the fitting
// rule) or a text file (no width). Every line end is CR LF.
class LineOutput {
 public:
  // `blankControls`: each control character of a text item goes out as a
  // blank (a printer, where the shop's texts must not act as commands).
  explicit LineOutput(int width, bool blankControls = false)
      : width_(width), blankControls_(blankControls) {}
  virtual ~LineOutput() = default;
  // Writes a text item (fitting rule when the output has a width), then a
  // line end if asked.
  void putText(std::string_view text, bool lineEnd = true);
  // Writes the values laid out by `mask` as a text item, then a line end.
  virtual void putMaskLine(const ParsedMask& mask, std::initializer_list<MaskValue> values);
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
  void setColumn(int column) { column_ = column; }
  int width() const { return width_; }
  virtual void emit(std::string_view bytes) = 0;
  // Emits a text that fits on the line and then the line end.
  virtual void emitLine(std::string_view text);

 private:
  void writeRaw(std::string_view bytes);
  void writeBlanks(int count);
  int width_;
  bool blankControls_;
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
  // The texts printed are the shop's data: a control character in one goes
  // out as a blank; the line ends and putBytes' bytes go out as they are.
  PrinterOutput() : LineOutput(80, true) {}
  // Starts a print job on printer `number` for a printout of `kind`
  // ("invoice-1001", "report"); ends a job still open first.
  void beginJob(int number, const std::string& kind = "printout");
  // Takes printer `number`'s turn for the job that follows (taken before the
  // printer test, held until the job ends): at once when no other printout
  // runs on that printer; else a box says the printer is busy while the
  // turn is tried again each tick, the screen shown and the clock running,
  // until the turn comes (true) or Esc gives the job up (false; the job then
  // goes to its kept copy only). A turn already held answers at once.
  bool awaitTurn(int number);
  // Gives a turn taken for a job that did not follow back (not during a job).
  void releaseTurn();
  // Sends everything, ends the job and closes the printer. False when the
  // job was given up at the printer error box.
  bool endJob();
  // Where the last job given up was kept ("unprinted/invoice-1001.prn"); ""
  // when the last job printed.
  const std::string& keptPrintout() const { return kept_; }
  // Prints bytes as they are (a file copied to the printer, the printer's own
  // commands): no fitting, no column, no blanks for control characters.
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
  // Lines printed from now on are collected instead of sent, starting at
  // column 1, until endCapture gives their bytes (a printout made first and
  // printed afterwards, as the invoice is journaled before it prints).
  void beginCapture();
  std::string endCapture();
  // A line that starts at column 1 and fits is laid out straight into the
  // batch.
  void putMaskLine(const ParsedMask& mask, std::initializer_list<MaskValue> values) override;

 protected:
  void emit(std::string_view bytes) override;
  void emitLine(std::string_view text) override;

 private:
  void startJob(int number, const std::string& kind);
  void send(std::string_view bytes);
  void printBytes(std::string_view bytes, const DeviceOutcome* fault);
  bool copied(std::string_view bytes);
  // Whole batches written behind where the platform allows it, to the job's
  // copy and then to the printer, each on a thread of its own, while the
  // next batch is made. A fault there is taken up here, on the program's
  // thread, when the batch is settled (before the next one, at the job's end).
  struct BehindOutcome {
    std::size_t printed = 0;              // bytes of the batch the printer took
    std::optional<DeviceOutcome> fault;  // why the printer took no more
  };
  bool sendBehind();
  BehindOutcome writeBehind(Platform& p);
  void settleCopyStage();
  void settlePrinterStage();
  void settleBehind();
  bool retryAfterFault(const DeviceOutcome& fault);
  void showCopyNotKept(const std::string& refusal);
  PrintoutCopy copy_;
  std::string kept_;
  std::string pending_;
  std::string outgoing_;  // the batch being sent
  std::string copying_;   // the batch whose copy is being written behind
  BehindStage<bool> copyDone_;  // true once that copy holds it whole
  std::string behind_;    // the batch the printer is being given behind
  BehindStage<BehindOutcome> behindDone_;
  bool inJob_ = false;
  bool givenUp_ = false;
  bool sending_ = false;  // inside send: the key waits of the error box send nothing
  int jobPrinter_ = 0;    // the printer of the platform's current job; 0 when none
  bool capturing_ = false;
  std::string heldPending_;  // what was pending when the capture began
  int heldColumn_ = 1;
  int turnPrinter_ = 0;   // the printer whose turn was asked for; 0 when none
  bool turnGivenUp_ = false;  // the wait for that turn was given up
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

// ---- device time-out and the serial port -----------------------------------

// Tick steps a device may take no data before it counts as failed, unless
// set otherwise: about twenty seconds, long enough for a printer to warm up
// or a spooler to start.
constexpr int kDeviceTimeoutTicks = 364;
// Tick steps a device may go without taking data before it counts as failed.
int deviceTimeoutTicks();
void setDeviceTimeoutTicks(int ticks);
// Writes bytes to the serial port "COM" + portText, waiting in tick steps up to
// the time-out; kDone, or kFault with its cause (a time-out included).
DeviceOutcome sendToSerialPort(const std::string& portText, std::string_view bytes);

}  // namespace kv
