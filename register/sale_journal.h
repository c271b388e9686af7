// The sale under way in the journal: its entry when the invoice is made,
// its payment, and an invoice given up at the printer box.
#pragma once

#include <cstdint>
#include <string>

namespace kv {

// Journals the sale under way (the current sale, its line slots and totals)
// with its invoice number and the bytes of its printed invoice.
void journalSale(std::int16_t invoiceNumber, const std::string& printedJob);
// Journals the payment of the sale last journaled: the amount received and the change.
void journalPayment(double received, double change);
// Notes that the invoice of the sale last journaled was given up at the printer box.
void journalInvoiceGivenUp();

}  // namespace kv
