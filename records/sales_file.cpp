/*
 * Appends sales records, reads them back, repairs a torn last line and issues invoice numbers.
 * Writing and reading share one field order: code, date, total sales, taxes, total. Reading tries
 * the register's own line form first and falls back to value-by-value parsing, which the repair
 * also uses to judge whether a fragment is a whole record. Invoice numbers live in a separate file
 * that is replaced as a whole at each issue, so the two files change independently.
 */
#include "records/sales_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "numbers/errors.h"
#include "files/safe_file.h"

namespace kv {

namespace {

// Writes all bytes at `at`; false with errno set.
bool writeAllAt(int fd, std::string_view bytes, off_t at) {
  while (!bytes.empty()) {
    // A write may take fewer bytes than asked, so the loop goes on with the remainder at the
    // advanced offset.
    ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), at);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      // A zero-byte write sets no errno, so one is supplied for the caller to report.
      if (n == 0)
        errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    at += n;
  }
  return true;
}

// Cuts the unfinished last line `fragment` off the open sales file: the file
// ends at its last line end, followed by what stood from an end-of-file mark
// on. False with errno set.
bool cutFragment(int fd, std::size_t fragment) {
  struct stat st;
  if (::fstat(fd, &st) != 0)
    return false;
  auto start = static_cast<off_t>(lengthToLastLineEnd(fd));
  off_t markAt = start + static_cast<off_t>(fragment);
  // With the last line end at 100, a 20-byte fragment and a file size of 121, the mark is at 120
  // and one byte is kept; the file ends up 101 bytes long. These bytes must be in memory before
  // the truncation removes them.
  std::string rest(static_cast<std::size_t>(st.st_size - markAt), '\0');
  if (!rest.empty() && ::pread(fd, rest.data(), rest.size(), markAt) !=
                           static_cast<ssize_t>(rest.size()))
    return false;
  if (::ftruncate(fd, start) != 0 || !writeAllAt(fd, rest, start))
    return false;
  // EINVAL means the descriptor does not support syncing, which is not counted as a failure.
  return ::fsync(fd) == 0 || errno == EINVAL;
}

}  // namespace

void appendSalesRecord(const std::string& customerCode,
                       const std::string& saleDate,
                       double totalSales,
                       double taxes,
                       double total) {
  appendToFile(kSalesFileName, writeFormLine({customerCode, saleDate, totalSales, taxes, total}));
}

void recordSale(const Sale& sale) {
  appendSalesRecord(sale.enteredCode, sale.saleDate, sale.totals.totalSales, sale.totals.taxes,
                    sale.totals.total);
}

SalesRecord readSalesRecord(DataReader& salesFile) {
  SalesRecord record;
  readSalesRecord(salesFile, record);
  return record;
}

void readSalesRecord(DataReader& salesFile, SalesRecord& record) {
  double amounts[3];
  if (salesFile.readRegisterFormLine(record.customerCode, record.saleDate, amounts)) {
    record.totalSales = amounts[0];
    record.taxes = amounts[1];
    record.total = amounts[2];
    return;
  }
  // Reads the same record from its first value, so a refused fast read must not have consumed any
  // of it.
  salesFile.readText(record.customerCode);
  salesFile.readText(record.saleDate);
  record.totalSales = salesFile.readDouble();
  record.taxes = salesFile.readDouble();
  record.total = salesFile.readDouble();
}

void readSalesRecord(DataReader& salesFile,
                     SalesRecordView& record,
                     SalesRecord& storage,
                     std::span<WrittenDecimal, 3> written) {
  double amounts[3];
  if (salesFile.readRegisterFormLine(record.customerCode, record.saleDate, amounts, written)) {
    record.totalSales = amounts[0];
    record.taxes = amounts[1];
    record.total = amounts[2];
    return;
  }
  readSalesRecord(salesFile, storage);
  // A places value of -1 marks the decimal as unknown, since this path yields only doubles.
  for (WrittenDecimal& decimal : written)
    decimal.places = -1;
  // The views now point into `storage`, so they last only while it lives and is not changed.
  record = {storage.customerCode, storage.saleDate, storage.totalSales, storage.taxes,
            storage.total};
}

bool readsAsWholeRecord(const std::string& line) {
  try {
    DataReader reader(kSalesFileName, line);
    readSalesRecord(reader);
    // Left-over text after the five values also disqualifies the line.
    return reader.atEnd();
  } catch (const FatalError&) {
    return false;
  }
}

std::string setAsideTornSalesLine(const std::string& found) {
  if (!fileExists(kSalesFileName))
    return {};
  // Looked at read-only: a sales file the till may not write starts as before.
  int fd = openDataFile(kSalesFileName, O_RDONLY);
  std::string fragment = unfinishedLastLine(fd);
  ::close(fd);
  if (fragment.empty() || readsAsWholeRecord(fragment))
    return {};
  fd = openDataFile(kSalesFileName, O_RDWR);
  try {
    // Saved before the cut, so a crash between the two steps leaves the fragment in both files
    // instead of neither.
    appendToFile(kTornSalesFileName, found + " " + fragment + "\r\n");
  } catch (...) {
    ::close(fd);
    throw;
  }
  bool cut = cutFragment(fd, fragment.size());
  // Kept now because close may overwrite errno.
  int error = errno;
  ::close(fd);
  if (!cut)
    failWithErrno(error, kSalesFileName);
  return fragment;
}

std::int16_t lastInvoiceNumber() {
  DataReader reader(kInvoiceFileName);
  return reader.readInteger();
}

std::optional<int> issuedInvoiceNumber() {
  try {
    DataReader reader(kInvoiceFileName, readWholeFile(kInvoiceFileName));
    return reader.readInteger();
  } catch (const FatalError&) {
    return std::nullopt;
  }
}

void writeLastInvoiceNumber(std::int16_t last) {
  replaceFile(kInvoiceFileName, writeFormLine({static_cast<double>(last)}));
}

std::int16_t nextInvoiceNumber() {
  DataReader reader(kInvoiceFileName);
  std::int16_t last = reader.readInteger();
  // Tested before the addition: 32766 still yields 32767, while 32767 stops here with the file
  // untouched.
  if (last == 32767)
    fail("Overflow", std::string(kInvoiceFileName) + " (no invoice number left)");
  auto next = static_cast<std::int16_t>(last + 1);
  // Text after an end-of-file mark is written back as it was.
  std::string kept = reader.textAfterMark();
  // Stored before it is returned, so a sale that fails later leaves a gap in the numbers, not a
  // duplicate.
  replaceFile(kInvoiceFileName, writeFormLine({static_cast<double>(next)}) + kept);
  return next;
}

void createSalesFiles(std::int16_t startValue) {
  if (!fileExists(kInvoiceFileName))
    writeLastInvoiceNumber(startValue);
  if (!fileExists(kSalesFileName))
    replaceFile(kSalesFileName, "");
}

}  // namespace kv
