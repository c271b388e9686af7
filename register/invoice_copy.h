// A copy of an invoice at the till: the main menu's key I asks for the
// invoice's number and prints the copy from the journal.
#pragma once

namespace kv {

// The window that asks for the invoice number, then the copy on the
// invoice's printer, or a box when the journal does not hold that invoice.
void printInvoiceCopy();

}  // namespace kv
