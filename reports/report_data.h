// The sales records each report takes, their running totals, and the
// customer report on the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "numbers/format.h"
#include "records/sales_file.h"
#include "reports/report_selection.h"
#include "shop/shop_files.h"

namespace kv {

// The four reports and the records each one takes.
enum class ReportKind {
  kSalesByCustomer,  // A: the sales of one customer code
  kTaxableSales,     // B: taxes above 0
  kSalesTax,         // C: every sale
  kNonTaxableSales,  // D: taxes exactly 0
};

// The three running totals of a report.
struct ReportTotals {
  double totalSales = 0;
  double taxes = 0;
  double total = 0;
};

// True when every total can be shown: a sum too large for a double cannot.
bool totalsCanBeShown(const ReportTotals& totals);

// The box that says a report's totals are too large to show, naming the
// report; after a key the screen is as it was.
void showTotalsTooLarge(std::string_view reportName);

// A record a report takes (its texts valid during the call that is given
// it), each amount with the cents its line shows, rounded once: the line
// lays them out and the totals add them.
struct ReportedSale : SalesRecordView {
  std::uint64_t offset = 0;  // where the record starts in the sales file
  RoundedNumber shownTotalSales;
  RoundedNumber shownTaxes;
  RoundedNumber shownTotal;
};

// One pass over the sales file: calls `action` for every record the report
// kind and the period take, in file order, then adds the record to the
// totals, each amount as the cents its line shows (so a totals line is the
// sum of the lines above it). Returns the totals, a total too large to hold
// as infinity. The parameters' extent says how much of the file is read. A
// missing or malformed sales file is fatal.
ReportTotals forEachReportedSale(const ReportParametersRecord& parameters,
                                 ReportKind kind,
                                 const std::function<void(const ReportedSale&)>& action);

// The same pass for a command without the screen, on several cores: the
// file is read in blocks of whole lines in turn, and each block's records
// are taken, rounded and laid out (`layOut` appends a record's printed
// lines) on worker threads; the blocks' bytes go to `emit` in file order and
// the totals add up in file order, as the one pass adds them. A block with a
// line that is not in the register's form, and the rest of the file after
// it, are read by the one pass, whose `action` is then called for each
// record taken.
ReportTotals forEachReportedSaleInBlocks(
    const ReportParametersRecord& parameters,
    ReportKind kind,
    const std::function<void(const ReportedSale&, std::string&)>& layOut,
    const std::function<void(std::string_view)>& emit,
    const std::function<void(const ReportedSale&)>& action);

// Report A on the screen: written to the work file, shown in the viewer, deleted.
void customerReportToScreen(const ReportParametersRecord& parameters);

// How much of the sales file is read at a time.
inline constexpr std::size_t kSalesFileBlockSize = 1 << 20;

}  // namespace kv
