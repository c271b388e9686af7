// The sales file (one record per completed sale) and the invoice-number file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "files/data_file.h"
#include "records/sale.h"
#include "shop/shop_files.h"

namespace kv {

// One sales record.
struct SalesRecord {
  std::string customerCode;
  std::string saleDate;  // mm-dd-yyyy
  double totalSales = 0;
  double taxes = 0;
  double total = 0;
};

// Appends one sales record (one write, flushed); creates the file if missing.
void appendSalesRecord(const std::string& customerCode,
                       const std::string& saleDate,
                       double totalSales,
                       double taxes,
                       double total);
// Records a completed sale: appends its sales record (the entered code, the
// date and the totals).
void recordSale(const Sale& sale);
// Reads the next record of an open sales file.
SalesRecord readSalesRecord(DataReader& salesFile);
// Reads the next record into `record` (its texts' storage reused): a line in
// the form the register writes straight from the reader's buffer, any other
// value by value.
void readSalesRecord(DataReader& salesFile, SalesRecord& record);
// A sales record whose texts are views.
struct SalesRecordView {
  std::string_view customerCode;
  std::string_view saleDate;  // mm-dd-yyyy
  double totalSales = 0;
  double taxes = 0;
  double total = 0;
};
// Reads the next record with its texts as views: into the reader's buffer
// for a line in the register's form (until the next read), else into
// `storage`, read value by value. Also gives the decimal each amount's text
// writes (total sales, taxes, total; see readPlainDecimalAt), where it is known.
void readSalesRecord(DataReader& salesFile,
                     SalesRecordView& record,
                     SalesRecord& storage,
                     std::span<WrittenDecimal, 3> written);
// Where an unfinished last line of the sales file is set aside.
inline constexpr const char* kTornSalesFileName = "salefile-torn.dat";
// Whether bytes read as exactly one whole sales record.
bool readsAsWholeRecord(const std::string& line);
// At start-up, under the shop's lock: an unfinished last line of the sales
// file (one without its line end, an end-of-file mark after it not counted)
// that does not read as a whole record is appended to the torn-lines file as
// a line of its own (`found`, a blank, then its bytes as they were), flushed
// to disk, and only then cut from the sales file at its last line end (what
// stood from an end-of-file mark on stays after it). Returns the bytes set
// aside; empty when there were none. Failures are fatal.
std::string setAsideTornSalesLine(const std::string& found);
// The last invoice number issued, as the invoice-number file holds it.
std::int16_t lastInvoiceNumber();
// The last invoice number issued, as tillconf reads it: nothing when the
// invoice-number file is missing or cannot be read.
std::optional<int> issuedInvoiceNumber();
// Writes the invoice-number file anew, holding `last` as the last number issued.
void writeLastInvoiceNumber(std::int16_t last);
// Takes the next invoice number: reads the file, adds one, writes it back.
// Past 32767 it stops with "Overflow" and leaves the file as it was.
std::int16_t nextInvoiceNumber();
// Creates the invoice-number file (holding startValue) and the empty sales
// file, each only if it does not exist.
void createSalesFiles(std::int16_t startValue);

}  // namespace kv
