#include "app/batch_commands.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <unordered_map>
#include <memory>
#include <optional>
#include <shared_mutex>

#include "accessories/desk_tools.h"
#include "app/command_line.h"
#include "app/journal_commands.h"
#include "app/restore.h"
#include "screen/console.h"
#include "files/data_file.h"
#include "numbers/errors.h"
#include "printing/behind_stage.h"
#include "printing/printer_output.h"
#include "records/config_file.h"
#include "records/customer_file.h"
#include "customers/customer_screens.h"
#include "platform/ascii.h"
#include "platform/batch_platform.h"
#include "platform/cp437.h"
#include "platform/option_parser.h"
#include "platform/utf8.h"
#include "reports/printed_reports.h"
#include "reports/report_data.h"
#include "reports/report_selection.h"
#include "records/journal.h"
#include "shop/shop_config.h"
#include "shop/shop_printers.h"

namespace kv {

namespace {

// A command's name on the command line.
struct CommandName {
  const char* name;
  BatchCommand::Kind kind;
};

constexpr CommandName kCommandNames[] = {
    {"report", BatchCommand::Kind::report},
    {"export", BatchCommand::Kind::exportSales},
    {"backup", BatchCommand::Kind::backup},
    {"restore", BatchCommand::Kind::restore},
};

const char* nameOf(BatchCommand::Kind kind) {
  for (const CommandName& command : kCommandNames)
    if (command.kind == kind)
      return command.name;
  return "";
}

// The four printed reports by letter.
struct ReportByLetter {
  char letter;
  void (*print)(const ReportParametersRecord&);
};

// The letters must stay within the range A to D that parseBatchCommand accepts; runReport prints
// nothing for a letter without a row.
constexpr ReportByLetter kReports[] = {
    {'A', customerReportToPrinter},
    {'B', taxableSalesReport},
    {'C', salesTaxReport},
    {'D', nonTaxableSalesReport},
};

// The refusal of a command line: one line that names the command's --help.
BatchCommandLine refused(BatchCommand::Kind kind, const std::string& why) {
  // Only the kind and the reason are kept: whatever options were parsed before the fault are
  // dropped with the caller's line.
  BatchCommandLine line;
  line.command.kind = kind;
  line.refusal = std::string("kassavander ") + nameOf(kind) + ": " + why + "; try 'kassavander " +
                 nameOf(kind) + " --help'";
  return line;
}

// A whole number of decimal digits only, from `low` to `high`.
std::optional<int> numberIn(const std::string& text, int low, int high) {
  int value = 0;
  // Four digits at most keep the value far inside an int, so the result of from_chars needs no
  // check. Signs and blanks are refused too: "07" is 7, but "+7" is nothing.
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value < low || value > high)
    return std::nullopt;
  return value;
}

// UTF-8 text in code page 437; nothing for text that is not UTF-8, or holds
// a character the code page lacks or a control character.
std::optional<std::string> cp437OfArgument(const std::string& text) {
  std::optional<std::u32string> characters = decodeUtf8(text, BadUtf8::refuse);
  if (!characters)
    return std::nullopt;
  std::string out;
  for (char32_t c : *characters) {
    int code = cp437FromUnicode(c);
    if (code < 32 || code == 127)
      return std::nullopt;
    out += static_cast<char>(code);
  }
  return out;
}

// The options a command takes; `command` the one command that takes it,
// else null (every command).
struct CommandOption {
  OptionRule rule;
  const char* command;
};

constexpr CommandOption kOptions[] = {
    {{"--month", OptionValue::required}, "report"},
    {{"--year", OptionValue::required}, "report"},
    {{"--day", OptionValue::required}, "report"},
    {{"--customer", OptionValue::required}, "report"},
    {{"--printer", OptionValue::none}, "report"},
    {{"--encoding", OptionValue::required}, "report"},
    {{"--dated", OptionValue::none}, "backup"},
    {{"--keep", OptionValue::required}, "backup"},
    {{"--decimal-comma", OptionValue::none}, "export"},
    {{"--bom", OptionValue::none}, "export"},
    {{"--help", OptionValue::none}, nullptr},
    {{"-h", OptionValue::wholeWord}, nullptr},
};

// The options of `command`.
std::vector<OptionRule> optionsOf(const std::string& command) {
  std::vector<OptionRule> rules;
  for (const CommandOption& option : kOptions)
    if (option.command == nullptr || command == option.command)
      rules.push_back(option.rule);
  return rules;
}

// Checks and stores one option's value; the refusal's reason, else empty.
std::string takeOption(BatchCommand& command,
                       const std::string& name,
                       const std::string& value,
                       bool& yearGiven,
                       bool& customerGiven,
                       bool& keptGiven) {
  if (name == "--help" || name == "-h") {
    command.help = true;
  } else if (name == "--encoding") {
    return takeEncodingOption(value, command.encoding);
  } else if (name == "--dated") {
    command.dated = true;
  } else if (name == "--keep") {
    std::optional<int> keep = numberIn(value, 1, 9999);
    if (!keep)
      return "--keep is a number of backups from 1 to 9999, not '" + value + "'";
    command.keep = *keep;
    keptGiven = true;
  } else if (name == "--printer") {
    command.toPrinter = true;
  } else if (name == "--decimal-comma") {
    command.decimalComma = true;
  } else if (name == "--bom") {
    command.byteOrderMark = true;
  } else if (name == "--month") {
    std::optional<int> month = numberIn(value, 0, 12);
    if (!month)
      return "the month is a number from 0 (the whole sales file) to 12, not '" + value + "'";
    command.month = *month;
  } else if (name == "--year") {
    std::optional<int> year = numberIn(value, 0, 9999);
    if (!year || (value.size() != 2 && value.size() != 4))
      return "the year is two or four digits, not '" + value + "'";
    command.year = *year % 100;
    yearGiven = true;
  } else if (name == "--day") {
    std::optional<int> day = numberIn(value, 1, 31);
    if (!day)
      return "the day is a number from 1 to 31, not '" + value + "'";
    command.day = *day;
  } else if (name == "--customer") {
    std::optional<std::string> code = cp437OfArgument(value);
    if (!code || code->empty() || !storableValue(*code))
      return "the customer code '" + value + "' cannot be a customer's code";
    command.customerCode = asciiUpperCased(*code);
    customerGiven = true;
  }
  return {};
}

// What a report's options must agree on; the refusal's reason, else empty.
std::string checkReport(const BatchCommand& command, bool yearGiven, bool customerGiven) {
  if (command.report == 0)
    return "which report: A, B, C or D";
  if (command.report == 'A' && !customerGiven)
    return "report A needs --customer=CODE";
  if (command.report != 'A' && customerGiven)
    return std::string("--customer is for report A only, not report ") + command.report;
  if (command.month > 0 && !yearGiven)
    return "a month needs its year: --year=YY or --year=YYYY";
  if (command.month == 0 && yearGiven)
    return "--year needs a month from 1 to 12 (month 0 is the whole sales file)";
  if (command.day > 0 && command.month == 0)
    return "--day needs a month from 1 to 12 and its year";
  if (command.toPrinter && command.encoding != OutputEncoding::printer)
    return "--encoding is for standard output, not --printer";
  return {};
}

// ---- running ---------------------------------------------------------------------

// A line on standard error, from code page 437 text.
void complain(const std::string& text) {
  std::fprintf(stderr, "kassavander: %s\n", cp437ToUtf8(text).c_str());
}

// Writes bytes to standard output; fatal when they cannot be written.
void writeOut(std::string_view bytes) {
  while (!bytes.empty()) {
    // A pipe may take fewer bytes than offered, so the loop goes on with the rest. An interrupted
    // call is repeated.
    ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR)
      continue;
    // Zero bytes written counts as a failure too, otherwise the loop could spin for ever. The code
    // relies on fail not returning, as a negative n must not reach remove_prefix.
    if (n <= 0)
      fail(std::string("Write error: ") + (n < 0 ? std::strerror(errno) : "nothing written"),
           "standard output");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Says on standard error when the sales file ends in a line without its line
// end (a sale being recorded now, or one torn by a power cut), which the
// commands leave out.
void noteUnfinishedSalesLine() {
  if (!fileExists(kSalesFileName))
    return;
  int fd = openDataFile(kSalesFileName, O_RDONLY);
  std::string fragment = unfinishedLastLine(fd);
  ::close(fd);
  if (!fragment.empty())
    complain(std::string(kSalesFileName) + ": the last line has no line end (a sale being " +
             "recorded, or one torn by a power cut); its " + std::to_string(fragment.size()) +
             " bytes are left out");
}

// The report on standard output or the shop's printer (its report printer
// when it has one); 1 when the printer
// (or standard output) failed, each fault said on standard error.
int runReport(const BatchCommand& command, BatchPlatform& machine) {
  readConfiguration();
  readPrinterSettings();
  setShopLines();
  ReportParametersRecord parameters;
  parameters.month = static_cast<std::int16_t>(command.month);
  parameters.year = static_cast<std::int16_t>(command.year);
  parameters.day = static_cast<std::int16_t>(command.day);
  if (command.report == 'A') {
    loadCustomers();
    parameters.customerCode = command.customerCode;
    parameters.customerIndex = customerSlotWithCode(command.customerCode);
    if (parameters.customerIndex == 0) {
      complain("Customer Code Not Found: " + command.customerCode);
      return 1;
    }
  }
  parameters.salesFileExtent = ReadExtent::completeLines;
  noteUnfinishedSalesLine();
  for (const ReportByLetter& report : kReports)
    if (report.letter == command.report)
      report.print(parameters);
  for (const std::string& fault : machine.faults())
    complain(fault);
  return machine.faults().empty() ? 0 : 1;
}

// The backup: each file named on standard output as it is copied, each one
// not copied on standard error; 0 only when every file was copied (and, for
// a dated one, every old folder beyond those kept was removed).
int runBackup(const BatchCommand& command) {
  BackupProgress progress;
  progress.copying = [](const std::string& name) { writeOut(cp437ToUtf8(name) + "\n"); };
  progress.notCopied = [](const std::string& name, const std::string& reason) {
    complain(name + ": " + reason + " - not copied");
  };
  BackupResult result = command.dated ? copyShopFilesToDatedFolder(command.keep, progress)
                                      : copyDataFilesToDriveA(progress);
  if (!result.driveReady) {
    complain(result.refusal.empty() ? "Drive A: not ready" : result.refusal);
    return 1;
  }
  if (command.dated && result.datedFolder.empty()) {
    for (const std::string& failure : result.notCopied)
      complain(failure + " - no backup folder made");
    return 1;
  }
  writeOut(std::to_string(result.copied) + " file(s) copied" +
           (command.dated ? " to " + result.datedFolder : std::string()) + "\n");
  if (result.incompleteRemoved)
    complain(result.datedFolder +
             " was not a whole backup and is removed; the older ones are kept");
  for (const std::string& folder : result.removed)
    writeOut("removed the older backup " + cp437ToUtf8(folder) + "\n");
  for (const std::string& failure : result.notRemoved)
    complain("the older backup " + failure + " - not removed");
  return result.notCopied.empty() && result.notRemoved.empty() ? 0 : 1;
}

// ---- the export ------------------------------------------------------------------

// A CSV text cell from code page 437 text: a text that a spreadsheet would
// run as a formula (one that starts with =, +, -, @, TAB or CR) gets a
// leading apostrophe, so that it stays text; each control character is a
// blank; in UTF-8, in double quotes (a quote doubled) when it holds a
// separator, a quote or a line end.
void appendTextCell(std::string& row, const std::string& text) {
  std::string cell;
  if (!text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos)
    cell += '\'';
  cell += text;
  blankControlCharacters(cell);
  std::string utf8 = cp437ToUtf8(cell);
  if (utf8.find_first_of(",;\"\r\n") == std::string::npos) {
    row += utf8;
    return;
  }
  row += '"';
  for (char c : utf8) {
    if (c == '"')
      row += '"';
    row += c;
  }
  row += '"';
}

// A sale date mm-dd-yyyy as yyyy-mm-dd; any other text as it stands.
std::string isoDate(const std::string& date) {
  // Does no bounds check of its own: the caller must have tested the length, which the condition
  // below does first.
  auto digits = [&](std::size_t from, std::size_t count) {
    for (std::size_t k = from; k < from + count; ++k)
      if (date[k] < '0' || date[k] > '9')
        return false;
    return true;
  };
  if (date.size() != 10 || date[2] != '-' || date[5] != '-' || !digits(0, 2) || !digits(3, 2) ||
      !digits(6, 4))
    return date;
  // 03-15-1993 becomes 1993-03-15.
  return date.substr(6, 4) + "-" + date.substr(0, 2) + "-" + date.substr(3, 2);
}

// The customers' names by code: the table's (the last of equal codes, as the
// screens find them), else a kept customer's.
class CustomerNames {
 public:
  // The name of the customer with that code; empty when there is none.
  const std::string& nameOf(const std::string& code) {
    auto found = names_.find(code);
    if (found != names_.end())
      return found->second;
    std::optional<Customer> customer = customerWithCode(code);
    return names_[code] = customer ? customer->name : std::string();
  }

 private:
  std::map<std::string, std::string> names_;
};

}  // namespace

bool namesBatchCommand(const std::vector<std::string>& arguments) {
  if (namesJournalCommand(arguments))
    return true;
  if (arguments.empty())
    return false;
  for (const CommandName& command : kCommandNames)
    if (arguments[0] == command.name)
      return true;
  return false;
}

BatchCommandLine parseBatchCommand(const std::vector<std::string>& arguments) {
  if (namesJournalCommand(arguments))
    return parseJournalCommand(arguments);
  BatchCommandLine line;
  BatchCommand& command = line.command;
  for (const CommandName& name : kCommandNames)
    if (arguments[0] == name.name)
      command.kind = name.kind;
  bool isReport = command.kind == BatchCommand::Kind::report;
  bool yearGiven = false, customerGiven = false, keptGiven = false;
  std::vector<std::string> operands;
  std::string why = parseOptions(
      std::span(arguments).subspan(1), optionsOf(arguments[0]), operands,
      [&](const OptionRule& rule, const std::string& value) {
        return takeOption(command, rule.name, value, yearGiven, customerGiven, keptGiven);
      });
  if (!why.empty())
    return refused(command.kind, why);
  if (command.help)
    return line;
  if (isReport && !operands.empty()) {
    std::string letter = operands.front();
    operands.erase(operands.begin());
    char upper = letter.size() == 1 ? asciiUpper(letter[0]) : '\0';
    if (upper < 'A' || upper > 'D')
      return refused(command.kind, "the report is A, B, C or D, not '" + letter + "'");
    command.report = upper;
  }
  if (isReport) {
    std::string why = checkReport(command, yearGiven, customerGiven);
    if (!why.empty())
      return refused(command.kind, why);
  }
  if (keptGiven && !command.dated)
    return refused(command.kind, "--keep is for --dated backups");
  if (command.kind == BatchCommand::Kind::restore) {
    if (operands.empty())
      return refused(command.kind, "which backup folder: kassavander restore FOLDER [SHOPDIR]");
    if (operands[0].empty())
      return refused(command.kind, "the backup folder is an empty name");
    command.backupFolder = operands.front();
    operands.erase(operands.begin());
  }
  why = takeShopDirectory(operands, command.shopDirectory);
  if (!why.empty())
    return refused(command.kind, why);
  return line;
}

std::string batchUsageText(BatchCommand::Kind kind) {
  const std::string shop =
      "The shop directory is SHOPDIR, else the current directory. The command runs\n"
      "while the till runs in that shop and does not disturb it.\n";
  const std::string status =
      "Exit status: 0 done, 1 failed (said on standard error; also a shop directory\n"
      "without posdata.cfg), 2 a wrong command line.\n";
  switch (kind) {
    case BatchCommand::Kind::report:
      return "Usage: kassavander report A|B|C|D [OPTION]... [SHOPDIR]\n"
             "Writes a sales report to standard output, byte for byte as the menu's report\n"
             "prints it (code page 437, lines ending in CR LF):\n"
             "  A  the sales of one customer (--customer is needed)\n"
             "  B  the taxable sales\n"
             "  C  the sales tax\n"
             "  D  the non-taxable sales\n"
             "(and Z, the day's close from the journal: 'kassavander report Z --help')\n"
             "\n"
             "  --month=M        the month 1 to 12 of --year; 0 or none: the whole sales file\n"
             "  --year=Y         the year of the month, two or four digits (the last two\n"
             "                   count, as on the report screen)\n"
             "  --day=D          only day D of that month and year (a day's report)\n"
             "  --customer=CODE  report A: the customer's code\n"
             "  --printer        print on the shop's printer instead (its report printer\n"
             "                   when printers.cfg names one), as the menu does\n"
             "                   (one print job; a fault is said and the job given up)\n"
             "  --encoding=utf-8 write the same text for reading on a terminal or in a\n"
             "                   mail: UTF-8 (as iconv -f CP437 -t UTF-8 converts it),\n"
             "                   lines ending in LF; --encoding=cp437 is the default\n"
             "  -h, --help       show this help and exit\n"
             "\n" +
             shop + status;
    case BatchCommand::Kind::exportSales:
      return "Usage: kassavander export [OPTION]... [SHOPDIR]\n"
             "Writes the sales file to standard output as CSV in UTF-8: the header\n"
             "code,name,date,total_sales,taxes,total,invoice and one row per sale in the\n"
             "order of the file, with the customer's name (empty for a code the customer\n"
             "file does not hold), the date as YYYY-MM-DD and the amounts as charged, in\n"
             "cents as the invoice shows them, so that each column adds up to the printed\n"
             "report's totals. A text starting with =, +, -, @, TAB or CR gets a leading '\n"
             "so that no spreadsheet runs it; a control character is written as a blank.\n"
             "\n"
             "  --decimal-comma  ';' between cells and a decimal comma (German, French\n"
             "                   spreadsheets)\n"
             "  --bom            start with a UTF-8 byte-order mark\n"
             "  -h, --help       show this help and exit\n"
             "\n" +
             shop + status;
    case BatchCommand::Kind::backup:
      return "Usage: kassavander backup [--dated [--keep=N]] [SHOPDIR]\n"
             "Copies every .dat file of the shop directory to drive A: (the shop\n"
             "directory's A: entry: a folder, or a link to the mounted backup disk), as the\n"
             "menu's backup does, naming each file as it is copied, every byte as it\n"
             "stands. \"Drive A: not ready\" when no disk is mounted there. A data file of\n"
             "the shop that is missing or not a regular file, or another user's file, is\n"
             "named and not copied. The exit status is 0 only when every file was copied.\n"
             "\n"
             "  --dated     copy into a new folder of A: named by the date (A:/2027-01-03,\n"
             "              the second of a day A:/2027-01-03-2), with posdata.cfg,\n"
             "              printers.cfg, the device commands and the list of the files'\n"
             "              modes (file-modes.txt), for kassavander restore\n"
             "  --keep=N    then remove the oldest dated folders beyond the N newest\n"
             "              (default 14), only once the new one is whole\n"
             "  -h, --help  show this help and exit\n"
             "\n" +
             shop + status;
    case BatchCommand::Kind::restore:
      return "Usage: kassavander restore FOLDER [SHOPDIR]\n"
             "Copies the backup in FOLDER (a dated backup folder, or A: of the plain\n"
             "backup) back into the shop directory, which no till may use meanwhile: the\n"
             "restore is refused while Kassavander or tillconf runs there. The backup's\n"
             "customer, sales and invoice files are read through first; the sales file,\n"
             "the invoice-number file and the journal are restored together. Each file\n"
             "goes in place whole, with the mode the backup's list gives; each file it\n"
             "replaces is kept beside as NAME.before-restore.\n"
             "\n"
             "  -h, --help  show this help and exit\n"
             "\n"
             "The shop directory is SHOPDIR, else the current directory.\n"
             "Exit status: 0 restored, 1 refused or failed (said on standard error; a\n"
             "check that fails restores nothing), 2 a wrong command line.\n";
    case BatchCommand::Kind::reprint:
    case BatchCommand::Kind::verify:
    case BatchCommand::Kind::reportZ:
      return journalUsageText(kind);
  }
  return {};
}

namespace {

// The invoice numbers of the journaled sales, by where their sales records
// start in the sales file (sales made before the journal have none).
class JournalInvoices {
 public:
  JournalInvoices() {
    for (const JournalEntry& entry : readJournal().entries)
      if (entry.kind == JournalEntry::Kind::sale)
        bySalesRecord_[entry.sale.salesRecordOffset] = {entry.sale.invoiceNumber,
                                                         entry.sale.enteredCode, entry.sale.date};
  }
  // The invoice number of the sale whose record begins at `offset`, when its
  // entry gives that record.
  bool empty() const { return bySalesRecord_.empty(); }
  std::optional<std::int16_t> of(std::uint64_t offset, const SalesRecordView& record) const {
    auto found = bySalesRecord_.find(offset);
    if (found == bySalesRecord_.end() || found->second.code != record.customerCode ||
        found->second.date != record.saleDate)
      return std::nullopt;
    return found->second.number;
  }

 private:
  struct Invoice {
    std::int16_t number;
    std::string code, date;
  };
  std::unordered_map<std::uint64_t, Invoice> bySalesRecord_;
};

}  // namespace

namespace {

// The first two cells of a row, the code and the customer's name with the
// separator after each, made once for each code: the code page's conversion,
// the guard against formulas and the quoting are done once a customer, not
// once a sale. Rows are made on several threads at once: each thread keeps
// the cells it has used; a code new to it is looked up under a shared lock,
// one new to all of them made under a lock of its own.
class CustomerCells {
 public:
  explicit CustomerCells(char separator) : separator_(separator) {}
  std::string_view of(std::string_view code) {
    // The thread's own cells, of this export only (a new one starts them afresh).
    thread_local std::uint64_t exportSeen = 0;
    thread_local std::unordered_map<std::string, std::string_view, Hash, std::equal_to<>> used;
    if (exportSeen != export_) {
      used.clear();
      exportSeen = export_;
    }
    auto found = used.find(code);
    if (found != used.end())
      return found->second;
    std::string_view cells = shared(code);
    used.emplace(std::string(code), cells);
    return cells;
  }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  static std::uint64_t nextExport() {
    static std::atomic<std::uint64_t> exports{0};
    return ++exports;
  }
  std::string_view shared(std::string_view code) {
    {
      std::shared_lock<std::shared_mutex> reading(lock_);
      auto found = cells_.find(code);
      if (found != cells_.end())
        return found->second;  // a map's elements stay where they are
    }
    std::unique_lock<std::shared_mutex> making(lock_);
    auto found = cells_.find(code);
    if (found != cells_.end())
      return found->second;
    std::string key(code);
    std::string cells;
    appendTextCell(cells, key);
    cells += separator_;
    appendTextCell(cells, names_.nameOf(key));
    cells += separator_;
    return cells_.emplace(std::move(key), std::move(cells)).first->second;
  }
  const std::uint64_t export_ = nextExport();
  char separator_;
  CustomerNames names_;
  std::shared_mutex lock_;
  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> cells_;
};

// Appends the date cell: a date mm-dd-yyyy as yyyy-mm-dd straight (digits and
// dashes need neither guard nor quotes), any other text as a text cell.
void appendDateCell(std::string& row, std::string_view date) {
  auto digit = [&](std::size_t k) { return date[k] >= '0' && date[k] <= '9'; };
  if (date.size() == 10 && date[2] == '-' && date[5] == '-' && digit(0) && digit(1) &&
      digit(3) && digit(4) && digit(6) && digit(7) && digit(8) && digit(9)) {
    char iso[10] = {date[6], date[7], date[8], date[9], '-', date[0], date[1], '-', date[3], date[4]};
    row.append(iso, sizeof iso);
    return;
  }
  appendTextCell(row, isoDate(std::string(date)));
}

}  // namespace

void exportSales(const std::function<void(std::string_view)>& write, ExportForm form) {
  loadCustomers();
  const JournalInvoices invoices;
  const char separator = form.decimalComma ? ';' : ',';
  CustomerCells customers(separator);
  constexpr std::size_t kRun = 1 << 18;
  std::string rows, writing;
  rows.reserve(kRun + (1 << 19));
  writing.reserve(kRun + (1 << 19));
  BehindStage<bool> behind;  // the run being written behind (waited for on the way out)
  if (form.byteOrderMark)
    rows += "\xEF\xBB\xBF";
  for (const char* title : {"code", "name", "date", "total_sales", "taxes", "total"})
    (rows += title) += separator;
  rows += "invoice\r\n";
  // One row per sale; the amounts as charged: rounded to cents as the
  // invoice shows them (halves away from zero, on their number texts), so
  // that a column adds up to the printed report's totals.
  auto appendRow = [&](const ReportedSale& sale, std::string& out) {
    out += customers.of(sale.customerCode);
    appendDateCell(out, sale.saleDate);
    for (const RoundedNumber* charged : {&sale.shownTotalSales, &sale.shownTaxes, &sale.shownTotal}) {
      out += separator;
      std::size_t at = out.size();
      appendPlainNumber(out, *charged);
      if (form.decimalComma)
        std::replace(out.begin() + static_cast<std::ptrdiff_t>(at), out.end(), '.', ',');
    }
    out += separator;
    if (!invoices.empty())
      if (std::optional<std::int16_t> invoice = invoices.of(sale.offset, sale))
        out += std::to_string(*invoice);
    out += "\r\n";
  };
  // Each run of rows is written on a second thread while the next is made.
  auto flush = [&] {
    if (rows.size() < kRun)
      return;
    if (behind.valid())
      behind.get();
    writing.swap(rows);
    rows.clear();
    behind.run([&] {
      write(writing);
      return true;
    });
  };
  ReportParametersRecord everySale;
  everySale.salesFileExtent = ReadExtent::completeLines;
  // The rows of blocks of the file are made on several cores, in file order.
  forEachReportedSaleInBlocks(
      everySale, ReportKind::kSalesTax, appendRow,
      [&](std::string_view made) {
        rows.append(made);
        flush();
      },
      [&](const ReportedSale& sale) {
        appendRow(sale, rows);
        flush();
      });
  if (behind.valid())
    behind.get();
  write(rows);
}

int runBatchCommand(const BatchCommand& command) {
  if (command.kind == BatchCommand::Kind::restore)
    return runRestoreCommand(command.backupFolder, command.shopDirectory);
  if (!command.shopDirectory.empty() && ::chdir(command.shopDirectory.c_str()) != 0) {
    std::fprintf(stderr, "kassavander: cannot enter the shop directory '%s': %s\n",
                 command.shopDirectory.c_str(), std::strerror(errno));
    return 1;
  }
  // A reader that goes away is a write error, said as such.
  ::signal(SIGPIPE, SIG_IGN);
  if (!fileExists(kConfigFileName)) {
    complain("POS System Is Not Configured, Type TILLCONF To Configure...");
    return 1;
  }
  std::unique_ptr<BatchPlatform> platformMade;
  if (command.encoding == OutputEncoding::utf8)
    platformMade = std::make_unique<ReadableOutputPlatform>();
  else
    platformMade =
        std::make_unique<BatchPlatform>(command.toPrinter ? BatchPlatform::PrintTo::printer
                                                          : BatchPlatform::PrintTo::standardOutput);
  BatchPlatform& machine = *platformMade;
  setPlatform(&machine);
  int status = 1;
  try {
    switch (command.kind) {
      case BatchCommand::Kind::report:
        status = runReport(command, machine);
        break;
      case BatchCommand::Kind::exportSales:
        noteUnfinishedSalesLine();
        exportSales(writeOut, {command.decimalComma, command.byteOrderMark});
        status = 0;
        break;
      case BatchCommand::Kind::backup:
        status = runBackup(command);
        break;
      case BatchCommand::Kind::restore:
        break;
      case BatchCommand::Kind::reprint:
      case BatchCommand::Kind::verify:
      case BatchCommand::Kind::reportZ:
        status = runJournalCommand(command, machine);
        break;
    }
  } catch (const FatalError& error) {
    complain(error.what());
    status = 1;
  }
  // A printout that a fatal error cut short: its last batch is waited for
  // (it may still be being written) and its copy stays.
  printer().reset();
  setPlatform(nullptr);
  return status;
}

}  // namespace kv
