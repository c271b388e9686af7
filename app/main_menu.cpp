#include "app/main_menu.h"

#include <string>

#include "accessories/calendar.h"
#include "accessories/desk_tools.h"
#include "app/startup.h"
#include "calculator/calculator.h"
#include "screen/clock.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "customers/customer_listing.h"
#include "customers/customer_screens.h"
#include "platform/ascii.h"
#include "register/cash_register.h"
#include "register/invoice_copy.h"
#include "reports/report_selection.h"
#include "platform/keys.h"

namespace kv {

namespace {

struct MenuItem {
  int row;
  int column;
  const char* text;
  int hotRow;
  int hotColumn;
  char hotKey;
};

constexpr MenuItem kMenuItems[] = {
    {6, 20, "[S]ales Register", 6, 21, 'S'},
    {7, 20, "[A]dd Customer Data", 7, 21, 'A'},
    {8, 20, "[C]ustomer Editing", 8, 21, 'C'},
    {9, 20, "[M]onthly Calendar", 9, 21, 'M'},
    {10, 20, "[D]esktop Calculator", 10, 21, 'D'},
    {11, 20, "[L]ist Customers / Codes", 11, 21, 'L'},
    {12, 20, "[R]eport Generator", 12, 21, 'R'},
    {13, 20, "c[U]stomer Mailing Labels", 13, 22, 'U'},
    {14, 20, "[P]rompt Line / Dos Shell", 14, 21, 'P'},
    {15, 20, "[B]ackup Data", 15, 21, 'B'},
    {16, 37, " [H]elp ", 16, 39, 'H'},
};

// What a menu key runs, and whether the menu's screen copy is put back after it.
struct MenuChoice {
  char key;
  void (*run)();
  bool restoreScreen;
};

// The register, then Num Lock off, whatever the register left.
void runRegisterChoice() {
  runCashRegister();
  numLockOff();
}

// The customer entry form; the menu has no use for its result.
void addCustomerChoice() {
  addCustomer();
}

// The screen of each menu key, in the order the keys are compared.
// clang-format off
constexpr MenuChoice kMenuChoices[] = {
    {'S', runRegisterChoice, true},
    {'A', addCustomerChoice, true},
    {'C', editCustomer, true},
    {'M', openCalendar, false},
    {'D', runCalculator, false},
    {'L', listCustomers, true},
    {'H', showHelp, true},
    {'R', [] { runReportSelection(menuScreenBuffer); }, true},
    {'U', printMailingLabels, true},
    {'P', runDosPrompt, true},
    {'B', backupDataFiles, true},
    {'I', printInvoiceCopy, true},  // named in the help text, not on the menu
};
// clang-format on

// The menu window, its items and hot keys, the exit button, the clock box and the banner.
void drawMainMenu() {
  clearScreen();
  paintShade(0, 1);
  drawWindow("  Kassavander Main System Menu", 3, 14, 34, 13, 0, 15);
  setColor(0, 15);
  for (const MenuItem& item : kMenuItems)
    putTextAt(item.row, item.column, item.text);
  putTextAt(20, 10, " [Esc] or [E] to Exit ");
  setColor(14, 15);
  for (const MenuItem& item : kMenuItems)
    putTextAt(item.hotRow, item.hotColumn, std::string(1, item.hotKey));
  setColor(1, 0);
  putTextAt(21, 11, std::string(23, ' '));
  putTextAt(20, 32, "\xDF\xDF");
  setColor(0, 1);
  setColor(3, 3);
  putTextAt(2, 64, std::string(13, ' '));
  setColor(0, 0);
  putTextAt(3, 65, std::string(13, ' '));
  setColor(0, 1);
  putTextAt(2, 77, "\xDC");
  clockOn(2, 65, makeAttribute(14, 3));
  drawWindow(kVendorBanner, 19, 39, 36, 2, 0, 15);
}

// Runs the screen a menu key names, restoring the screen copy where the table says so.
void dispatch(char key) {
  for (const MenuChoice& choice : kMenuChoices) {
    if (choice.key != key)
      continue;
    choice.run();
    if (choice.restoreScreen)
      restoreRegion(1, 1, 25, 80, menuScreenBuffer);
    return;
  }
}

}  // namespace

ScreenBuffer menuScreenBuffer{};

void resetMainMenu() {
  menuScreenBuffer.fill(0);
}

void showTitleScreen() {
  drawWindow(kVendorBanner, 6, 23, 36, 10, 0, 15);
  setColor(0, 15);
  putTextAt(10, 33, "Kassavander v3.1t");
  putTextAt(11, 27, std::string(28, '\xCD'));
  putTextAt(12, 28, "The Complete Point Of Sale");
  putTextAt(13, 28, "   Management And Sales");
  putTextAt(14, 28, "     Invoicing System");
  putTextAt(22, 32, " [ Press Any Key ] ");
  waitKey();
}

void runMainMenu() {
  for (;;) {
    drawMainMenu();
    char key = asciiUpper(waitKey()[0]);
    saveRegion(1, 1, 25, 80, menuScreenBuffer);
    dispatch(key);
    if (key == keychar::kEscape || key == 'E')
      return;
  }
}

void leaveProgram() {
  clockOff();
  clearScreen();
}

}  // namespace kv
