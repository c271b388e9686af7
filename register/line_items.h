// The line slots of a sale, their entry on the register form, the
// confirmation and taxes prompts, and the totals of the sale.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "register/sale.h"

namespace kv {

// The line slots: slot 0 is never used.
extern std::array<LineSlot, kLineSlotCount + 1> lineSlots;

// The totals of the sale under way.
extern SaleTotals saleTotals;

// Empties the nine line slots.
void clearLineItems();
// Types up to nine lines on the register form in the current colour; a
// price of 0 or less ends the entry. A price whose line total, or the total
// sales with it, cannot be recorded gets "Overflow" and is typed again.
void enterLineItems();
// Asks "Correct? (Y/n/e)" and returns 'Y', 'N' or 'E'.
char confirmSale();
// Asks "Add Taxes? (Y/n)"; true only for "Y".
bool askTaxes();
// Adds the line totals and, when asked, the taxes at the shop's tax rate.
// When the taxes or the total cannot be recorded, a box says the sale cannot
// be totalled, waits for a key and the answer is false (the totals unchanged).
bool computeTotals(bool taxesAdded);
// Whether an amount can be recorded: finite, and its 15-digit number text
// reads back as a finite number (the largest doubles round up past the range).
bool recordableAmount(double amount);

// Clears the slots and the totals for a fresh program.
void resetLineItems();

}  // namespace kv
