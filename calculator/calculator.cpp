#include "calculator/calculator.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calculator/number_field.h"
#include "screen/console.h"
#include "numbers/format.h"
#include "printing/printer_box.h"
#include "printing/printer_output.h"
#include "screen/screen.h"
#include "platform/ascii.h"
#include "shop/shop_printers.h"
#include "platform/keys.h"

namespace kv {

namespace {

// Texts of the window (code page 437: 181 and 198 the border joints, 205 the double line).
constexpr std::string_view kTitle = "\xB5 Calculator \xC6";
constexpr std::string_view kPrinterHint = "\xB5 F7 for Printer \xC6";
constexpr std::string_view kPrinterHintBorder = "\xCD\xB5 F7 for Printer \xC6\xCD";
constexpr std::string_view kTurnPrinterOn = "\xB5 Turn printer on \xC6";
constexpr std::string_view kPrintingBorder =
    "\xCD\xCD\xCD\xCD\xCD\xB5 Print \xC6\xCD\xCD\xCD\xCD\xCD";
constexpr std::string_view kEndPrompt = "\xB5(A)nother / (Q)uit\xC6";
// A result too large to show, and the result of a division by zero (236 is the infinity sign).
constexpr std::string_view kOverflowText = "%%%%%%%%%%%%%%";
constexpr std::string_view kInfinityText = "             \xEC";

constexpr std::string_view kEntryMask = "##########.##";
constexpr std::string_view kResultMask = "###########.##";
constexpr std::string_view kTapeResultMask = "###########.## *";

// Black on white: the entry field.
constexpr int kEntryFieldAttribute = 112;
// Printer columns of the tape: operators and result signs, entries.
constexpr int kTapeSignColumn = 9;
constexpr int kTapeEntryColumn = 12;
// The printer the tape waits for.
constexpr int kTapePrinter = 1;

// The operator each ending key stands for.
struct OperatorOfKey {
  int keyCode;
  char op;
};
constexpr OperatorOfKey kOperators[] = {
    {kPlusKeyCode, '+'},   {kMinusKeyCode, '-'},  {kTimesKeyCode, '*'},
    {kDivideKeyCode, '/'}, {kEqualsKeyCode, '='}, {kEnterKeyCode, '='},
};

// The window's geometry and the state of the calculation.
struct Calculator {
  int top;
  int left;
  int bottom;
  int right;
  int firstLine;
  int entryColumn;
  int operatorColumn;
  int attribute;
  double accumulator = 0;
  double entry = 0;
  char pending = '=';
  int line = 0;
  bool divisionError = false;
  bool tapeOn = false;
};

// The geometry of a window with its top-left corner at (top, left).
Calculator layOut(int top, int left, int foreground, int background) {
  return Calculator{top,     left,     top + 17, left + 21,
                    top + 2, left + 5, left + 3, makeAttribute(foreground, background)};
}

// Writes a text at (row, column) in the window attribute; the cursor stays there.
void writeAt(const Calculator& calc, int row, int column, std::string_view text) {
  moveCursor(row, column);
  putTextAtCursor(text, calc.attribute);
}

char operatorOf(int keyCode) {
  for (const OperatorOfKey& entry : kOperators)
    if (entry.keyCode == keyCode)
      return entry.op;
  return '=';
}

// The window: blank inside, a double frame, the title and the printer hint; tape off.
void drawCalculatorWindow(Calculator& calc) {
  fillRect(calc.top, calc.left, calc.bottom, calc.right, calc.attribute);
  drawBox(calc.top, calc.left, calc.bottom, calc.right, 2, calc.attribute);
  int titleColumn =
      calc.left + (calc.right - calc.left + 1) / 2 - static_cast<int>(kTitle.size()) / 2;
  writeAt(calc, calc.top, titleColumn, kTitle);
  writeAt(calc, calc.bottom, calc.left + 2, kPrinterHint);
  calc.tapeOn = false;
}

// The tape's print job ends; on a receipt printer, its last line ended, fed
// past the cutter and cut.
void endTapeJob() {
  if (isReceiptLayout(printerSettings)) {
    if (printer().column() != 1)
      printer().lineEnd();
    printer().putBytes(kReceiptJobEnd);
  }
  printer().endJob();
}

// The tape off: its print job ends, the printer hint is back on the border.
void tapeOff(Calculator& calc) {
  calc.tapeOn = false;
  endTapeJob();
  writeAt(calc, calc.bottom, calc.left + 2, kPrinterHint);
}

// A tape given up at the printer error box switches the tape off.
void checkTape(Calculator& calc) {
  if (calc.tapeOn && printer().jobGivenUp())
    tapeOff(calc);
}

// F7: the tape off, or on once the printer is ready (a key gives up the wait).
void switchTape(Calculator& calc) {
  if (calc.tapeOn) {
    tapeOff(calc);
    return;
  }
  bool keyRead = false;
  bool ready = false;
  do {
    keyRead = pollForKey(true).has_value();
    ready = printerReady(kTapePrinter);
    hideCursor();
    writeAt(calc, calc.bottom, calc.left + 2, kTurnPrinterOn);
  } while (!keyRead && !ready);
  if (keyRead) {
    printer().releaseTurn();  // the turn the printer test took: no tape follows
    return;
  }
  calc.tapeOn = true;
  printer().beginJob(kTapePrinter, "tape");  // the tape is one print job until it is switched off
  if (isReceiptLayout(printerSettings))
    printer().putBytes(kReceiptJobStart);
  writeAt(calc, calc.bottom, calc.left + 2, kPrintingBorder);
}

// Reads one number at the current line; gives the key code that ended it.
int readEntry(Calculator& calc) {
  showCursor();
  calc.divisionError = false;
  int keyCode = 0;
  std::string text;
  int column = calc.entryColumn;
  editNumberField(kEntryFieldAttribute, keyCode, text, calc.line, column);
  calc.entry = numberFieldValue(text);
  return keyCode;
}

// The entry in the window's colours at the current line, and on the tape.
void showEntry(const Calculator& calc) {
  moveCursor(calc.line, calc.entryColumn);
  putText(formatUsing(kEntryMask, {calc.entry}), false);
  colourRect(calc.line, calc.left + 3, calc.line, calc.left + 19, calc.attribute);
  if (!calc.tapeOn)
    return;
  printer().padTo(kTapeEntryColumn);
  printer().putText(formatUsing(kEntryMask, {calc.entry}));
}

// Whether the result is shown as overflow: above the largest result, not
// a finite number, or (a large negative one) wider than the window's inside.
bool resultOverflows(const Calculator& calc) {
  if (!std::isfinite(calc.accumulator) || calc.accumulator > kLargestResult)
    return true;
  std::size_t room = static_cast<std::size_t>(calc.right - (calc.left + 4));
  return formatUsing(kResultMask, {calc.accumulator}).size() > room;
}

// The result line on the tape.
void printResult(const Calculator& calc, int row) {
  PrinterOutput& tape = printer();
  tape.padTo(kTapeSignColumn);
  tape.putText(row == calc.firstLine ? "  " : "= ", false);
  if (calc.divisionError)
    tape.putText(kInfinityText);
  else if (!std::isfinite(calc.accumulator))
    tape.putText(std::string(kOverflowText) + " *");
  else
    tape.putText(formatUsing(kTapeResultMask, {calc.accumulator}));
}

// The accumulator on the row under the current line (overflow or infinity where due), and
// on the tape.
void showResult(const Calculator& calc) {
  int row = calc.line + 1;
  writeAt(calc, row, calc.operatorColumn, row == calc.firstLine ? " " : "=");
  if (resultOverflows(calc)) {
    playErrorSignal();
    writeAt(calc, row, calc.left + 4, kOverflowText);
  } else {
    if (calc.divisionError) {
      writeAt(calc, row, calc.left + 4, kInfinityText);
    } else {
      moveCursor(row, calc.left + 4);
      putText(formatUsing(kResultMask, {calc.accumulator}), false);
    }
    colourRect(row, calc.left + 2, row, calc.left + 19, calc.attribute);
  }
  if (calc.tapeOn)
    printResult(calc, row);
}

// Two rows down (scrolling once the window is full), with the operator for the next entry.
void advance(Calculator& calc, char op) {
  calc.line += 2;
  calc.pending = op;
  if (calc.line > calc.bottom - 2) {
    scrollRectUp(calc.top + 2, calc.left + 1, calc.bottom - 1, calc.right - 1, 2);
    calc.line = calc.bottom - 2;
  }
  writeAt(calc, calc.line, calc.operatorColumn, std::string(1, op));
  if (!calc.tapeOn)
    return;
  printer().padTo(kTapeSignColumn);
  printer().putText(std::string(1, op), false);
}

// Applies the pending operator to the accumulator and the entry.
void applyPending(Calculator& calc) {
  switch (calc.pending) {
    case '+':
      calc.accumulator += calc.entry;
      break;
    case '-':
      calc.accumulator -= calc.entry;
      break;
    case '*':
      calc.accumulator *= calc.entry;
      break;
    case '/':
      if (calc.entry == 0) {
        calc.accumulator = 0;
        calc.divisionError = true;
      } else {
        calc.accumulator /= calc.entry;
      }
      break;
    default:
      break;
  }
}

// The first number of a calculation becomes the accumulator.
void takeFirstNumber(Calculator& calc, char op) {
  calc.accumulator = calc.entry;
  calc.entry = 0;
  calc.pending = op;
  calc.line = calc.firstLine - 1;
  showResult(calc);
  advance(calc, op);
}

// One calculation up to Enter or "="; false when Esc closes the calculator.
bool runCalculation(Calculator& calc) {
  calc.accumulator = 0;
  calc.entry = 0;
  calc.line = calc.firstLine;
  for (;;) {
    int keyCode = readEntry(calc);
    checkTape(calc);
    if (keyCode == kPrinterKeyCode) {
      switchTape(calc);
      continue;
    }
    if (keyCode == kEscapeKeyCode)
      return false;
    char op = operatorOf(keyCode);
    showEntry(calc);
    if (calc.line == calc.firstLine) {
      takeFirstNumber(calc, op);
      continue;
    }
    bool ends = calc.pending == '=' || keyCode == kEnterKeyCode;
    applyPending(calc);
    showResult(calc);
    if (ends)
      return true;
    advance(calc, op);
  }
}

// The end prompt: true for another calculation, false to close (also for a key typed ahead).
bool askForAnother(const Calculator& calc) {
  hideCursor();
  writeAt(calc, calc.bottom, calc.left + 1, kEndPrompt);
  if (pollForKey())
    return false;
  for (;;) {
    int key = asciiUpper(static_cast<char>(waitForKey().character));
    if (key == 'Q' || key == keychar::kEscape)
      return false;
    if (key == 'A')
      return true;
  }
}

// Another calculation: the inside cleared and the printer hint back on the border.
void clearForAnother(const Calculator& calc) {
  fillRect(calc.top + 1, calc.left + 1, calc.bottom - 1, calc.right - 1, calc.attribute);
  writeAt(calc, calc.bottom, calc.left + 1, kPrinterHintBorder);
}

}  // namespace

void runCalculator() {
  numLockOn();
  calculator(2, 52, 15, 4);
  numLockOff();
}

void calculator(int top, int left, int foreground, int background) {
  int rowAtOpening = cursorRow();
  int columnAtOpening = cursorColumn();
  Calculator calc = layOut(top, left, foreground, background);
  std::vector<std::uint16_t> windowCopy(
      static_cast<std::size_t>((calc.bottom - calc.top + 1) * (calc.right - calc.left + 1)));
  saveRegionPage0(calc.top, calc.left, calc.bottom, calc.right, windowCopy);
  drawCalculatorWindow(calc);
  while (runCalculation(calc) && askForAnother(calc))
    clearForAnother(calc);
  if (calc.tapeOn)
    endTapeJob();  // the tape's job ends when the calculator closes
  restoreRegionPage0(calc.top, calc.left, calc.bottom, calc.right, windowCopy);
  moveCursor(rowAtOpening, columnAtOpening);
}

}  // namespace kv
