// The item entry of a sale on the register form, the confirmation and taxes
// prompts, and the totals of the sale.
#pragma once

#include "records/sale.h"

namespace kv {

// Types up to nine lines into the sale's slots on the register form, in the
// current colour; a price of 0 or less ends the entry. A price whose line
// total, or the total sales with it, cannot be recorded gets "Overflow" and
// is typed again.
void enterLineItems(Sale& sale);
// Asks "Correct? (Y/n/e)" and returns 'Y', 'N' or 'E'.
char confirmSale();
// Asks "Add Taxes? (Y/n)"; true only for "Y".
bool askTaxes();
// The totals of the sale's lines: their line totals added in slot order,
// and when taxes are added, the taxes at that rate. Nothing is rounded.
SaleTotals totalSale(const Sale& sale, bool taxesAdded, double taxRate);
// Whether the sales file can hold every one of these totals.
bool recordableTotals(const SaleTotals& totals);
// Totals the sale at the shop's tax rate. When the taxes or the total cannot
// be recorded, a box says the sale cannot be totalled, waits for a key and
// the answer is false (the sale's totals unchanged).
bool computeTotals(Sale& sale, bool taxesAdded);
// Whether an amount can be recorded: finite, and its 15-digit number text
// reads back as a finite number (the largest doubles round up past the range).
bool recordableAmount(double amount);

}  // namespace kv
