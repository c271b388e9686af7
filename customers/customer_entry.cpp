// The customer entry form, and the form's drawing and typing shared with the edit screen.
#include <cstdint>
#include <string>

#include "screen/console.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "records/customer_file.h"
#include "customers/customer_screens.h"
#include "platform/ascii.h"

namespace kv {

const std::array<CustomerFormField, 9> kCustomerFormFields = {{
    {7, 6, "Code: ", 15, 7, &Customer::code},
    {9, 6, "Name: ", 15, 25, &Customer::name},
    {11, 6, "Address: ", 15, 20, &Customer::address},
    {13, 6, "City: ", 15, 20, &Customer::city},
    {15, 6, "State: ", 15, 20, &Customer::state},
    {17, 6, "Zip Code: ", 15, 20, &Customer::zip},
    {7, 43, "Home Phone: ", 58, 15, &Customer::homePhone},
    {9, 43, "Work Phone: ", 58, 15, &Customer::workPhone},
    {11, 43, "Computer Type: ", 58, 15, &Customer::computerType},
}};

namespace {

constexpr std::string_view kEntryTitle = "                        ] CUSTOMER ENTRY SCREEN [";

// The message line under the window, for a value that cannot be stored.
constexpr int kMessageRow = 23;
constexpr int kMessageColumn = 11;
constexpr std::string_view kQuoteRefused =
    " Double quotes (\") and Ctrl+Z cannot be stored - type it again ";

// Paints the patterned desk: rows 1-23 of light shade on light blue, row 24 blank.
void paintDesk() {
  clearScreen();
  paintShade(0, 9);
}

// Shows the refusal message under the window, keeping the typing colour.
void showQuoteRefused() {
  int foreground = currentForeground(), background = currentBackground();
  setColor(15, 4);
  putTextAt(kMessageRow, kMessageColumn, kQuoteRefused, false);
  setColor(foreground, background);
}

// The box telling that the table holds as many customers as it can; returns after a key.
void showCustomerFileFull() {
  static constexpr MessageLine kLines[] = {
      {13, 22, "Customer file is full (600 customers)"},
      {15, 22, "Press any key"},
  };
  paintDesk();
  showMessageWindow({"    ] CUSTOMER FILE FULL [", 10, 19, 43, 6, 0, 3, 1, 3, kLines});
}

}  // namespace

void drawCustomerForm(std::string_view title) {
  paintDesk();
  drawWindow(title, 3, 4, 72, 16, 0, 15);
  setColor(1, 15);
  for (const CustomerFormField& field : kCustomerFormFields)
    putTextAt(field.row, field.labelColumn, field.label);
  setColor(7, 0);
  for (const CustomerFormField& field : kCustomerFormFields)
    putTextAt(field.row, field.boxColumn, std::string(field.boxWidth, ' '));
  setColor(14, 0);
}

std::string readStorableField(const CustomerFormField& field) {
  ScreenBuffer before{};
  saveRegion(1, 1, 25, 80, before);
  ScreenBuffer messageRow{};
  saveRegion(kMessageRow, 1, kMessageRow, 80, messageRow);
  bool refused = false;
  for (;;) {
    moveCursor(field.row, field.boxColumn + 1);
    std::string value = readStoredFieldText();
    if (storableValue(value)) {
      if (refused)
        restoreRegion(kMessageRow, 1, kMessageRow, 80, messageRow);
      return value;
    }
    restoreRegion(1, 1, 25, 80, before);  // the field's box as it was before the typing
    showQuoteRefused();
    refused = true;
  }
}


bool confirmCustomer() {
  setColor(4, 7);
  putTextAt(21, 30, " Is This Correct? (y/n) ");
  for (;;) {
    std::string key = asciiUpperCased(waitKey());
    if (key == "Y")
      return true;
    if (key == "N")
      return false;
  }
}

bool addCustomer() {
  if (customerCount >= kCustomerCapacity) {
    showCustomerFileFull();
    return false;
  }
  const auto slot = static_cast<std::int16_t>(customerCount + 1);
  for (;;) {
    drawCustomerForm(kEntryTitle);
    // The values are collected first, so that an abandoned form leaves the table as it was.
    Customer typed;
    typed.code = asciiUpperCased(readStorableField(kCustomerFormFields[0]));
    if (typed.code.empty())
      return false;
    for (std::size_t i = 1; i < kCustomerFormFields.size(); ++i)
      typed.*kCustomerFormFields[i].value = readStorableField(kCustomerFormFields[i]);
    if (confirmCustomer()) {
      CustomerTable[slot] = std::move(typed);
      customerCount = slot;
      saveCustomers();
      return true;
    }
  }
}

}  // namespace kv
