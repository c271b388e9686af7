// A sale as a value: the customer, the nine line slots and the totals, made
// by the item entry, totalled from its lines, recorded and printed.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "records/customer_file.h"

namespace kv {

// One line of a sale, shown on register row 11 + slot number.
struct LineSlot {
  std::int16_t quantity = 0;
  std::string description;
  double price = 0;      // the unit price as typed
  double lineTotal = 0;  // quantity x price, unrounded
};

// Lines a sale can hold (slots 1 to 9).
inline constexpr int kLineSlotCount = 9;

// The totals of a sale, unrounded.
struct SaleTotals {
  double totalSales = 0;
  double taxes = 0;
  double total = 0;
};

// One sale: the day it is made (mm-dd-yyyy, the system date when the
// register form opens), the code typed at the code prompt (upper case,
// which the sales record carries), the customer shown and printed (all
// values empty when none was found or added), the line slots (slot 0 is
// never used; the entry ends at the first empty slot) and the totals.
struct Sale {
  std::string saleDate;
  std::string enteredCode;
  Customer customer;
  std::array<LineSlot, kLineSlotCount + 1> lineSlots{};
  SaleTotals totals;
};

}  // namespace kv
