/*
 * Appends finished sales to the sales file, reads them back in the same field order, and keeps the
 * last invoice number used in a file of its own. Reading tries the register's line form first and
 * falls back to value by value.
 */
#include "register/sales_file.h"

#include "console/errors.h"
#include "console/safe_file.h"

namespace kv {

void appendSalesRecord(const std::string& customerCode,
                       const std::string& saleDate,
                       double totalSales,
                       double taxes,
                       double total) {
  appendToFile(kSalesFileName, writeFormLine({customerCode, saleDate, totalSales, taxes, total}));
}

// Stores the code as entered; the customer report later finds its sales by comparing this text
// exactly.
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
  // The record's texts now refer to storage, which must stay unchanged while the record is in use.
  readSalesRecord(salesFile, storage);
  // No written decimals are known here; -1 keeps those of an earlier line in a reused array from
  // being taken for this record's.
  for (WrittenDecimal& decimal : written)
    decimal.places = -1;
  record = {storage.customerCode, storage.saleDate, storage.totalSales, storage.taxes,
            storage.total};
}

std::int16_t lastInvoiceNumber() {
  DataReader reader(kInvoiceFileName);
  return reader.readInteger();
}

std::int16_t nextInvoiceNumber() {
  DataReader reader(kInvoiceFileName);
  std::int16_t last = reader.readInteger();
  // Tested before the file is replaced: 32767 + 1 cast back to 16 bits would be -32768.
  if (last == 32767)
    fail("Overflow", std::string(kInvoiceFileName) + " (no invoice number left)");
  auto next = static_cast<std::int16_t>(last + 1);
  // Text after an end-of-file mark is written back as it was.
  std::string kept = reader.textAfterMark();
  // The file is replaced before the number is returned: with 41 stored, 42 is written, then handed
  // out. Each successful call uses up a number, even if the invoice is later given up.
  replaceFile(kInvoiceFileName, writeFormLine({static_cast<double>(next)}) + kept);
  return next;
}

// The start value counts as already used: 0 makes the first invoice number 1. Existing files are
// left alone.
void createSalesFiles(std::int16_t startValue) {
  if (!fileExists(kInvoiceFileName))
    replaceFile(kInvoiceFileName, writeFormLine({static_cast<double>(startValue)}));
  if (!fileExists(kSalesFileName))
    replaceFile(kSalesFileName, "");
}

}  // namespace kv
