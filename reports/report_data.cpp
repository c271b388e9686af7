#include "reports/report_data.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <semaphore>
#include <thread>
#include <vector>
#include <string_view>

#include "screen/console.h"
#include "numbers/errors.h"
#include "numbers/format.h"
#include "numbers/number_reading.h"
#include "printing/printer_output.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "records/customer_file.h"
#include "numbers/number_format.h"
#include "widgets/file_primitives.h"
#include "widgets/text_viewer.h"

namespace kv {

namespace {

// The value of the number a text begins with (after blanks), as far as the
// characters form one; 0 when the text does not begin with a number.
double leadingNumber(std::string_view text) {
  std::size_t k = 0;
  while (k < text.size() && text[k] == ' ')
    ++k;
  std::size_t start = k;
  if (k < text.size() && (text[k] == '-' || text[k] == '+'))
    ++k;
  std::size_t digitsFrom = k;
  bool point = false;
  while (k < text.size() && ((text[k] >= '0' && text[k] <= '9') || (text[k] == '.' && !point))) {
    if (text[k] == '.')
      point = true;
    ++k;
  }
  std::string_view number = text.substr(digitsFrom, k - digitsFrom);
  if (number.find_first_of("0123456789") == std::string_view::npos)
    return 0;
  double value = 0;
  if (readNumberText(number, value) != NumberReading::kNumber)
    return 0;
  return text[start] == '-' ? -value : value;
}

// The number of a text of two digits (as a date's month and year are
// written), else the number the text begins with.
double twoDigitNumber(std::string_view text) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (text.size() == 2 && digit(text[0]) && digit(text[1]))
    return (text[0] - '0') * 10 + (text[1] - '0');
  return leadingNumber(text);
}

// The month of a sale date: its first two characters, rounded to a whole number.
double recordMonth(std::string_view saleDate) {
  return std::round(twoDigitNumber(saleDate.substr(0, 2)));
}

// The day of a sale date: its fourth and fifth characters.
double recordDay(std::string_view date) {
  return date.size() < 5 ? 0 : twoDigitNumber(date.substr(3, 2));
}

// The year of a sale date: its last two characters.
double recordYear(std::string_view date) {
  return twoDigitNumber(date.substr(date.size() < 2 ? 0 : date.size() - 2));
}

// Whether the report kind takes the record, whatever its date.
bool kindTakes(ReportKind kind,
               const ReportParametersRecord& parameters,
               const SalesRecordView& record) {
  switch (kind) {
    case ReportKind::kSalesByCustomer:
      return record.customerCode == parameters.customerCode;
    case ReportKind::kTaxableSales:
      return record.taxes > 0;
    case ReportKind::kSalesTax:
      return true;
    case ReportKind::kNonTaxableSales:
      return record.taxes == 0;
  }
  return false;
}

// Whether the record's date lies in the report's period (month 0: every date).
bool periodTakes(const ReportParametersRecord& parameters, const SalesRecordView& record) {
  if (parameters.month == 0)
    return true;
  return recordMonth(record.saleDate) == parameters.month &&
         recordYear(record.saleDate) == parameters.year &&
         (parameters.day == 0 || recordDay(record.saleDate) == parameters.day);
}

// Appends an amount with two decimals, as the work file shows every amount.
void appendAmount(std::string& line, const RoundedNumber& amount) {
  appendFormattedNumber(line, amount);
}

// Lines 1 to 3 of the work file: a blank line, the column titles, the rule.
void writeWorkFileHeading(TextFileOutput& work) {
  work.putText("   ");
  work.putText("     DATE       SALES AMOUNT        TAXES         TOTAL SALES");
  work.putText(std::string(80, '='));
}

// Appends the three amounts of a line (sales, taxes, total), `gap` blanks between them.
void appendThreeAmounts(std::string& line,
                        const RoundedNumber& sales,
                        const RoundedNumber& taxes,
                        const RoundedNumber& total,
                        int gap) {
  appendAmount(line, sales);
  line.append(static_cast<std::size_t>(gap), ' ');
  appendAmount(line, taxes);
  line.append(static_cast<std::size_t>(gap), ' ');
  appendAmount(line, total);
}

// One record line of the work file, laid out in the buffer every line reuses.
void writeWorkFileRecord(TextFileOutput& work, const ReportedSale& record, std::string& line) {
  line.assign("  ");
  line += record.saleDate;
  line.append(7, ' ');
  appendThreeAmounts(line, record.shownTotalSales, record.shownTaxes, record.shownTotal, 11);
  work.putText(line);
}

// The last three lines of the work file: a blank line, the rule, the totals.
void writeWorkFileTotals(TextFileOutput& work, const ReportTotals& totals) {
  work.putText("   ");
  work.putText(std::string(80, '='));
  std::string line = std::string(5, ' ') + "TOTALS: " + std::string(5, ' ');
  auto unrounded = [](double value) { return RoundedNumber{value, 0, 2, false}; };
  appendThreeAmounts(line, unrounded(totals.totalSales), unrounded(totals.taxes),
                     unrounded(totals.total), 10);
  work.putText(line);
}

// The name of the report's customer (empty for a slot the table does not hold).
std::string reportCustomerName(const ReportParametersRecord& parameters) {
  int slot = parameters.customerIndex;
  if (slot < 0 || slot >= static_cast<int>(CustomerTable.size()))
    return {};
  return CustomerTable[static_cast<std::size_t>(slot)].name;
}

// A running total of amounts as the report's lines show them, to the cent:
// whole cents added exactly while they fit in 53 bits, then as doubles.
class CentTotal {
 public:
  // Adds an amount as its line shows it: its whole cents where they were
  // found and are few enough to add exactly, else the amount rounded.
  void add(const RoundedNumber& amount) {
    if (exact_ && addsWholeCents(amount)) {
      auto cents = static_cast<std::int64_t>(amount.units);
      if (amount.value < 0)
        cents = -cents;
      std::int64_t sum = cents_ + cents;
      if (sum < kExactTotalCents && sum > -kExactTotalCents) {
        cents_ = sum;
        return;
      }
    }
    addShown(maskRounded(amount));
  }
  // The total: the nearest double to the sum of the cents.
  double value() const { return exact_ ? static_cast<double>(cents_) / 100 : sum_; }
  // Whether add() takes the amount as its whole cents (given a total that
  // stays within the bound).
  static bool addsWholeCents(const RoundedNumber& amount) {
    return amount.exact && amount.units < static_cast<std::uint64_t>(kExactAmountCents);
  }
  // Whether amounts each of which add() takes as its whole cents, whose
  // running sums lie between `lowest` and `highest` (0 among them), add up
  // here to the same total as one by one: addBlock then adds their sum.
  bool canAddBlock(bool whole, std::int64_t lowest, std::int64_t highest) const {
    return exact_ && whole && cents_ + highest < kExactTotalCents &&
           cents_ + lowest > -kExactTotalCents;
  }
  void addBlock(std::int64_t cents) { cents_ += cents; }

 private:
  // Adds an amount rounded to cents.
  void addShown(double shown) {
    double cents = std::round(shown * 100);
    if (exact_ && std::fabs(cents) < static_cast<double>(kExactAmountCents) &&
        std::fabs(static_cast<double>(cents_) + cents) < static_cast<double>(kExactTotalCents)) {
      cents_ += static_cast<std::int64_t>(cents);
      return;
    }
    if (exact_)
      sum_ = static_cast<double>(cents_) / 100;
    exact_ = false;
    sum_ += shown;
  }

  // Below 2 to the 50th cents, an amount times 100 rounds to its own cents;
  // below 2 to the 53rd, the sum is an exact double.
  static constexpr std::int64_t kExactAmountCents = std::int64_t{1} << 50;
  static constexpr std::int64_t kExactTotalCents = std::int64_t{1} << 53;
  bool exact_ = true;
  std::int64_t cents_ = 0;  // while exact_
  double sum_ = 0;
};

// The report screen: the patterned desk, the title row with the customer's name.
void drawReportScreen(const ReportParametersRecord& parameters) {
  clearScreen();
  paintShade(9, 0);
  setColor(3, 1);
  putTextAt(1, 1, std::string(80, '\xB0'), false);
  setColor(1, 7);
  putTextAt(1, 29, " Customer Purchase Report ", false);
  setColor(14, 1);
  putTextAt(1, 2, reportCustomerName(parameters), false);
}

}  // namespace

// ---- the reports' pass ------------------------------------------------------

namespace {

// The one pass over the sales file: each record from byte `from` on that the
// report takes, its amounts rounded as shown, given to `action` and added to
// the totals (the records before `from` are read past).
void passOverSalesFile(const ReportParametersRecord& parameters,
                       ReportKind kind,
                       const std::function<void(const ReportedSale&)>& action,
                       std::uint64_t from,
                       CentTotal& totalSales,
                       CentTotal& taxes,
                       CentTotal& total) {
  DataReader salesFile(kSalesFileName, kSalesFileBlockSize, parameters.salesFileExtent);
  ReportedSale record;
  SalesRecord stored;  // the texts of a record read value by value
  WrittenDecimal written[3];
  while (!salesFile.atEnd()) {
    record.offset = salesFile.offset();
    bool before = record.offset < from;
    readSalesRecord(salesFile, record, stored, written);
    if (before || !kindTakes(kind, parameters, record) || !periodTakes(parameters, record))
      continue;
    roundForField(record.totalSales, written[0], 2, record.shownTotalSales);
    roundForField(record.taxes, written[1], 2, record.shownTaxes);
    roundForField(record.total, written[2], 2, record.shownTotal);
    action(record);
    totalSales.add(record.shownTotalSales);
    taxes.add(record.shownTaxes);
    total.add(record.shownTotal);
  }
}

}  // namespace

ReportTotals forEachReportedSale(const ReportParametersRecord& parameters,
                                 ReportKind kind,
                                 const std::function<void(const ReportedSale&)>& action) {
  CentTotal totalSales, taxes, total;
  passOverSalesFile(parameters, kind, action, 0, totalSales, taxes, total);
  return {totalSales.value(), taxes.value(), total.value()};
}

namespace {

// The cents of a column of a block, for adding the block's amounts to a
// total at once: the sum and the lowest and highest running sums within the
// block, when every amount is one that CentTotal adds as its whole cents.
struct BlockCents {
  static constexpr std::int64_t kBound = std::int64_t{1} << 53;
  bool whole = true;  // every amount exact and below CentTotal's bound
  std::int64_t sum = 0;
  std::int64_t lowest = 0;
  std::int64_t highest = 0;
  void add(const RoundedNumber& amount) {
    if (!whole || !CentTotal::addsWholeCents(amount)) {
      whole = false;
      return;
    }
    auto cents = static_cast<std::int64_t>(amount.units);
    if (amount.value < 0)
      cents = -cents;
    sum += cents;
    if (sum >= kBound || sum <= -kBound)
      whole = false;  // as the total would not stay exact: added one by one
    lowest = std::min(lowest, sum);
    highest = std::max(highest, sum);
  }
};

// A block of the sales file laid out on a worker thread. Its buffers are
// kept from block to block.
struct SaleBlock {
  std::string bytes;        // whole lines of the file
  std::uint64_t start = 0;  // where they start in the file
  std::string printed;      // the lines laid out for its records
  std::array<BlockCents, 3> cents;  // its taken records' amounts, by column
  bool regular = true;      // every line read in the register's form
  std::exception_ptr error;
};

// Each record of a block's lines that the report takes, its amounts rounded
// as shown, to `taken`; false at the first line not in the register's form.
template <typename Taken>
bool forEachTakenInBlock(std::string& bytes,
                         std::uint64_t start,
                         const ReportParametersRecord& parameters,
                         ReportKind kind,
                         Taken&& taken) {
  DataReader reader(kSalesFileName, std::move(bytes));
  ReportedSale record;
  WrittenDecimal written[3];
  double amounts[3];
  bool regular = true;
  while (!reader.atEnd()) {
    record.offset = start + reader.offset();
    if (!reader.readRegisterFormLine(record.customerCode, record.saleDate, amounts, written)) {
      regular = false;
      break;
    }
    record.totalSales = amounts[0];
    record.taxes = amounts[1];
    record.total = amounts[2];
    if (!kindTakes(kind, parameters, record) || !periodTakes(parameters, record))
      continue;
    roundForField(record.totalSales, written[0], 2, record.shownTotalSales);
    roundForField(record.taxes, written[1], 2, record.shownTaxes);
    roundForField(record.total, written[2], 2, record.shownTotal);
    taken(record);
  }
  bytes = reader.releaseContents();
  return regular;
}

void layOutBlock(SaleBlock& block,
                 const ReportParametersRecord& parameters,
                 ReportKind kind,
                 const std::function<void(const ReportedSale&, std::string&)>& layOut) {
  block.printed.clear();
  block.cents = {};
  block.error = nullptr;
  try {
    block.regular = forEachTakenInBlock(
        block.bytes, block.start, parameters, kind, [&](const ReportedSale& record) {
          layOut(record, block.printed);
          block.cents[0].add(record.shownTotalSales);
          block.cents[1].add(record.shownTaxes);
          block.cents[2].add(record.shownTotal);
        });
  } catch (...) {
    block.error = std::current_exception();
  }
}

// The worker threads of a pass and their blocks, one block each: the pass
// hands a worker its block's lines and takes the laid-out block back, the
// workers' blocks in turn, so that the blocks come back in file order.
class BlockWorkers {
 public:
  using LayOut = std::function<void(SaleBlock&)>;
  BlockWorkers(std::size_t count, LayOut layOut) : layOut_(std::move(layOut)), slots_(count) {
    for (Slot& slot : slots_)
      slot.thread = std::thread([this, &slot] { work(slot); });
  }
  ~BlockWorkers() {
    for (Slot& slot : slots_) {
      if (slot.handedOn)
        slot.done.acquire();  // a pass cut short: its blocks are let finish
      slot.stop = true;
      slot.filled.release();
    }
    for (Slot& slot : slots_)
      slot.thread.join();
  }
  BlockWorkers(const BlockWorkers&) = delete;
  BlockWorkers& operator=(const BlockWorkers&) = delete;

  std::size_t count() const { return slots_.size(); }
  SaleBlock& block(std::size_t k) { return slots_[k].block; }
  // Lays out worker k's block on its thread.
  void handOn(std::size_t k) {
    slots_[k].handedOn = true;
    slots_[k].filled.release();
  }
  // Waits for worker k's block.
  void takeBack(std::size_t k) {
    if (!slots_[k].handedOn)
      return;
    slots_[k].done.acquire();
    slots_[k].handedOn = false;
  }

 private:
  struct Slot {
    SaleBlock block;
    std::binary_semaphore filled{0};
    std::binary_semaphore done{0};
    bool handedOn = false;  // the pass's side: the worker has the block
    bool stop = false;
    std::thread thread;
  };
  void work(Slot& slot) {
    for (;;) {
      slot.filled.acquire();
      if (slot.stop)
        return;
      layOut_(slot.block);
      slot.done.release();
    }
  }
  LayOut layOut_;
  std::vector<Slot> slots_;
};

}  // namespace

ReportTotals forEachReportedSaleInBlocks(
    const ReportParametersRecord& parameters,
    ReportKind kind,
    const std::function<void(const ReportedSale&, std::string&)>& layOut,
    const std::function<void(std::string_view)>& emit,
    const std::function<void(const ReportedSale&)>& action) {
  // Blocks of 256 KiB on up to four cores: the formatting keeps pace with the
  // writing, and the memory held is a few blocks' worth at any file size.
  constexpr std::size_t kBlockBytes = 1 << 18;
  const std::size_t workerCount =
      std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 4);
  CentTotal totalSales, taxes, total;
  CentTotal* totals[3] = {&totalSales, &taxes, &total};
  int fd = openDataFile(kSalesFileName, O_RDONLY);
  std::uint64_t extent = 0;
  struct stat st;
  if (parameters.salesFileExtent == ReadExtent::completeLines)
    extent = lengthToLastLineEnd(fd);
  else if (::fstat(fd, &st) == 0)
    extent = static_cast<std::uint64_t>(st.st_size);
  std::uint64_t readTo = 0;  // the file's bytes handed to blocks so far
  std::string carried;       // the start of a line a block's end cut
  bool irregular = false;    // a block went to the one pass: no more are made
  // The next block: whole lines, none of them past the extent; false at its end.
  auto nextBlock = [&](SaleBlock& block) {
    if (irregular || (readTo >= extent && carried.empty()))
      return false;
    block.start = readTo - carried.size();
    block.regular = true;
    block.bytes.assign(carried);
    std::size_t have = block.bytes.size();
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockBytes, extent - readTo));
    block.bytes.resize(have + want);
    ssize_t n = want == 0 ? 0 : ::pread(fd, block.bytes.data() + have, want, static_cast<off_t>(readTo));
    if (n < 0)
      failWithErrno(errno, kSalesFileName);
    block.bytes.resize(have + static_cast<std::size_t>(n));
    readTo += static_cast<std::uint64_t>(n);
    if (n == 0)
      readTo = extent;  // the file is shorter than it was
    std::size_t end = block.bytes.rfind('\n');
    if (end == std::string::npos || std::memchr(block.bytes.data(), kDataFileEndMark, block.bytes.size())) {
      block.regular = false;  // a line longer than a block, or an end-of-file mark
      irregular = true;
      carried.clear();
      return true;
    }
    carried.assign(block.bytes, end + 1);
    block.bytes.resize(end + 1);
    return true;
  };
  // A block's totals: at once where the block's whole cents add as the one
  // pass would add them one by one, else record by record from its lines.
  auto addUp = [&](SaleBlock& block) {
    bool atOnce = true;
    for (int k = 0; k < 3; ++k)
      atOnce = atOnce && totals[k]->canAddBlock(block.cents[k].whole, block.cents[k].lowest,
                                                block.cents[k].highest);
    if (atOnce) {
      for (int k = 0; k < 3; ++k)
        totals[k]->addBlock(block.cents[k].sum);
      return;
    }
    forEachTakenInBlock(block.bytes, block.start, parameters, kind, [&](const ReportedSale& record) {
      totalSales.add(record.shownTotalSales);
      taxes.add(record.shownTaxes);
      total.add(record.shownTotal);
    });
  };
  std::uint64_t resumeAt = 0;
  bool resume = false;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  {
    BlockWorkers workers(workerCount, [&](SaleBlock& block) {
      layOutBlock(block, parameters, kind, layOut);
    });
    // Worker k lays out blocks k, k + n, k + 2n, ...: each is taken back in
    // turn, its lines emitted, and handed its next block.
    auto fill = [&](std::size_t k) {
      SaleBlock& block = workers.block(k);
      if (!nextBlock(block))
        return false;
      if (block.regular)
        workers.handOn(k);
      return true;
    };
    std::size_t filled = 0;
    while (filled < workers.count() && fill(filled))
      ++filled;
    for (std::size_t k = 0, left = filled; left > 0; k = (k + 1) % workers.count(), --left) {
      workers.takeBack(k);
      SaleBlock& block = workers.block(k);
      if (!block.regular) {
        resume = true;  // this block and the rest: the one pass
        resumeAt = block.start;
        break;
      }
      if (block.error)
        std::rethrow_exception(block.error);
      emit(block.printed);
      addUp(block);
      if (fill(k))
        ++left;
    }
  }
  if (resume) {
    // The one pass from the first irregular block on, the records before it
    // (every one a line of the register's form) read past.
    passOverSalesFile(parameters, kind, action, resumeAt, totalSales, taxes, total);
  }
  return {totalSales.value(), taxes.value(), total.value()};
}

bool totalsCanBeShown(const ReportTotals& totals) {
  return std::isfinite(totals.totalSales) && std::isfinite(totals.taxes) &&
         std::isfinite(totals.total);
}

void showTotalsTooLarge(std::string_view reportName) {
  logLine(std::string(reportName) + ": a total is too large to show; the report has no totals");
  showMessageBox("  Totals Too Large",
                 {std::string(reportName) + ":", "a total is too large to show.",
                  "The sales file is as it was."});
}

void customerReportToScreen(const ReportParametersRecord& parameters) {
  try {
    TextFileOutput work(kReportWorkFileName);
    writeWorkFileHeading(work);
    std::string line;
    ReportTotals totals = forEachReportedSale(
        parameters, ReportKind::kSalesByCustomer,
        [&](const ReportedSale& record) { writeWorkFileRecord(work, record, line); });
    if (!totalsCanBeShown(totals)) {
      showTotalsTooLarge("Customer Purchase Report");
      return;  // the work file is not committed: none is left
    }
    writeWorkFileTotals(work, totals);
    work.commit();
  } catch (const RefusedEntry& refused) {
    // A work file that is another user's is never followed or written.
    showMessageBox("  Report Not Shown", {refused.error});
    return;
  }

  drawReportScreen(parameters);
  moveCursor(4, 5);
  viewTextFile(kReportWorkFileName, 70, 17, makeAttribute(0, 3));
  deleteFile(kReportWorkFileName);
}

}  // namespace kv
