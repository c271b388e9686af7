// The last step of a sale: the amount received, the change, the cash drawer.
#pragma once

#include "records/sale.h"

namespace kv {

// The change that an amount received gives for the total owed: nothing for less than 1.00.
double changeFor(double amountReceived, double total);
// The change box for the sale of that invoice: the total owed, the amount
// received (journaled with the change), the change, the drawer, a key.
void showChange(const Sale& sale, int invoiceNumber);
// Sends the drawer pulse to the drawer's serial port when the shop has a drawer.
void openCashDrawer();

}  // namespace kv
