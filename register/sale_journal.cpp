/*
 * Copies the sale under way into journal entries and hands them to the journal's writers. An entry
 * carries the sale's own date but the clock's time at the call, so a sale and its payment share a
 * date and can differ in time. Invoice numbers are narrowed to 16 bits, so callers must pass one
 * that fits.
 */
#include "register/sale_journal.h"

#include <cstdio>

#include "platform/platform.h"
#include "records/journal.h"

namespace kv {

namespace {

// The time of day now, hh:mm:ss.
std::string timeNow() {
  DateTime now = platform().now();
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.hour, now.minute, now.second);
  return text;
}

}  // namespace

void journalSale(const Sale& sale,
                 int invoiceNumber,
                 const std::string& printedJob,
                 int layoutWidth) {
  JournalSale entry;
  entry.invoiceNumber = static_cast<std::int16_t>(invoiceNumber);
  entry.date = sale.saleDate;
  entry.time = timeNow();
  entry.enteredCode = sale.enteredCode;
  const Customer& c = sale.customer;
  entry.customer = {c.name, c.homePhone, c.address, c.city, c.state, c.zip};
  // Items keep their slot number, counted from 1: with slots 1 and 3 priced and slot 2 at price 0,
  // the entry holds items 1 and 3. Price 0 leaves a slot out whatever its quantity.
  for (int n = 1; n <= kLineSlotCount; ++n) {
    const LineSlot& slot = sale.lineSlots[n];
    if (slot.price != 0)
      entry.items.push_back(
          {n, static_cast<double>(slot.quantity), slot.description, slot.price, slot.lineTotal});
  }
  entry.totalSales = sale.totals.totalSales;
  entry.taxes = sale.totals.taxes;
  entry.total = sale.totals.total;
  entry.layoutWidth = layoutWidth;
  entry.printedJob = printedJob;
  writeSaleEntry(entry);
}

void journalPayment(const Sale& sale, int invoiceNumber, double received, double change) {
  writePaymentEntry(static_cast<std::int16_t>(invoiceNumber), sale.saleDate, timeNow(), received,
                    change);
}

void journalInvoiceGivenUp(const Sale& sale, int invoiceNumber) {
  writeGivenUpEntry(static_cast<std::int16_t>(invoiceNumber), sale.saleDate, timeNow());
}

}  // namespace kv
