// Making a sale's print job: the receipt (42 and 32 columns) beside the
// 80-column invoice of the same nine-item sale, as the register makes them
// before printing (the bytes only, no printer). Google Benchmark; compare
// the receipts' time a job with the invoice's.
//
// Run: receipt_bench [--benchmark_repetitions=3 ...]
#include <benchmark/benchmark.h>

#include <string>

#include "app/program.h"
#include "screen/console.h"
#include "platform/headless_platform.h"
#include "register/invoice.h"
#include "register/receipt.h"
#include "records/sale.h"
#include "shop/printer_settings.h"
#include "shop/shop_config.h"

namespace {

// Every call builds the same sale, so the invoice and both receipt widths are timed on identical
// data.
kv::Sale nineItemSale() {
  kv::Sale sale;
  sale.saleDate = "03-15-1993";
  sale.enteredCode = "C100";
  sale.customer.code = "C100";
  sale.customer.name = "Ann Lee";
  sale.customer.address = "1 Elm St";
  sale.customer.city = "Dayton";
  sale.customer.state = "OH";
  sale.customer.zip = "45402";
  sale.customer.homePhone = "555-0101";
  const char* items[] = {"Printer ribbon",       "Cable, parallel 6ft", "Mouse pad",
                         "Diskettes 3.5\" (10)", "Toner cartridge",     "Keyboard",
                         "Surge protector",      "Paper, 500 sheets",   "Cleaning kit"};
  double total = 0;
  // Slots are filled from index 1 while items starts at 0, hence items[k - 1]; kLineSlotCount must
  // not exceed the nine names.
  for (int k = 1; k <= kv::kLineSlotCount; ++k) {
    kv::LineSlot& slot = sale.lineSlots[static_cast<std::size_t>(k)];
    // Quantities cycle through 2, 3, 4, 1; slot 1 gets 2 at 5.24, a line total of 10.48.
    slot.quantity = static_cast<std::int16_t>(k % 4 + 1);
    slot.description = items[k - 1];
    slot.price = 4.99 * k + 0.25;
    slot.lineTotal = slot.quantity * slot.price;
    total += slot.lineTotal;
  }
  // Subtotal, 7.25% tax and their sum, left unrounded: nine slots give 534.44, 38.7469 and
  // 573.1869.
  sale.totals = {total, total * 0.0725, total * 1.0725};
  return sale;
}

// Sets up the program's global state; the shop texts are assigned after resetProgram so that the
// reset can't overwrite them.
struct Shop {
  Shop() {
    machine.recordPrintJobs = false;
    kv::setPlatform(&machine);
    kv::resetProgram();
    kv::shopLine1 = "Corner Computer Shop";
    kv::shopLine2 = "12 Main Street";
    kv::shopLine3 = "Springfield, IL  62701";
    kv::invoiceMessage = "Thank you for shopping with us";
  }
  kv::HeadlessPlatform machine;
};

void invoiceOf80Columns(benchmark::State& state) {
  // Static because the library may call this function several times: setup runs once, and the
  // machine handed to setPlatform outlives each call.
  static Shop shop;
  kv::Sale sale = nineItemSale();
  kv::PrinterSettings layout;
  // Only the loop body is timed; the sale and layout are built beforehand.
  for (auto _ : state)
    benchmark::DoNotOptimize(kv::invoiceBytes(sale, 1001, layout));
}
BENCHMARK(invoiceOf80Columns);

void receiptJob(benchmark::State& state) {
  static Shop shop;
  kv::Sale sale = nineItemSale();
  // Reads the globals that Shop's constructor fills, so it must come after shop.
  kv::ReceiptShopTexts texts{kv::shopLine1, kv::shopLine2, kv::shopLine3, kv::invoiceMessage};
  for (auto _ : state)
    benchmark::DoNotOptimize(kv::receiptJob(sale, 1001, static_cast<int>(state.range(0)), texts));
}
// Each Arg is a paper width in columns, read back through state.range(0).
BENCHMARK(receiptJob)->Arg(42)->Arg(32);

}  // namespace

BENCHMARK_MAIN();
