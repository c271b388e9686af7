// The invoice of a completed sale: the totals line on the register form, the
// invoice number taken, the sales record and the 29 printed lines.
#pragma once

#include <string>

#include "records/sale.h"
#include "shop/printer_settings.h"

namespace kv {

// The totals line of the form and the invoice: sales, taxes and total with their labels.
std::string totalsLine(double totalSales, double taxes, double total);
// The start column of a heading line of that length: centred in 80
// columns, an exact half going to the even neighbour, never below 1.
int centredColumn(int length);
// The sale's totals line under the register window, in yellow on red.
void showTotals(const SaleTotals& totals);
// The bytes of a sale's invoice with that number in the layout: the
// 80-column invoice of the line printer, or a receipt's job.
std::string invoiceBytes(const Sale& sale, int invoiceNumber, const PrinterSettings& layout);
// Prints an invoice's bytes as one print job; false when the job did not end whole.
bool printInvoiceJob(int invoiceNumber, const std::string& job);
// Prints the invoice of a sale with that number in the layout as one print
// job; false when the job did not end whole.
bool printInvoice(const Sale& sale, int invoiceNumber, const PrinterSettings& layout);
// The course of a completed sale's invoice: the printer tested (its box
// when it does not answer), the next invoice number taken, the totals
// shown, the invoice made, journaled, the sales record appended, the
// invoice printed, and a box when it did not print. Returns the number.
int issueInvoice(const Sale& sale, const PrinterSettings& layout);

}  // namespace kv
