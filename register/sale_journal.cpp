#include "register/sale_journal.h"

#include <cstdio>

#include "platform/platform.h"
#include "register/cash_register.h"
#include "register/line_items.h"
#include "shop/journal.h"

namespace kv {

namespace {

// The invoice last journaled, for its payment and its printing.
std::int16_t journaledNumber = 0;
std::string journaledDate;
bool journaled = false;

// The time of day now, hh:mm:ss.
std::string timeNow() {
  DateTime now = platform().now();
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.hour, now.minute, now.second);
  return text;
}

}  // namespace

void journalSale(std::int16_t invoiceNumber, const std::string& printedJob) {
  JournalSale sale;
  sale.invoiceNumber = invoiceNumber;
  sale.date = currentSale.saleDate;
  sale.time = timeNow();
  sale.enteredCode = currentSale.enteredCode;
  const Customer& c = currentSale.customer;
  sale.customer = {c.name, c.homePhone, c.address, c.city, c.state, c.zip};
  for (int n = 1; n <= kLineSlotCount; ++n) {
    const LineSlot& slot = lineSlots[n];
    if (slot.price != 0)
      sale.items.push_back(
          {n, static_cast<double>(slot.quantity), slot.description, slot.price, slot.lineTotal});
  }
  sale.totalSales = saleTotals.totalSales;
  sale.taxes = saleTotals.taxes;
  sale.total = saleTotals.total;
  sale.layoutWidth = printedJob.starts_with("\x1b@") ? receiptLayoutWidth() : 80;
  sale.printedJob = printedJob;
  writeSaleEntry(sale);
  journaledNumber = invoiceNumber;
  journaledDate = sale.date;
  journaled = true;
}

void journalPayment(double received, double change) {
  if (!journaled)
    return;
  writePaymentEntry(journaledNumber, journaledDate, timeNow(), received, change);
  journaled = false;
}

void journalInvoiceGivenUp() {
  if (journaled)
    writeGivenUpEntry(journaledNumber, journaledDate, timeNow());
}

}  // namespace kv
