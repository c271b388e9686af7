// The sale under way in the journal: its entry when the invoice is made,
// its payment, and an invoice given up at the printer box.
#pragma once

#include <cstdint>
#include <string>

#include "records/sale.h"

namespace kv {

// Journals a sale with its invoice number, the bytes of its printed invoice
// and the width they were laid out in (80, or a receipt's).
void journalSale(const Sale& sale,
                 int invoiceNumber,
                 const std::string& printedJob,
                 int layoutWidth);
// Journals the payment of a sale's invoice: the amount received and the change.
void journalPayment(const Sale& sale, int invoiceNumber, double received, double change);
// Notes that a sale's invoice was given up at the printer box.
void journalInvoiceGivenUp(const Sale& sale, int invoiceNumber);

}  // namespace kv
