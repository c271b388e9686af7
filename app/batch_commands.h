// The shop's work without the screen: `kassavander report|export|backup
// [OPTIONS] [SHOPDIR]` and `kassavander restore FOLDER [SHOPDIR]`. Each but
// the restore runs while the till may run in the same shop: no lock is
// taken, only files the till replaces whole are read, and the sales file is
// read up to its last complete line. The restore takes the shop's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/output_encoding.h"

namespace kv {

// One command of the command line and what it was given.
struct BatchCommand {
  enum class Kind { report, exportSales, backup, restore, reprint, verify, reportZ };
  Kind kind = Kind::report;
  bool help = false;
  // report: the letter A to D, the period (month 0: the whole file; year
  // as its last two digits; day 0: every day), the customer of report A,
  // and whether the report goes to the shop's printer.
  char report = 0;
  int month = 0;
  int year = 0;
  int day = 0;
  std::string customerCode;  // code page 437, upper-cased
  bool toPrinter = false;
  // report: the bytes as the printer takes them, or text for reading.
  OutputEncoding encoding = OutputEncoding::printer;
  // backup: into a folder of A: named by the date, keeping the newest
  // `keep` of those folders.
  bool dated = false;
  int keep = 14;
  // restore: the backup folder, as given (relative to where the command
  // was started).
  std::string backupFolder;
  // reprint: the invoice number, and the sale date (mm-dd-yyyy) that picks
  // one of that number (empty: the latest). report Z: day, month and the
  // year's four digits in day, month and year (0: today's).
  std::int16_t invoiceNumber = 0;
  std::string saleDate;
  // export: cells separated by ';' with a decimal comma, and a UTF-8
  // byte-order mark first.
  bool decimalComma = false;
  bool byteOrderMark = false;
  // The shop directory to enter first; empty for the current one.
  std::string shopDirectory;
};

// A command line read: the command, or why it is refused (one line that
// names --help).
struct BatchCommandLine {
  BatchCommand command;
  std::string refusal;
};

// Whether the first argument names a command ("report", "export", "backup",
// "restore").
bool namesBatchCommand(const std::vector<std::string>& arguments);

// Reads the arguments of a command line whose first argument names a command.
BatchCommandLine parseBatchCommand(const std::vector<std::string>& arguments);

// The text `kassavander COMMAND --help` prints.
std::string batchUsageText(BatchCommand::Kind kind);

// Runs the command; returns the exit status: 0 done, 1 failed (the shop not
// configured, a fatal error, a printer fault, a customer not found, a file
// not backed up or restored).
int runBatchCommand(const BatchCommand& command);

// How the export writes its cells.
struct ExportForm {
  bool decimalComma = false;   // ';' between cells, amounts with a decimal comma
  bool byteOrderMark = false;  // the UTF-8 byte-order mark first
};

// The bytes of the CSV export of the sales file of the current directory's
// shop, given to `write` a piece at a time (for the command and its tests).
void exportSales(const std::function<void(std::string_view)>& write, ExportForm form = {});

}  // namespace kv
