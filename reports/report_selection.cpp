#include "reports/report_selection.h"

#include <algorithm>
#include <string>

#include "screen/console.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "records/customer_file.h"
#include "customers/customer_screens.h"
#include "platform/ascii.h"
#include "reports/printed_reports.h"
#include "reports/report_data.h"
#include "shop/shop_config.h"
#include "platform/keys.h"

namespace kv {

ReportParametersRecord ReportParameters;

namespace {

// A line of the report menu: its key, text and row, and the printed report
// it runs (none for report A, which asks for a customer and the output).
struct ReportMenuItem {
  char key;
  const char* text;
  int row;
  void (*printReport)(const ReportParametersRecord&);
};

constexpr ReportMenuItem kReportMenu[] = {
    {'A', "-[A] Sales By Customer", 10, nullptr},
    {'B', "-[B] Total Taxable Sales", 11, taxableSalesReport},
    {'C', "-[C] Sales Tax Report", 12, salesTaxReport},
    {'D', "-[D] Non-Taxable Sales", 13, nonTaxableSalesReport},
};

// The main menu's hot keys left showing on its top row.
struct TopRowLetter {
  int column;
  const char* letter;
};
constexpr TopRowLetter kTopRowLetters[] = {{6, "S"}, {25, "R"}, {40, "U"}, {72, "H"}};

// One key, upper-cased (letters a to z).
char upperCaseKey() {
  return asciiUpper(waitKey()[0]);
}

// The report menu window with its items, their key letters and the exit line.
void drawSelectionScreen() {
  setColor(0, 3);
  for (const TopRowLetter& top : kTopRowLetters)
    putTextAt(1, top.column, top.letter, false);
  drawWindow("    ] REPORT SELECTION [", 7, 21, 31, 7, 0, 3);
  setColor(0, 3);
  for (const ReportMenuItem& item : kReportMenu)
    putTextAt(item.row, 25, item.text, false);
  setColor(14, 3);
  for (const ReportMenuItem& item : kReportMenu)
    putTextAt(item.row, 27, std::string(1, item.key), false);
  setColor(0, 3);
  putTextAt(14, 30, "[ESC to Exit]", false);
}

// Waits for a report key; nullptr on Esc. Other keys are ignored.
const ReportMenuItem* waitForReportKey() {
  for (;;) {
    char key = upperCaseKey();
    if (key == keychar::kEscape)
      return nullptr;
    for (const ReportMenuItem& item : kReportMenu)
      if (item.key == key)
        return &item;
  }
}

// The two digits of the year, read in the year window.
void enterYear() {
  drawWindow("Enter Year LAST (2) Digits:", 11, 40, 29, 4, 0, 7);
  setColor(0, 2);
  moveCursor(14, 53);
  ReportParameters.year = readFieldInteger();
}

// The month (asked again while it is 13 or more), then the year for a month above 0.
void enterPeriod() {
  drawWindow("    ] ENTER REPORT INFO [", 9, 44, 31, 6, 0, 2);
  setColor(0, 2);
  putTextAt(12, 49, "Enter Month Number..", false);
  putTextAt(13, 49, "[0] For Yearly Report..", false);
  do {
    setColor(15, 0);
    putTextAt(14, 56, "    ", false);
    moveCursor(14, 57);
    ReportParameters.month = readFieldInteger();
  } while (ReportParameters.month >= 13);
  if (ReportParameters.month > 0)
    enterYear();
}

// The customer code, in upper case, asked again while it is empty.
std::string enterCustomerCode() {
  drawWindow("   ] ENTER CUSTOMER CODE [", 11, 46, 31, 6, 0, 4);
  setColor(0, 4);
  putTextAt(14, 51, "Enter Customer Code..", false);
  putTextAt(15, 51, "For Report Search....", false);
  std::string code;
  do {
    setColor(15, 0);
    putTextAt(16, 58, "      ", false);
    moveCursor(16, 59);
    code = asciiUpperCased(readFieldText());
  } while (code.empty());
  return code;
}

// The box for a code that is in no customer record; returns after a key.
void showCustomerNotFound() {
  static constexpr MessageLine kLines[] = {{8, 14, "    Any Key To Continue", false}};
  showMessageWindow({"  Customer Code Not Found", 5, 12, 31, 4, 1, 3, 14, 3, kLines});
}

// Printer or screen: waits for "P" or "S", every other key ignored.
char chooseOutput() {
  static constexpr MessageLine kLines[] = {{13, 33, "[P]rinter or [S]creen", false}};
  drawMessageWindow({"   Customer Listing Output", 10, 28, 31, 4, 15, 4, 15, 4, kLines});
  for (;;) {
    char key = upperCaseKey();
    if (key == 'P' || key == 'S')
      return key;
  }
}

// Report A: the customer code, then the report on the chosen output.
void runCustomerReport() {
  ReportParameters.customerCode = enterCustomerCode();
  int slot = customerSlotWithCode(ReportParameters.customerCode);
  if (slot == 0) {
    showCustomerNotFound();
    return;
  }
  ReportParameters.customerIndex = slot;
  if (chooseOutput() == 'P') {
    customerReportToPrinter(ReportParameters);
  } else {
    customerReportToScreen(ReportParameters);
  }
}

}  // namespace

void runReportSelection(std::span<const std::uint16_t> menuScreen) {
  drawSelectionScreen();
  const ReportMenuItem* item = waitForReportKey();
  if (item == nullptr)
    return;
  enterPeriod();
  if (item->printReport != nullptr) {
    item->printReport(ReportParameters);
  } else {
    runCustomerReport();
  }
  restoreRegion(1, 1, 25, 80, menuScreen);
}

void resetReportSelection() {
  ReportParameters = ReportParametersRecord{};
}

}  // namespace kv
