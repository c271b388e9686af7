// The sales records each report takes, their running totals, the sales file
// read in large blocks, and the customer report on the screen.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "register/sales_file.h"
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

// How much of the sales file a pass reads: all of it (the till, the only
// program that appends to it), or its complete lines (the work without the
// screen, while the till may be appending a record).
enum class SalesFileExtent { wholeFile, completeLines };

// The extent the reports' passes read; the whole file unless set.
extern SalesFileExtent reportedSalesFileExtent;

// True when every total can be shown: a sum too large for a double cannot.
bool totalsCanBeShown(const ReportTotals& totals);

// The box that says a report's totals are too large to show, naming the
// report; after a key the screen is as it was.
void showTotalsTooLarge(std::string_view reportName);

// One pass over the sales file: calls `action` for every record the report
// kind and the period take, in file order, then adds the record to the
// totals, each amount as the cents its line shows (so a totals line is the
// sum of the lines above it); returns the totals, a total too large to hold
// as infinity. A missing or malformed sales file is fatal.
ReportTotals forEachReportedSale(const ReportParametersRecord& parameters,
                                 ReportKind kind,
                                 const std::function<void(const SalesRecord&)>& action);

// Report A on the screen: written to the work file, shown in the viewer, deleted.
void customerReportToScreen(const ReportParametersRecord& parameters);

// How much of the sales file is read at a time.
inline constexpr std::size_t kSalesFileBlockSize = 1 << 20;

// Reads sales records from a file in large blocks, by the same reading rules
// and with the same errors as a DataReader over the whole file.
class SalesFileReader {
 public:
  // Opens the file; "File not found" (etc.) when it cannot be opened.
  explicit SalesFileReader(std::string fileName,
                           std::size_t blockSize = kSalesFileBlockSize,
                           SalesFileExtent extent = SalesFileExtent::wholeFile);
  ~SalesFileReader();
  SalesFileReader(const SalesFileReader&) = delete;
  SalesFileReader& operator=(const SalesFileReader&) = delete;

  // True when nothing but blanks, line ends and end-of-file marks remain.
  bool atEnd();
  // Reads the next record.
  SalesRecord next();
  // Reads the next record into `record`, parsing the values where they stand
  // in the buffer.
  void next(SalesRecord& record);

 private:
  // True when byte k is in the buffer, reading further blocks as needed.
  bool has(std::size_t k) { return k < buffer_.size() || readUpTo(k); }
  bool readUpTo(std::size_t k);
  // A record in the form the register writes ("code","date",n,n,n and a line
  // end), read straight from the buffer when it is wholly there; false, with
  // nothing read, for any other form, which the general reading then takes.
  bool nextInRegisterForm(SalesRecord& record);
  // The next value, read in place: valid until the buffer is read further.
  std::string_view readValue();
  double readDouble();

  std::string fileName_;
  std::size_t blockSize_;
  int fd_ = -1;
  bool ended_ = false;
  std::size_t unread_;  // bytes of the file still to be read
  std::string buffer_;
  std::size_t position_ = 0;
};

}  // namespace kv
