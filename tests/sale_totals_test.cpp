// The totals of a sale as a value: its line totals added in slot order and
// the taxes at the rate given, with no box, no key and no rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "register/line_items.h"
#include "records/sale.h"

namespace kv {
namespace {

// A sale whose slots from 1 on hold these line totals.
Sale saleOf(const std::vector<double>& lineTotals) {
  Sale sale;
  int n = 1;
  for (double lineTotal : lineTotals)
    sale.lineSlots[n++] = LineSlot{1, "Item", lineTotal, lineTotal};
  return sale;
}

TEST(SaleTotalsTest, LinesAddInSlotOrderAndTaxesAtTheRateGiven) {
  struct Case {
    std::vector<double> lines;
    bool taxesAdded;
    double taxRate;
    double totalSales;
    double taxes;
  };
  const Case cases[] = {
      // (0.1 + 0.2) + 0.3, not 0.1 + (0.2 + 0.3)
      {{0.1, 0.2, 0.3}, false, 0.0725, (0.1 + 0.2) + 0.3, 0},
      {{19.99}, true, 0.0725, 19.99, 19.99 * 0.0725},
      {{19.99}, true, 0.5, 19.99, 19.99 * 0.5},
      {{}, true, 0.0725, 0, 0},
      {{-4, 1.5}, true, 0.06, -2.5, -2.5 * 0.06},
  };
  for (const Case& c : cases) {
    SaleTotals totals = totalSale(saleOf(c.lines), c.taxesAdded, c.taxRate);
    EXPECT_EQ(totals.totalSales, c.totalSales) << c.lines.size() << " lines";
    EXPECT_EQ(totals.taxes, c.taxes) << c.totalSales;
    EXPECT_EQ(totals.total, c.totalSales + c.taxes) << c.totalSales;
    EXPECT_TRUE(recordableTotals(totals)) << c.totalSales;
  }
}

// Totals the sales file cannot hold are still what the arithmetic gives;
// saying so is the register's step, not the sum's.
TEST(SaleTotalsTest, TotalsTooLargeToRecordAreGivenAsTheyAdd) {
  SaleTotals totals = totalSale(saleOf({1e308, 1e308}), false, 0.06);
  EXPECT_TRUE(std::isinf(totals.totalSales));
  EXPECT_FALSE(recordableTotals(totals));

  totals = totalSale(saleOf({1e308}), true, 1e308);
  EXPECT_EQ(totals.totalSales, 1e308);
  EXPECT_FALSE(recordableTotals(totals));
}

}  // namespace
}  // namespace kv
