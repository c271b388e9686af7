#include "console/console.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "console/data_file.h"
#include "console/errors.h"
#include "console/screen.h"
#include "platform/cp437.h"

namespace kv {

namespace {

// Milliseconds of one PC timer tick (18.2 per second).
constexpr int kTickMilliseconds = 55;
// Printed lines collect up to this many bytes before they are sent, unless
// the program waits for a key or a print job ends first.
constexpr std::size_t kPrinterBatchBytes = 1024 * 1024;
// Tick steps a device may take no data before it counts as failed: about
// twenty seconds, long enough for a printer to warm up or a spooler to start.
constexpr int kDeviceTimeoutTicks = 364;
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

}  // namespace

void serviceWait() {
  printer().flush();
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

// ---- printer and text-file output ----------------------------------------------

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
  if (width_ > 0) {
    int columnsLeft = width_ - column_ + 1;
    if (!text.empty() && static_cast<int>(text.size()) > columnsLeft && column_ != 1)
      lineEnd();
  }
  writeRaw(text);
  if (endLine)
    lineEnd();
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
  pending_.append(bytes);  // after a job is given up, send puts what comes into its copy only
  if (pending_.size() >= kPrinterBatchBytes && pending_.back() == '\n')
    flush();
}

void PrinterOutput::beginJob(int number, const std::string& kind) {
  if (inJob_ || !pending_.empty())
    endJob();
  startJob(number, kind);
}

void PrinterOutput::startJob(int number, const std::string& kind) {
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
  platform().beginPrintJob(number, copy_.path());
  jobPrinter_ = number;
  if (givenUp_)
    platform().abandonPrintJob();
}

// The printer error box over the screen, with the fault's cause, which is also
// logged; the screen is put back afterwards. True for a retry, false when Esc
// gives the job up.
bool PrinterOutput::retryAfterFault(const DeviceOutcome& fault) {
  std::string cause = fault.cause.empty() ? "Device timeout" : fault.cause;
  std::string device = fault.device.empty() ? "lpt" + std::to_string(jobPrinter_) : fault.device;
  logLine(device + ": " + cause);
  ConsoleState before = state;
  bool retry = showPrinterError(cause) != "\x1b";
  state = before;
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
  if (!platform().keepsPrintoutCopies())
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
  Platform& p = platform();
  serviceDeviceWait();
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
  sending_ = false;
}

void PrinterOutput::flush() {
  if (sending_ || pending_.empty())
    return;
  std::size_t end = pending_.rfind('\n');
  if (end == std::string::npos)
    return;
  if (end + 1 == pending_.size()) {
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
  std::string bytes;
  bytes.swap(pending_);
  send(bytes);  // lines printed outside a job make a job of their own here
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
  return printed;
}

void PrinterOutput::finish() {
  endJob();
}

void PrinterOutput::reset() {
  pending_.clear();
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
}  // namespace

int deviceTimeoutTicks() {
  return timeoutTicks;
}

void setDeviceTimeoutTicks(int ticks) {
  timeoutTicks = ticks;
}

void serviceDeviceWait() {
  presentScreen();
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

void logLine(const std::string& text) {
  platform().logMessage(cp437ToUtf8(text));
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

void resetConsole() {
  state = ConsoleState{};
  presented = Presented{};
  screenTouched = true;
  printer().reset();
  timeoutTicks = kDeviceTimeoutTicks;
}

}  // namespace kv
