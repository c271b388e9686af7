#include "printing/printer_output.h"

#include <algorithm>
#include <optional>

#include "screen/console.h"
#include "numbers/errors.h"
#include "printing/printer_box.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "platform/cp437.h"

namespace kv {

namespace {

// Printed lines collect up to this many bytes before they are sent, unless
// the program waits for a key or a print job ends first.
constexpr std::size_t kPrinterBatchBytes = 512 * 1024;

}  // namespace

void LineOutput::writeRaw(std::string_view bytes) {
  // Whole runs up to the end of the line; the line end comes before the
  // character that would stand past it.
  while (!bytes.empty()) {
    if (width_ > 0 && column_ > width_)
      lineEnd();
    std::size_t run = bytes.size();
    if (width_ > 0)
      run = std::min(run, static_cast<std::size_t>(width_ - column_ + 1));
    emit(bytes.substr(0, run));
    column_ += static_cast<int>(run);
    bytes.remove_prefix(run);
  }
}

void LineOutput::putText(std::string_view text, bool endLine) {
  if (blankControls_ && holdsControlCharacter(text)) {
    std::string blanked(text);
    blankControlCharacters(blanked);
    putText(blanked, endLine);
    return;
  }
  if (width_ > 0) {
    int columnsLeft = width_ - column_ + 1;
    if (!text.empty() && static_cast<int>(text.size()) > columnsLeft && column_ != 1)
      lineEnd();
  }
  // A text that fits on the line goes out with its line end at once.
  if (endLine && (width_ <= 0 || static_cast<std::size_t>(column_) + text.size() <=
                                     static_cast<std::size_t>(width_) + 1)) {
    emitLine(text);
    column_ = 1;
    return;
  }
  writeRaw(text);
  if (endLine)
    lineEnd();
}

void LineOutput::putMaskLine(const ParsedMask& mask, std::initializer_list<MaskValue> values) {
  std::string line;
  mask.appendTo(line, values);
  putText(line);
}

void LineOutput::emitLine(std::string_view text) {
  if (!text.empty())
    emit(text);
  emit("\r\n");
}

void LineOutput::padTo(int column) {
  if (column_ > column)
    lineEnd();
  if (column_ < column)
    writeBlanks(column - column_);
}

void LineOutput::skipColumns(int count) {
  if (count > 0)
    writeBlanks(count);
}

void LineOutput::writeBlanks(int count) {
  static constexpr std::string_view kBlanks =
      "                                                                                ";
  while (count > 0) {
    std::size_t run = std::min(static_cast<std::size_t>(count), kBlanks.size());
    writeRaw(kBlanks.substr(0, run));
    count -= static_cast<int>(run);
  }
}

void LineOutput::lineEnd() {
  emit("\r\n");
  column_ = 1;
}

void PrinterOutput::emit(std::string_view bytes) {
  // A batch that these bytes would take past its size is sent first, so that
  // a batch keeps to its room (the report's blocks come a few hundred
  // kilobytes at a time).
  if (!pending_.empty() && pending_.size() + bytes.size() > kPrinterBatchBytes &&
      pending_.back() == '\n')
    flush();
  pending_.append(bytes);  // after a job is given up, send puts what comes into its copy only
  if (pending_.size() >= kPrinterBatchBytes && pending_.back() == '\n')
    flush();
}

void PrinterOutput::emitLine(std::string_view text) {
  pending_.append(text);
  pending_.push_back('\r');
  pending_.push_back('\n');
  if (pending_.size() >= kPrinterBatchBytes)
    flush();
}

void PrinterOutput::putMaskLine(const ParsedMask& mask, std::initializer_list<MaskValue> values) {
  if (column() != 1) {
    LineOutput::putMaskLine(mask, values);
    return;
  }
  std::size_t at = pending_.size();
  try {
    mask.appendTo(pending_, values);
  } catch (...) {
    pending_.resize(at);
    throw;
  }
  for (std::size_t k = at; k < pending_.size(); ++k)
    if (isControlCharacter(pending_[k]))
      pending_[k] = ' ';  // from a text of the shop's data
  if (pending_.size() - at > static_cast<std::size_t>(width())) {
    // Longer than a line: printed as a text item, broken at the line's end.
    std::string line = pending_.substr(at);
    pending_.resize(at);
    putText(line);
    return;
  }
  pending_.push_back('\r');
  pending_.push_back('\n');
  if (pending_.size() >= kPrinterBatchBytes)
    flush();
}

void PrinterOutput::beginJob(int number, const std::string& kind) {
  if (inJob_ || !pending_.empty())
    endJob();
  startJob(number, kind);
}

bool PrinterOutput::awaitTurn(int number) {
  if (turnPrinter_ == number)
    return !turnGivenUp_;
  releaseTurn();
  turnPrinter_ = number;
  turnGivenUp_ = false;
  Platform& p = platform();
  if (p.takePrinterTurn(number))
    return true;
  showOverConsole([&] {
    drawPrinterBusyBox();
    for (;;) {
      std::optional<Key> key = pollForKey(true);
      if (key && key->character == 27) {
        turnGivenUp_ = true;
        break;
      }
      if (p.takePrinterTurn(number))
        break;
    }
    return std::string();
  });
  serviceDeviceWait();
  if (turnGivenUp_)
    logLine("lpt" + std::to_string(number) +
            ": Printer busy: the wait for another printout was given up");
  return !turnGivenUp_;
}

void PrinterOutput::releaseTurn() {
  if (inJob_ || turnPrinter_ == 0)
    return;
  platform().releasePrinterTurn();
  turnPrinter_ = 0;
  turnGivenUp_ = false;
}

void PrinterOutput::startJob(int number, const std::string& kind) {
  // The turn is held from the printer test on, or taken now.
  bool turn = awaitTurn(number);
  givenUp_ = false;
  inJob_ = true;
  jobPrinter_ = 0;  // the platform's job is begun once the copy is there
  kept_.clear();
  // The job's copy on disk comes first: without it nothing is printed.
  while (platform().keepsPrintoutCopies()) {
    std::string cause = copy_.begin(kind);
    if (cause.empty())
      break;
    DeviceOutcome failed;
    failed.kind = DeviceOutcome::kFault;
    failed.cause = cause;
    failed.device = "lpt" + std::to_string(number);
    if (!retryAfterFault(failed))
      break;
  }
  if (!copy_.refusal().empty())
    showCopyNotKept(copy_.refusal());
  platform().beginPrintJob(number, copy_.path());
  jobPrinter_ = number;
  givenUp_ = givenUp_ || !turn;
  if (givenUp_)
    platform().abandonPrintJob();
}

// A box over the screen: the printout prints, but no copy of it is kept
// (why, in `refusal`, which is also logged); a key goes on.
void PrinterOutput::showCopyNotKept(const std::string& refusal) {
  logLine(refusal + "; the printout is not kept");
  showMessageBox(" Printout Not Kept",
                 {refusal + ".", "The printout prints without a kept copy:",
                  "given up, it is lost."});
  serviceDeviceWait();
}

// The printer error box over the screen, with the fault's cause, which is also
// logged; the screen is put back afterwards. True for a retry, false when Esc
// gives the job up.
bool PrinterOutput::retryAfterFault(const DeviceOutcome& fault) {
  std::string cause = fault.cause.empty() ? "Device timeout" : fault.cause;
  std::string device = fault.device.empty() ? "lpt" + std::to_string(jobPrinter_) : fault.device;
  logLine(device + ": " + cause);
  bool retry = showOverConsole([&] { return showPrinterError(cause); }) != "\x1b";
  serviceDeviceWait();
  if (!retry) {
    givenUp_ = true;
    if (jobPrinter_ > 0)
      platform().abandonPrintJob();
  }
  return retry;
}

// Appends bytes to the job's copy, showing the printer error box while that
// fails; false when the job was given up there.
bool PrinterOutput::copied(std::string_view bytes) {
  if (!platform().keepsPrintoutCopies() || !copy_.refusal().empty())
    return true;
  for (;;) {
    std::string cause = copy_.append(bytes);
    if (cause.empty())
      return true;
    if (givenUp_)
      return false;  // a job given up is kept as far as it can be
    DeviceOutcome failed;
    failed.kind = DeviceOutcome::kFault;
    failed.cause = cause;
    failed.device = copy_.path();
    if (!retryAfterFault(failed))
      return false;
  }
}

// Sends bytes of the job, waiting in tick steps while the printer takes none.
// A job given up goes on into its copy only.
void PrinterOutput::send(std::string_view bytes) {
  settleBehind();
  if (bytes.empty())
    return;
  // Lines printed outside a job make a job of their own on the first printer.
  if (!inJob_)
    startJob(1, "printout");
  sending_ = true;
  if (!copied(bytes) || givenUp_) {
    sending_ = false;
    return;
  }
  printBytes(bytes, nullptr);
  sending_ = false;
}

// The printer's part of sending bytes its copy already holds; `fault`, when
// given, is what the printer answered the first of them.
void PrinterOutput::printBytes(std::string_view bytes, const DeviceOutcome* fault) {
  Platform& p = platform();
  serviceDeviceWait();
  if (fault != nullptr && !retryAfterFault(*fault))
    return;
  int idleTicks = 0;
  while (!bytes.empty()) {
    DeviceOutcome out = p.writePrintJob(bytes, kTickMilliseconds);
    bytes.remove_prefix(out.taken);
    idleTicks = out.taken > 0 ? 0 : idleTicks + 1;
    if (out.kind == DeviceOutcome::kFault ||
        (out.kind == DeviceOutcome::kWaiting && idleTicks >= deviceTimeoutTicks())) {
      idleTicks = 0;
      if (!retryAfterFault(out))
        break;
      continue;
    }
    if (out.kind == DeviceOutcome::kWaiting)
      serviceDeviceWait();
  }
}

// Hands the whole pending batch to the threads behind; false when it is to
// be sent here (the platform has the screen, no job runs, or it was given
// up). The batches go through two stages, each on a thread of its own: the
// copy first, then the printer, which takes a batch once its copy is whole
// (while the next batch's copy is written).
bool PrinterOutput::sendBehind() {
  Platform& p = platform();
  if (!p.writesPrintJobsBehind() || !inJob_ || givenUp_)
    return false;
  settleCopyStage();
  if (givenUp_)
    return false;
  if (!copying_.empty()) {
    // The batch before: its copy is whole, the printer takes it now.
    settlePrinterStage();
    if (givenUp_) {
      copying_.clear();  // kept in the copy only
      return false;
    }
    behind_.swap(copying_);
    copying_.clear();
    behindDone_.run([this, &p] { return writeBehind(p); });
  }
  copying_.swap(pending_);  // each keeps its room, so a batch is not grown anew
  pending_.clear();
  if (p.keepsPrintoutCopies() && copy_.refusal().empty())
    copyDone_.run([this] { return copy_.append(copying_).empty(); });
  return true;
}

// On the printer's thread: a batch its copy holds, until it is taken or the
// printer faults (or takes nothing for the time-out).
PrinterOutput::BehindOutcome PrinterOutput::writeBehind(Platform& p) {
  BehindOutcome result;
  std::string_view bytes = behind_;
  int idleTicks = 0;
  while (result.printed < bytes.size()) {
    DeviceOutcome out = p.writePrintJob(bytes.substr(result.printed), kTickMilliseconds);
    result.printed += out.taken;
    idleTicks = out.taken > 0 ? 0 : idleTicks + 1;
    if (out.kind == DeviceOutcome::kFault ||
        (out.kind == DeviceOutcome::kWaiting && idleTicks >= deviceTimeoutTicks())) {
      result.fault = out;
      break;
    }
  }
  return result;
}

// Waits for the copy of the batch last handed on; one that failed (nothing
// of it kept) is sent here as send would send it, after the batch before.
void PrinterOutput::settleCopyStage() {
  if (!copyDone_.valid())
    return;
  bool kept = copyDone_.get();
  if (kept)
    return;
  settlePrinterStage();
  sending_ = true;
  if (copied(copying_) && !givenUp_)
    printBytes(copying_, nullptr);
  sending_ = false;
  copying_.clear();
}

// Waits for the batch the printer is taking behind and takes up what went
// wrong with it as send would have: the printer error box (a retry sends the
// rest), the job given up.
void PrinterOutput::settlePrinterStage() {
  if (!behindDone_.valid())
    return;
  BehindOutcome result;
  try {
    result = behindDone_.get();
  } catch (...) {
    behind_.clear();
    throw;
  }
  if (result.fault) {
    sending_ = true;
    printBytes(std::string_view(behind_).substr(result.printed), &*result.fault);
    sending_ = false;
  }
  behind_.clear();
}

// Everything handed on is printed (or given up) before anything more is sent here.
void PrinterOutput::settleBehind() {
  settleCopyStage();
  settlePrinterStage();
  if (!copying_.empty()) {
    sending_ = true;
    if (!givenUp_)
      printBytes(copying_, nullptr);
    sending_ = false;
    copying_.clear();
  }
}

void PrinterOutput::flush() {
  if (sending_ || capturing_ || pending_.empty())
    return;
  std::size_t end = pending_.rfind('\n');
  if (end == std::string::npos)
    return;
  if (end + 1 == pending_.size()) {
    if (sendBehind())
      return;
    outgoing_.swap(pending_);  // both keep their room, so a batch is not grown anew
    send(outgoing_);
    outgoing_.clear();
    return;
  }
  std::string bytes = pending_.substr(0, end + 1);
  pending_.erase(0, end + 1);
  send(bytes);
}

bool PrinterOutput::endJob() {
  if (!inJob_ && pending_.empty())
    return true;
  // The last batch goes behind too (its copy written while the printer
  // takes the batch before), and then everything is settled.
  if (!pending_.empty() && sendBehind()) {
    send({});
  } else {
    std::string bytes;
    bytes.swap(pending_);
    send(bytes);  // lines printed outside a job make a job of their own here
  }
  if (!inJob_)
    return true;
  Platform& p = platform();
  sending_ = true;
  int idleTicks = 0;
  while (!givenUp_) {
    DeviceOutcome out = p.endPrintJob(kTickMilliseconds);
    if (out.kind == DeviceOutcome::kDone)
      break;
    idleTicks = out.taken > 0 ? 0 : idleTicks + 1;
    if (out.kind == DeviceOutcome::kFault || idleTicks >= deviceTimeoutTicks()) {
      idleTicks = 0;
      retryAfterFault(out);
      continue;
    }
    serviceDeviceWait();
  }
  sending_ = false;
  bool printed = !givenUp_;
  if (printed) {
    copy_.discard();
  } else {
    copy_.keep();
    kept_ = copy_.path();
    if (!kept_.empty())
      logLine("Printout given up, kept as " + kept_);
  }
  inJob_ = false;
  givenUp_ = false;
  jobPrinter_ = 0;
  releaseTurn();
  return printed;
}

void PrinterOutput::beginCapture() {
  if (capturing_)
    return;
  capturing_ = true;
  heldPending_.swap(pending_);
  heldColumn_ = column();
  resetColumn();
}

std::string PrinterOutput::endCapture() {
  std::string bytes;
  bytes.swap(pending_);
  pending_.swap(heldPending_);
  capturing_ = false;
  setColumn(heldColumn_);
  return bytes;
}

void PrinterOutput::finish() {
  endJob();
}

void PrinterOutput::reset() {
  copyDone_.forget();
  if (behindDone_.valid()) {
    try {
      behindDone_.get();
    } catch (...) {
      // A fresh program: what became of the old job's last batch is not asked.
    }
  }
  behind_.clear();
  copying_.clear();
  inJob_ = false;
  releaseTurn();
  pending_.clear();
  heldPending_.clear();
  capturing_ = false;
  copy_.keep();
  kept_.clear();
  inJob_ = false;
  givenUp_ = false;
  sending_ = false;
  jobPrinter_ = 0;
  resetColumn();
}

PrinterOutput& printer() {
  static PrinterOutput output;
  return output;
}

// ---- device waits ---------------------------------------------------------------

namespace {
int timeoutTicks = kDeviceTimeoutTicks;

// The console sends the printer's batches at every key wait and resets the
// printer with itself.
[[maybe_unused]] const bool consoleServed = (setConsoleServices({
    [] { printer().flush(); },
    [] {
      printer().reset();
      setDeviceTimeoutTicks(kDeviceTimeoutTicks);
    }}), true);
}  // namespace

int deviceTimeoutTicks() {
  return timeoutTicks;
}

void setDeviceTimeoutTicks(int ticks) {
  timeoutTicks = ticks;
}

DeviceOutcome sendToSerialPort(const std::string& portText, std::string_view bytes) {
  serviceDeviceWait();
  int idleTicks = 0;
  for (;;) {
    DeviceOutcome out = platform().writeSerialPort(portText, bytes, kTickMilliseconds);
    bytes.remove_prefix(out.taken);
    if (out.kind != DeviceOutcome::kWaiting)
      return out;
    idleTicks = out.taken > 0 ? 0 : idleTicks + 1;
    if (idleTicks >= deviceTimeoutTicks()) {
      out.kind = DeviceOutcome::kFault;
      out.cause = "Device timeout";
      out.device = "COM" + portText;
      return out;
    }
    serviceDeviceWait();
  }
}

TextFileOutput::TextFileOutput(std::string fileName) : LineOutput(0), file_(std::move(fileName)) {
  piece_.reserve(kPieceBytes + 4096);
}

void TextFileOutput::emit(std::string_view bytes) {
  piece_.append(bytes);
  if (piece_.size() >= kPieceBytes) {
    file_.write(piece_);
    piece_.clear();
  }
}

void TextFileOutput::commit() {
  file_.write(piece_);
  piece_.clear();
  file_.commit();
}

}  // namespace kv
