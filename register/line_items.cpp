#include "register/line_items.h"

#include <cmath>
#include <string>

#include "console/console.h"
#include "console/format.h"
#include "console/number_reading.h"
#include "console/window.h"
#include "customers/customer_screens.h"
#include "platform/ascii.h"
#include "shop/shop_config.h"

namespace kv {

std::array<LineSlot, kLineSlotCount + 1> lineSlots{};
SaleTotals saleTotals;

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

// Reads the quantity and puts a small one in column 8; none at all for 0 or less.
std::int16_t enterQuantity(int row) {
  moveCursor(row, kQuantityColumn);
  std::int16_t quantity = readFieldInteger();
  if (quantity < 10) {
    putTextAt(row, kQuantityColumn, " ");
    putTextAt(row, kQuantityColumn, plainForm(quantity));
  }
  if (quantity <= 0)
    putTextAt(row, kQuantityColumn, "  ");
  return quantity;
}

// The line totals of the slots before slot n, added in order.
double salesBefore(int n) {
  double sum = 0;
  for (int k = 1; k < n; ++k)
    sum += lineSlots[k].lineTotal;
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

// Types one line (slot n); false when its price ends the entry.
bool enterLine(int n, int row) {
  LineSlot& slot = lineSlots[n];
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
    if (recordableAmount(lineTotal) && recordableAmount(salesBefore(n) + lineTotal)) {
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
  drawWindow("  Sale Cannot Be Totalled", 8, 22, 36, 6, 15, 4);
  setColor(15, 4);
  putTextAt(11, 25, "The taxes or the total are");
  putTextAt(12, 25, "too large to record.");
  putTextAt(13, 25, "Press any key", false);
  waitKey();
}

// A key in upper case.
char upperKey() {
  return asciiUpper(waitKey()[0]);
}

}  // namespace

void clearLineItems() {
  lineSlots.fill(LineSlot{});
}

void enterLineItems() {
  blankLineArea();
  for (int n = 1; n <= kLineSlotCount; ++n)
    if (!enterLine(n, kFirstLineRow - 1 + n))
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

bool computeTotals(bool taxesAdded) {
  SaleTotals totals;
  for (int n = 1; n <= kLineSlotCount; ++n)
    totals.totalSales += lineSlots[n].lineTotal;
  totals.taxes = taxesAdded ? totals.totalSales * ShopConfig.taxRate : 0;
  totals.total = totals.totalSales + totals.taxes;
  if (!recordableAmount(totals.totalSales) || !recordableAmount(totals.taxes) ||
      !recordableAmount(totals.total)) {
    showCannotTotal();
    return false;
  }
  saleTotals = totals;
  return true;
}

void resetLineItems() {
  clearLineItems();
  saleTotals = SaleTotals{};
}

}  // namespace kv
