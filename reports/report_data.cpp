#include "reports/report_data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#include "console/printer_output.h"
#include "widgets/file_primitives.h"
#include "widgets/text_viewer.h"
#include "console/console.h"
#include "console/errors.h"
#include "console/format.h"
#include "console/number_reading.h"
#include "console/screen.h"
#include "console/window.h"
#include "customers/customer_file.h"
#include "library/number_format.h"

namespace kv {

namespace {

constexpr char kEndOfFileMark = 26;

// True for the characters that may stand after the last value.
bool isTrailing(char c) {
  return c == ' ' || c == '\r' || c == '\n';
}

// True for the characters that end an unquoted value.
bool endsValue(char c) {
  return c == ',' || c == '\r' || c == '\n';
}

// Digits that always make an exact double (below 2 to the 53rd).
constexpr int kExactDigits = 15;
// The powers of ten that are exact doubles.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Reads the plain decimal at `p` (an optional "-", digits with at most one
// point) as far as its characters go, leaving `p` after them; false when it
// holds no digit. Fifteen digits or fewer are read as the quotient of two
// exact doubles, which is rounded once, as every exact reading is; longer
// ones go to from_chars.
bool readPlainDecimal(const char*& p, const char* end, double& value) {
  auto digitAt = [&](const char* q) { return q < end && *q >= '0' && *q <= '9'; };
  bool negative = p < end && *p == '-';
  const char* first = negative ? p + 1 : p;
  // The digits without the point (wrapping past 19 digits, when they are not used).
  std::uint64_t digits = 0;
  const char* q = first;
  for (; digitAt(q); ++q)
    digits = digits * 10 + static_cast<std::uint64_t>(*q - '0');
  long count = q - first;
  long decimals = 0;
  if (q < end && *q == '.') {
    const char* fraction = ++q;
    for (; digitAt(q); ++q)
      digits = digits * 10 + static_cast<std::uint64_t>(*q - '0');
    decimals = q - fraction;
    count += decimals;
  }
  if (count == 0)
    return false;
  p = q;
  if (count <= kExactDigits && decimals < static_cast<long>(std::size(kPowersOfTen))) {
    // Both exact doubles: their quotient is the correctly rounded value.
    value = static_cast<double>(digits) / kPowersOfTen[decimals];
  } else {
    auto [last, ec] = std::from_chars(first, q, value);
    if (ec != std::errc() || last != q)
      return false;
  }
  if (negative && value != 0)
    value = -value;  // minus zero is read as zero, as everywhere
  return true;
}

// The value of a plain decimal text ("20", "-12.5", ".5"); false for any
// other text (blanks, a "+", an exponent, no digit, out of range).
bool plainDecimal(std::string_view text, double& value) {
  const char* p = text.data();
  const char* end = p + text.size();
  return readPlainDecimal(p, end, value) && p == end;
}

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
double recordMonth(const std::string& saleDate) {
  return std::round(twoDigitNumber(std::string_view(saleDate).substr(0, 2)));
}

// The day of a sale date: its fourth and fifth characters.
double recordDay(const std::string& saleDate) {
  std::string_view date = saleDate;
  return date.size() < 5 ? 0 : twoDigitNumber(date.substr(3, 2));
}

// The year of a sale date: its last two characters.
double recordYear(const std::string& saleDate) {
  std::string_view date = saleDate;
  return twoDigitNumber(date.substr(date.size() < 2 ? 0 : date.size() - 2));
}

// Whether the report kind takes the record, whatever its date.
bool kindTakes(ReportKind kind,
               const ReportParametersRecord& parameters,
               const SalesRecord& record) {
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
bool periodTakes(const ReportParametersRecord& parameters, const SalesRecord& record) {
  if (parameters.month == 0)
    return true;
  return recordMonth(record.saleDate) == parameters.month &&
         recordYear(record.saleDate) == parameters.year &&
         (parameters.day == 0 || recordDay(record.saleDate) == parameters.day);
}

// Appends an amount with two decimals, as the work file shows every amount.
void appendAmount(std::string& line, double value) {
  appendFormattedNumber(line, value, 2);
}

// Lines 1 to 3 of the work file: a blank line, the column titles, the rule.
void writeWorkFileHeading(TextFileOutput& work) {
  work.putText("   ");
  work.putText("     DATE       SALES AMOUNT        TAXES         TOTAL SALES");
  work.putText(std::string(80, '='));
}

// One record line of the work file, laid out in the buffer every line reuses.
void writeWorkFileRecord(TextFileOutput& work, const SalesRecord& record, std::string& line) {
  line.assign("  ");
  line += record.saleDate;
  line.append(7, ' ');
  appendAmount(line, record.totalSales);
  line.append(11, ' ');
  appendAmount(line, record.taxes);
  line.append(11, ' ');
  appendAmount(line, record.total);
  work.putText(line);
}

// The last three lines of the work file: a blank line, the rule, the totals.
void writeWorkFileTotals(TextFileOutput& work, const ReportTotals& totals) {
  work.putText("   ");
  work.putText(std::string(80, '='));
  std::string line = std::string(5, ' ') + "TOTALS: " + std::string(5, ' ');
  appendAmount(line, totals.totalSales);
  line.append(10, ' ');
  appendAmount(line, totals.taxes);
  line.append(10, ' ');
  appendAmount(line, totals.total);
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
  void add(double amount) {
    double shown = maskRounded(amount, 2);
    double cents = std::round(shown * 100);
    if (exact_ && std::fabs(cents) < kExactAmountCents &&
        std::fabs(cents_ + cents) < kExactTotalCents) {
      cents_ += cents;
      return;
    }
    if (exact_)
      sum_ = cents_ / 100;
    exact_ = false;
    sum_ += shown;
  }
  // The total: the nearest double to the sum of the cents.
  double value() const { return exact_ ? cents_ / 100 : sum_; }

 private:
  // Below 2 to the 50th cents, an amount times 100 rounds to its own cents;
  // below 2 to the 53rd, sums of whole numbers are exact.
  static constexpr double kExactAmountCents = 1125899906842624.0;
  static constexpr double kExactTotalCents = 9007199254740992.0;
  bool exact_ = true;
  double cents_ = 0;  // a whole number, exact while exact_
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

// ---- the sales file in blocks ------------------------------------------------

SalesFileReader::SalesFileReader(std::string fileName,
                                 std::size_t blockSize,
                                 SalesFileExtent extent)
    : fileName_(std::move(fileName)),
      blockSize_(blockSize == 0 ? 1 : blockSize),
      unread_(static_cast<std::size_t>(-1)) {
  fd_ = openDataFile(fileName_, O_RDONLY);  // a regular file, opened without blocking
  if (extent == SalesFileExtent::completeLines)
    unread_ = lengthToLastLineEnd(fd_);
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

SalesFileReader::~SalesFileReader() {
  if (fd_ >= 0)
    ::close(fd_);
}

bool SalesFileReader::readUpTo(std::size_t k) {
  while (k >= buffer_.size()) {
    if (ended_)
      return false;
    // A record past the data files' line bound is never read whole.
    if (buffer_.size() > kMaxDataLineBytes + 2 * blockSize_)
      fail("Line too long", fileName_);
    std::size_t old = buffer_.size();
    std::size_t wanted = std::min(blockSize_, unread_);
    buffer_.resize(old + wanted);
    ssize_t n = 0;
    while (wanted > 0 && (n = ::read(fd_, buffer_.data() + old, wanted)) < 0 && errno == EINTR) {
    }
    if (n < 0) {
      int error = errno;
      buffer_.resize(old);
      failWithErrno(error, fileName_);
    }
    buffer_.resize(old + static_cast<std::size_t>(n));
    unread_ -= static_cast<std::size_t>(n);
    if (n == 0)
      ended_ = true;
    // Nothing after an end-of-file mark counts.
    std::size_t mark = buffer_.find(kEndOfFileMark, old);
    if (mark != std::string::npos) {
      buffer_.resize(mark);
      ended_ = true;
    }
  }
  return true;
}

bool SalesFileReader::atEnd() {
  for (std::size_t k = position_; has(k); ++k)
    if (!isTrailing(buffer_[k]))
      return false;
  return true;
}

std::string_view SalesFileReader::readValue() {
  if (atEnd())
    fail("Input past end of file", fileName_);
  std::size_t& k = position_;
  while (has(k) && buffer_[k] == ' ')
    ++k;
  // The value's place in the buffer; the view is made once all reading is done.
  std::size_t start, length;
  if (has(k) && buffer_[k] == '"') {
    std::size_t close = k + 1;
    while (has(close)) {
      const void* quote = std::memchr(buffer_.data() + close, '"', buffer_.size() - close);
      if (quote != nullptr) {
        close = static_cast<std::size_t>(static_cast<const char*>(quote) - buffer_.data());
        break;
      }
      close = buffer_.size();
    }
    start = k + 1;
    length = close - start;
    k = has(close) ? close + 1 : close;
    // Whatever stands between the closing quote and the separator is skipped.
    while (has(k) && !endsValue(buffer_[k]))
      ++k;
  } else {
    start = k;
    while (has(k) && !endsValue(buffer_[k]))
      ++k;
    length = k - start;
    while (length > 0 && buffer_[start + length - 1] == ' ')
      --length;
  }
  // The separator: a comma or one line end (CR, LF or CR LF).
  if (has(k) && buffer_[k] == ',') {
    ++k;
  } else if (has(k) && buffer_[k] == '\r') {
    ++k;
    if (has(k) && buffer_[k] == '\n')
      ++k;
  } else if (has(k) && buffer_[k] == '\n') {
    ++k;
  }
  return std::string_view(buffer_.data() + start, length);
}

double SalesFileReader::readDouble() {
  std::string_view text = readValue();
  double value = 0;
  if (plainDecimal(text, value))
    return value;
  if (text.find_first_not_of(' ') == std::string_view::npos)
    return 0;
  // A quoted value holding a separator is no number.
  if (text.find_first_of(",\r\n") != std::string_view::npos)
    fail("Type mismatch", fileName_);
  // Signs, blanks and exponents: the data-file reading of a number.
  return DataReader(fileName_, std::string(text)).readDouble();
}

SalesRecord SalesFileReader::next() {
  SalesRecord record;
  next(record);
  return record;
}

bool SalesFileReader::nextInRegisterForm(SalesRecord& record) {
  const char* p = buffer_.data() + position_;
  const char* limit = buffer_.data() + buffer_.size();
  // A text in double quotes (up to the next one, as the general reading
  // takes it), then a comma.
  auto quoted = [&](std::string_view& text) {
    if (p == limit || *p != '"')
      return false;
    const char* close = p + 1;
    while (close < limit && *close != '"')
      ++close;
    if (limit - close < 2 || close[1] != ',')
      return false;
    text = std::string_view(p + 1, static_cast<std::size_t>(close - p - 1));
    p = close + 2;
    return true;
  };
  std::string_view code, date;
  if (!quoted(code) || !quoted(date))
    return false;
  double amounts[3];
  for (int k = 0; k < 3; ++k) {
    if (!readPlainDecimal(p, limit, amounts[k]))
      return false;
    // Commas between the amounts; after the last one the line end, CR LF or LF.
    if (k < 2 && p < limit && *p == ',')
      p += 1;
    else if (k == 2 && p < limit && *p == '\n')
      p += 1;
    else if (k == 2 && limit - p >= 2 && p[0] == '\r' && p[1] == '\n')
      p += 2;
    else
      return false;
  }
  record.customerCode.assign(code);
  record.saleDate.assign(date);
  record.totalSales = amounts[0];
  record.taxes = amounts[1];
  record.total = amounts[2];
  position_ = static_cast<std::size_t>(p - buffer_.data());
  return true;
}

void SalesFileReader::next(SalesRecord& record) {
  // The bytes of the records already read are dropped a block at a time.
  if (position_ >= blockSize_) {
    buffer_.erase(0, position_);
    position_ = 0;
  }
  if (nextInRegisterForm(record))
    return;
  record.customerCode.assign(readValue());
  record.saleDate.assign(readValue());
  record.totalSales = readDouble();
  record.taxes = readDouble();
  record.total = readDouble();
}

// ---- the reports' pass ------------------------------------------------------

SalesFileExtent reportedSalesFileExtent = SalesFileExtent::wholeFile;

ReportTotals forEachReportedSale(const ReportParametersRecord& parameters,
                                 ReportKind kind,
                                 const std::function<void(const SalesRecord&)>& action) {
  CentTotal totalSales, taxes, total;
  SalesFileReader salesFile(kSalesFileName, kSalesFileBlockSize, reportedSalesFileExtent);
  SalesRecord record;
  while (!salesFile.atEnd()) {
    salesFile.next(record);
    if (!kindTakes(kind, parameters, record) || !periodTakes(parameters, record))
      continue;
    action(record);
    totalSales.add(record.totalSales);
    taxes.add(record.taxes);
    total.add(record.total);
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
  {
    TextFileOutput work(kReportWorkFileName);
    writeWorkFileHeading(work);
    std::string line;
    ReportTotals totals = forEachReportedSale(
        parameters, ReportKind::kSalesByCustomer,
        [&](const SalesRecord& record) { writeWorkFileRecord(work, record, line); });
    if (!totalsCanBeShown(totals)) {
      showTotalsTooLarge("Customer Purchase Report");
      return;  // the work file is not committed: none is left
    }
    writeWorkFileTotals(work, totals);
    work.commit();
  }

  drawReportScreen(parameters);
  moveCursor(4, 5);
  viewTextFile(kReportWorkFileName, 70, 17, makeAttribute(0, 3));
  deleteFile(kReportWorkFileName);
}

}  // namespace kv
