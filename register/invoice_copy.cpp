/*
 * Looks up a typed invoice number in the journal and sends the bytes for that entry's sale to the
 * invoice printer as one job, taking no new number and journaling nothing here.
 */
#include "register/invoice_copy.h"

#include <string>
#include <vector>

#include "screen/console.h"
#include "numbers/format.h"
#include "printing/printer_box.h"
#include "printing/printer_output.h"
#include "screen/window.h"
#include "records/journal.h"
#include "shop/shop_config.h"

namespace kv {

void printInvoiceCopy() {
  drawWindow("  Copy Of An Invoice", 9, 22, 36, 4, 15, 4);
  setColor(15, 4);
  putTextAt(12, 25, "Invoice Number: ", false);
  std::int16_t number = readFieldInteger();
  JournalReading journal = readJournal();
  const JournalEntry* entry = findSaleEntry(journal, number);
  if (entry == nullptr) {
    showMessageBox("  Invoice Not Found",
                   {"Invoice " + numberText(number) + " is not in the journal"});
    return;
  }
  // The box does not end the copy: the job is still begun, and endJob tells whether it printed.
  if (!printerReady(ShopConfig.printerPort))
    showPrinterError();
  drawWindow("  Printing Copy", 16, 24, 22, 2, 15, 4);
  // The suffix sets this job's name apart from the invoice's own, as invoice-12-copy from
  // invoice-12.
  printer().beginJob(ShopConfig.printerPort, "invoice-" + numberText(number) + "-copy");
  printer().putBytes(invoiceCopyBytes(entry->sale));
  if (printer().endJob())
    return;
  // plainForm brings the blanks around the number, so the texts beside it have none.
  std::vector<std::string> lines = {"The copy of invoice" + plainForm(number) + "did not print."};
  if (!printer().keptPrintout().empty())
    lines.push_back("It is kept as " + printer().keptPrintout());
  showMessageBox("  Copy Not Printed", lines);
}

}  // namespace kv
