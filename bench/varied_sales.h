// The varied sales file the report and export benchmarks share: six hundred
// customer codes, dates of ten years, amounts of every size.
#pragma once

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "files/data_file.h"

namespace kvbench {

// Six hundred customer codes of one to eight characters.
inline std::vector<std::string> customerCodes(std::mt19937_64& random) {
  const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::vector<std::string> codes;
  for (int k = 0; k < 600; ++k) {
    std::string code(1, letters[random() % 26]);
    int more = static_cast<int>(random() % 8);
    for (int i = 0; i < more; ++i)
      code += i % 2 ? letters[random() % 26] : static_cast<char>('0' + random() % 10);
    codes.push_back(code);
  }
  return codes;
}

// An amount in cents: mostly small sales, some large ones, now and then a
// refund; a few run past the report's columns.
inline double saleAmount(std::mt19937_64& random) {
  std::uint64_t pick = random() % 1000;
  std::uint64_t cents;
  if (pick < 700)
    cents = random() % 10'000 + 1;  // up to $100
  else if (pick < 950)
    cents = random() % 1'000'000;  // up to $10,000
  else if (pick < 995)
    cents = random() % 100'000'000;  // up to $1,000,000
  else
    cents = random() % 100'000'000'000;  // up to $1,000,000,000: overflows the fields
  double amount = static_cast<double>(cents) / 100;
  return random() % 50 == 0 ? -amount : amount;
}

// A sales file of `count` records as the register writes them: varied codes,
// dates of ten years, amounts of every size, a third of them without tax, the
// taxes and totals computed from the rate, not rounded.
inline std::string variedSalesFile(long count, std::string& reportedCode) {
  std::mt19937_64 random(20'260'101);
  std::vector<std::string> codes = customerCodes(random);
  reportedCode = codes[17];
  const double rates[] = {0.06, 0.0725, 0.08125, 0.0475};
  std::string contents;
  contents.reserve(static_cast<std::size_t>(count) * 48);
  char date[16];
  for (long n = 0; n < count; ++n) {
    const std::string& code = codes[random() % codes.size()];
    std::snprintf(date, sizeof date, "%02d-%02d-%04d", static_cast<int>(random() % 12 + 1),
                  static_cast<int>(random() % 28 + 1), static_cast<int>(1990 + random() % 10));
    double totalSales = saleAmount(random);
    double taxes = random() % 3 == 0 ? 0 : totalSales * rates[random() % 4];
    contents += kv::writeFormLine({code, std::string(date), totalSales, taxes, totalSales + taxes});
  }
  return contents;
}

}  // namespace kvbench
