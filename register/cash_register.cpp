#include "register/cash_register.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "screen/console.h"
#include "screen/window.h"
#include "records/customer_file.h"
#include "customers/customer_screens.h"
#include "platform/ascii.h"
#include "platform/platform.h"
#include "register/customer_list.h"
#include "register/invoice.h"
#include "register/line_items.h"
#include "register/payment.h"
#include "records/sale.h"
#include "records/sales_file.h"
#include "shop/printer_settings.h"
#include "shop/shop_config.h"
#include "shop/shop_printers.h"

namespace kv {

ScreenBuffer registerScreenBuffer{};

namespace {

constexpr std::string_view kRegisterTitle = "                        ] CASH REGISTER SCREEN [";
constexpr char kDoubleLine = '\xCD';

// Where the customer code is typed.
constexpr int kCodeRow = 4;
constexpr int kCodeColumn = 13;

// The last invoice number the invoice-number file can hold.
constexpr int kLastPossibleInvoiceNumber = 32767;

// A customer label and the blanks that clear its value area.
struct CustomerLabel {
  int row;
  int column;
  const char* label;
  int blanks;
};

constexpr CustomerLabel kCustomerLabels[] = {
    {6, 6, " Name: ", 33}, {6, 46, " HPhone: ", 19}, {7, 6, " Addr: ", 34}, {7, 47, "WPhone: ", 19},
    {8, 6, " City: ", 15}, {8, 28, " State: ", 13},  {8, 49, " Zip: ", 19},
};

// Where a customer value is shown on the form.
struct CustomerValuePlace {
  int row;
  int column;
  std::string Customer::*value;
};

constexpr CustomerValuePlace kCustomerValuePlaces[] = {
    {6, 14, &Customer::name},      {6, 56, &Customer::homePhone}, {7, 14, &Customer::address},
    {7, 56, &Customer::workPhone}, {8, 14, &Customer::city},      {8, 36, &Customer::state},
    {8, 56, &Customer::zip},
};

// The message row under the register window, for a code that cannot be recorded.
constexpr int kMessageRow = 23;
constexpr int kMessageColumn = 11;
constexpr std::string_view kQuoteRefused =
    " Double quotes (\") and Ctrl+Z cannot be stored - type it again ";

// What one pass through the register ends in.
enum class SaleOutcome { kRestart, kFinished };

// The patterned desk in black on blue: rows 1-23, row 24 blank.
void paintRegisterDesk() {
  paintShade(0, 9);
}

// The code and date line, the customer labels with their cleared value areas, the line heading.
void drawRegisterTexts(const std::string& saleDate) {
  setColor(0, 3);
  putTextAt(kCodeRow, 6, " CODE: ", false);
  putText(std::string(7, ' '), false);
  putTextAt(kCodeRow, 56, " DATE: ", false);
  putText(saleDate, false);
  putText(" ");
  setColor(14, 0);
  for (const CustomerLabel& label : kCustomerLabels) {
    putTextAt(label.row, label.column, label.label, false);
    putText(std::string(label.blanks, ' '), false);
  }
  setColor(0, 7);
  putTextAt(9, 5, std::string(70, kDoubleLine));
  putTextAt(10, 7, "Qty" + std::string(14, ' ') + "Description" + std::string(27, ' ') + "Price");
  putTextAt(11, 5, std::string(70, kDoubleLine));
}

// The whole empty register form, then its copy in the register screen buffer.
void drawRegisterForm(const std::string& saleDate) {
  paintRegisterDesk();
  drawWindow(kRegisterTitle, 3, 4, 72, 18, 0, 15);
  drawRegisterTexts(saleDate);
  saveRegion(1, 1, 25, 80, registerScreenBuffer);
}

// The customer's values at their places in light cyan on black, the colour
// the lines keep; the sale's customer from now on.
void showCustomer(Sale& sale, const Customer& customer) {
  setColor(11, 0);
  for (const CustomerValuePlace& place : kCustomerValuePlaces)
    putTextAt(place.row, place.column, customer.*place.value);
  sale.customer = customer;
}

// True when the last invoice number has been issued; the box says so and waits for a key.
bool noInvoiceNumberLeft() {
  if (lastInvoiceNumber() != kLastPossibleInvoiceNumber)
    return false;
  static constexpr MessageLine kLines[] = {
      {11, 25, "Invoice number 32767 was used."},
      {12, 25, "Run: tillconf --next-invoice=N"},
      {13, 25, "Press any key", false},
  };
  showMessageWindow({"  No Invoice Numbers Left", 8, 22, 36, 6, 15, 4, 15, 4, kLines});
  return true;
}

// Says under the window that a typed code cannot be recorded, on the empty form.
void refuseCode() {
  restoreRegion(1, 1, 25, 80, registerScreenBuffer);
  setColor(15, 4);
  putTextAt(kMessageRow, kMessageColumn, kQuoteRefused, false);
}

// Puts the desk row under the window back as the empty form had it.
void clearMessageRow() {
  std::span<const std::uint16_t> form(registerScreenBuffer);
  restoreRegion(kMessageRow, 1, kMessageRow, 80, form.subspan((kMessageRow - 1) * 80, 80));
}

// Reads the customer code in upper case until one is typed that the sales file can hold.
std::string readCustomerCode() {
  bool refused = false;
  for (;;) {
    moveCursor(kCodeRow, kCodeColumn);
    setColor(15, 0);
    std::string code = asciiUpperCased(readStoredFieldText());
    if (!storableValue(code)) {
      refuseCode();
      refused = true;
      continue;
    }
    if (code.empty()) {
      showCustomerList();  // an empty code: the customer list, then the code again
      continue;
    }
    if (refused)
      clearMessageRow();
    return code;
  }
}

// Shows every customer whose code is the sale's entered code; the last one shown is the sale's.
bool lookUpCustomer(Sale& sale) {
  return customerSlotWithCode(sale.enteredCode,
                              [&](const Customer& customer) { showCustomer(sale, customer); }) != 0;
}

// The add-customer box; true when a key other than Esc asks to add the customer.
bool askToAddCustomer() {
  drawWindow("    Press Esc To Exit Or ", 5, 12, 31, 4, 15, 4);
  moveCursor(8, 14);
  setColor(15, 4);
  putText("  Any Key To Add Customer");
  return waitKey() != kEscapeKey;
}

// For a code not in the table: the customer entry form, then the form again with the
// new customer, or with blank details when the entry was abandoned. False on Esc.
bool addMissingCustomer(Sale& sale) {
  if (!askToAddCustomer())
    return false;
  bool added = addCustomer();
  restoreRegion(1, 1, 25, 80, registerScreenBuffer);
  moveCursor(kCodeRow, kCodeColumn);
  setColor(15, 0);
  putText(sale.enteredCode);
  showCustomer(sale, added ? CustomerTable[customerCount] : Customer{});
  return true;
}

// For a code found only among the customer file's kept lines (customers
// not loaded): says so instead of offering to add the customer; any key but
// Esc goes on with that customer's details. False on Esc.
bool useKeptCustomer(Sale& sale, const Customer& customer) {
  static constexpr MessageLine kLines[] = {
      {8, 14, "Kept unused in custfile.dat", false},
      {9, 14, "Esc Exits, Any Key Goes On", false},
  };
  if (showMessageWindow({" Customer Not Loaded", 5, 12, 33, 5, 15, 4, 15, 4, kLines}) == kEscapeKey)
    return false;
  restoreRegion(1, 1, 25, 80, registerScreenBuffer);
  moveCursor(kCodeRow, kCodeColumn);
  setColor(15, 0);
  putText(sale.enteredCode);
  showCustomer(sale, customer);
  return true;
}

// The customer of a code that is not in the table: a kept one, or a new one.
bool findMissingCustomer(Sale& sale) {
  if (std::optional<Customer> kept = keptCustomerWithCode(sale.enteredCode))
    return useKeptCustomer(sale, *kept);
  return addMissingCustomer(sale);
}

// One pass: the form, the customer, the lines, and on "Y" the rest of the sale.
SaleOutcome runSale() {
  numLockOn();
  Sale sale;  // every slot empty
  // Read at the sale, not at start-up: a till left running past midnight
  // dates its sales by the day they are made.
  sale.saleDate = todaysDate();
  drawRegisterForm(sale.saleDate);
  if (noInvoiceNumberLeft())
    return SaleOutcome::kFinished;
  sale.enteredCode = readCustomerCode();
  if (!lookUpCustomer(sale) && !findMissingCustomer(sale))
    return SaleOutcome::kFinished;
  enterLineItems(sale);
  char answer = confirmSale();
  if (answer == 'N')
    return SaleOutcome::kRestart;
  if (answer == 'E')
    return SaleOutcome::kFinished;
  if (!computeTotals(sale, askTaxes()))
    return SaleOutcome::kRestart;  // before an invoice number is taken
  int invoiceNumber = issueInvoice(sale, printerSettings);
  showChange(sale, invoiceNumber);
  return SaleOutcome::kFinished;
}

}  // namespace

void runCashRegister() {
  while (runSale() == SaleOutcome::kRestart) {
  }
}

void resetCashRegister() {
  registerScreenBuffer.fill(0);
}

}  // namespace kv
