#include "register/invoice.h"

#include <cstdint>
#include <string>
#include <vector>

#include "screen/console.h"
#include "numbers/format.h"
#include "printing/printer_box.h"
#include "printing/printer_output.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "register/receipt.h"
#include "register/sale_journal.h"
#include "records/sales_file.h"
#include "shop/shop_config.h"
#include "shop/shop_printers.h"

namespace kv {

namespace {

constexpr const char* kTotalsMask =
    "\\             \\  $##,###.##   \\      \\  $#,###.##    \\       \\  $##,###.##";
constexpr const char* kItemMask =
    "     ###      \\                                       \\ $##,###.##";
constexpr int kRuleWidth = 78;

// One printed line of a character repeated across 78 columns.
void printRule(char c) {
  printer().putText(std::string(kRuleWidth, c));
}

// A printed line holding one text from column `column`.
void printAt(int column, const std::string& text) {
  LineOutput& out = printer();
  out.padTo(column);
  out.putText(text);
}

// Lines 2 to 4: the shop's heading lines with the invoice number, and the sale date.
void printHeading(std::int16_t invoiceNumber, const std::string& saleDate) {
  LineOutput& out = printer();
  out.padTo(centredColumn(static_cast<int>(shopLine1.size())));
  out.putText(shopLine1, false);
  out.skipColumns(3);
  out.putText("INVOICE: ", false);
  out.putText(plainForm(invoiceNumber));
  out.padTo(centredColumn(static_cast<int>(shopLine2.size())));
  out.putText(shopLine2, false);
  out.skipColumns(5);
  out.putText(shopLine3);
  printAt(5, saleDate);
}

// Lines 6 to 8: the sale customer's name and home phone, address, city, state and zip.
void printCustomer(const Customer& customer) {
  LineOutput& out = printer();
  out.padTo(10);
  out.putText(customer.name, false);
  out.skipColumns(20);
  out.putText(customer.homePhone);
  printAt(10, customer.address);
  out.padTo(10);
  out.putText(customer.city, false);
  out.putText(", ", false);
  out.putText(customer.state, false);
  out.skipColumns(3);
  out.putText(customer.zip);
}

// Line 10: the column heading of the items.
void printItemHeading() {
  LineOutput& out = printer();
  out.padTo(7);
  out.putText("Qty", false);
  out.padTo(25);
  out.putText("Description", false);
  out.padTo(59);
  out.putText("Cost");
}

// Lines 12 to 20: one per slot, empty where no price was typed.
void printItems(const Sale& sale) {
  for (int n = 1; n <= kLineSlotCount; ++n) {
    const LineSlot& slot = sale.lineSlots[n];
    if (slot.price == 0) {
      printer().lineEnd();
      continue;
    }
    printer().putText(formatUsing(
        kItemMask, {static_cast<double>(slot.quantity), slot.description, slot.lineTotal}));
  }
}

// Lines 24 to 29: the shop's message, the signature line and the tear line.
void printFooter() {
  LineOutput& out = printer();
  printAt(20, invoiceMessage);
  out.lineEnd();
  printAt(5, "SIGNATURE:________________________________");
  out.lineEnd();
  printRule('-');
  printAt(32, "(tear here)");
}

// The 29 lines of the line printer's invoice.
void printInvoiceLines(const Sale& sale, std::int16_t invoiceNumber) {
  printRule('=');
  printHeading(invoiceNumber, sale.saleDate);
  printRule('=');
  printCustomer(sale.customer);
  printRule('*');
  printItemHeading();
  printRule('*');
  printItems(sale);
  printRule('*');
  printer().putText(totalsLine(sale.totals.totalSales, sale.totals.taxes, sale.totals.total));
  printRule('=');
  printFooter();
}

// Says that the invoice of a recorded sale did not print, and where its copy is kept.
void showInvoiceNotPrinted(int invoiceNumber) {
  std::vector<std::string> lines = {
      "Invoice" + plainForm(static_cast<std::int16_t>(invoiceNumber)) + "did not print.",
      "The sale is recorded all the same."};
  if (!printer().keptPrintout().empty())
    lines.push_back("It is kept as " + printer().keptPrintout());
  showMessageBox("  Invoice Not Printed", lines);
}

}  // namespace

std::string totalsLine(double totalSales, double taxes, double total) {
  return formatUsing(kTotalsMask, {" Total Sales: ", totalSales, "Taxes:", taxes, "Total:", total});
}

int centredColumn(int length) {
  int twice = 80 - length;  // twice the exact column
  int column = twice / 2;
  if (twice % 2 != 0 && column % 2 != 0)
    column += twice > 0 ? 1 : -1;
  return column < 1 ? 1 : column;
}

void showTotals(const SaleTotals& totals) {
  moveCursor(23, 4);
  setColor(14, 4);
  putText(totalsLine(totals.totalSales, totals.taxes, totals.total));
}

std::string invoiceBytes(const Sale& sale, int invoiceNumber, const PrinterSettings& layout) {
  auto number = static_cast<std::int16_t>(invoiceNumber);
  if (isReceiptLayout(layout))
    return receiptJob(sale, number, layout.receiptWidth,
                      {shopLine1, shopLine2, shopLine3, invoiceMessage});
  // The 29 lines of the line printer's invoice, as the printer is given them.
  printer().beginCapture();
  try {
    printInvoiceLines(sale, number);
  } catch (...) {
    printer().endCapture();
    throw;
  }
  return printer().endCapture();
}

bool printInvoiceJob(int invoiceNumber, const std::string& job) {
  printer().beginJob(ShopConfig.printerPort, "invoice-" + std::to_string(invoiceNumber));
  printer().putBytes(job);
  return printer().endJob();
}

bool printInvoice(const Sale& sale, int invoiceNumber, const PrinterSettings& layout) {
  return printInvoiceJob(invoiceNumber, invoiceBytes(sale, invoiceNumber, layout));
}

int issueInvoice(const Sale& sale, const PrinterSettings& layout) {
  if (!printerReady(ShopConfig.printerPort))
    showPrinterError();
  int invoiceNumber = nextInvoiceNumber();
  showTotals(sale.totals);
  drawWindow("  Printing Invoice", 16, 24, 22, 2, 15, 4);
  // The invoice is made first, then journaled and put on file before the
  // customer holds it: a full disk stops the sale here, with nothing printed.
  std::string job = invoiceBytes(sale, invoiceNumber, layout);
  journalSale(sale, invoiceNumber, job, layout.receiptWidth);
  recordSale(sale);
  if (!printInvoiceJob(invoiceNumber, job)) {
    journalInvoiceGivenUp(sale, invoiceNumber);
    showInvoiceNotPrinted(invoiceNumber);
  }
  return invoiceNumber;
}

}  // namespace kv
