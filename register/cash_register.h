// The cash register: the register form, the customer lookup by code, and
// the course of one sale from the code prompt to the change.
#pragma once

#include <string>

#include "console/screen.h"
#include "customers/customer_file.h"

namespace kv {

// The sale under way: the day it is made (mm-dd-yyyy, the system date when
// the register form opens), shown on the form, printed on the invoice and
// recorded; the code typed at the code prompt (upper case), which the sales
// record carries; and the customer shown and printed on the invoice.
struct SaleState {
  std::string saleDate;
  std::string enteredCode;
  Customer customer;  // all values empty when no customer was found or added
};
extern SaleState currentSale;

// The empty register form, saved once it is drawn.
extern ScreenBuffer registerScreenBuffer;

// The cash register screen, for the menu key "S": one sale, completed or abandoned.
void runCashRegister();

// Clears the sale, the line slots and the register screen buffer for a fresh program.
void resetCashRegister();

}  // namespace kv
