// The invoice of a completed sale: the invoice number, the totals line on
// the register form, the 29 printed lines and the sales record.
#pragma once

#include <string>

namespace kv {

// The totals line of the form and the invoice: sales, taxes and total with their labels.
std::string totalsLine(double totalSales, double taxes, double total);
// The start column of a heading line of that length: centred in 80
// columns, an exact half going to the even neighbour, never below 1.
int centredColumn(int length);
// Prints the invoice of the current sale and appends its sales record.
void printInvoice();

}  // namespace kv
