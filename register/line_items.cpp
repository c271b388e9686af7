#include "register/line_items.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "screen/console.h"
#include "numbers/format.h"
#include "numbers/number_reading.h"
#include "screen/window.h"
#include "customers/customer_screens.h"
#include "platform/ascii.h"
#include "shop/shop_config.h"

namespace kv {

namespace {

// The first form row of the lines; slot n stands on row kFirstLineRow - 1 + n.
constexpr int kFirstLineRow = 12;
constexpr int kQuantityColumn = 7;
constexpr int kDescriptionColumn = 13;
constexpr int kPriceColumn = 55;
constexpr const char* kLineTotalMask = "$##,###.##";

// Blanks the quantity, description and price columns of rows 12 to 20.
void blankLineArea() {
  for (int row = kFirstLineRow; row < kFirstLineRow + kLineSlotCount; ++row) {
    putTextAt(row, 6, std::string(4, ' '));
    putTextAt(row, 12, std::string(40, ' '));
    putTextAt(row, 53, std::string(21, ' '));
  }
}

// Reads the quantity, a whole number, and puts a small one in column 8;
// none at all for 0 or less.
std::int16_t enterQuantity(int row) {
  moveCursor(row, kQuantityColumn);
  std::int16_t quantity = readFieldWholeNumber();
  if (quantity < 10) {
    putTextAt(row, kQuantityColumn, " ");
    putTextAt(row, kQuantityColumn, plainForm(quantity));
  }
  if (quantity <= 0)
    putTextAt(row, kQuantityColumn, "  ");
  return quantity;
}

// The line totals of the sale's slots before slot n, added in order.
double salesBefore(const Sale& sale, int n) {
  double sum = 0;
  for (int k = 1; k < n; ++k)
    sum += sale.lineSlots[k].lineTotal;
  return sum;
}

// A price whose line total (or the total sales with it) cannot be recorded
// is refused as the console refuses a number too large for its field: the
// message, then the entry again from column 1 below.
void refuseOverflow() {
  putText("Overflow");
  putText("");
  putText("Redo from start");
}

// Types one line (slot n of the sale); false when its price ends the entry.
bool enterLine(Sale& sale, int n, int row) {
  LineSlot& slot = sale.lineSlots[n];
  slot.quantity = enterQuantity(row);
  moveCursor(row, kDescriptionColumn);
  slot.description = readStoredFieldText();
  moveCursor(row, kPriceColumn);
  for (;;) {
    slot.price = readFieldDouble();
    if (slot.price <= 0) {
      putTextAt(row, kPriceColumn, std::string(10, ' '));
      return false;
    }
    double lineTotal = slot.quantity * slot.price;
    if (recordableAmount(lineTotal) && recordableAmount(salesBefore(sale, n) + lineTotal)) {
      slot.lineTotal = lineTotal;
      break;
    }
    refuseOverflow();
  }
  putTextAt(row, kPriceColumn, formatUsing(kLineTotalMask, {slot.lineTotal}));
  return true;
}

// Says that the sale's taxes or total cannot be recorded; waits for a key.
void showCannotTotal() {
  static constexpr MessageLine kLines[] = {
      {11, 25, "The taxes or the total are"},
      {12, 25, "too large to record."},
      {13, 25, "Press any key", false},
  };
  showMessageWindow({"  Sale Cannot Be Totalled", 8, 22, 36, 6, 15, 4, 15, 4, kLines});
}

// A key in upper case.
char upperKey() {
  return asciiUpper(waitKey()[0]);
}

}  // namespace

void enterLineItems(Sale& sale) {
  blankLineArea();
  for (int n = 1; n <= kLineSlotCount; ++n)
    if (!enterLine(sale, n, kFirstLineRow - 1 + n))
      return;
}

char confirmSale() {
  drawWindow("  Correct? (Y/n/e)", 18, 18, 22, 2, 0, 6);
  for (;;) {
    char key = upperKey();
    if (key == 'Y' || key == 'N' || key == 'E')
      return key;
  }
}

bool askTaxes() {
  drawWindow("  Add Taxes? (Y/n)", 19, 19, 22, 2, 0, 3);
  return upperKey() == 'Y';
}

bool recordableAmount(double amount) {
  if (!std::isfinite(amount))
    return false;
  // The number text the sales file will hold must read back.
  double readBack = 0;
  return readNumberText(numberText(amount), readBack) == NumberReading::kNumber;
}

SaleTotals totalSale(const Sale& sale, bool taxesAdded, double taxRate) {
  SaleTotals totals;
  for (int n = 1; n <= kLineSlotCount; ++n)
    totals.totalSales += sale.lineSlots[n].lineTotal;
  totals.taxes = taxesAdded ? totals.totalSales * taxRate : 0;
  totals.total = totals.totalSales + totals.taxes;
  return totals;
}

bool recordableTotals(const SaleTotals& totals) {
  return recordableAmount(totals.totalSales) && recordableAmount(totals.taxes) &&
         recordableAmount(totals.total);
}

bool computeTotals(Sale& sale, bool taxesAdded) {
  SaleTotals totals = totalSale(sale, taxesAdded, ShopConfig.taxRate);
  if (!recordableTotals(totals)) {
    showCannotTotal();
    return false;
  }
  sale.totals = totals;
  return true;
}

}  // namespace kv
