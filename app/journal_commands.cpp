/*
 * Carries out the commands that work from the journal: a copy of an invoice, a check of the seals
 * and the day's close. namesJournalCommand has to accept the arguments first, as
 * parseJournalCommand relies on what it found; the parser then fills a BatchCommand or gives a
 * refusal. runJournalCommand loads the shop's configuration and passes the command to its runner.
 * The copy and the close are built as one string of bytes and sent as a single job through
 * printJob, whose faults decide the exit status, while the check writes one line itself. Amounts
 * are added up as whole cents.
 */
#include "app/journal_commands.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>

#include "app/command_line.h"
#include "numbers/format.h"
#include "printing/printer_output.h"
#include "platform/option_parser.h"
#include "platform/batch_platform.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "records/config_file.h"
#include "records/journal.h"
#include "shop/shop_printers.h"
#include "shop/printer_settings.h"
#include "shop/shop_config.h"

namespace kv {

namespace {

// The day's close in the invoice printer's width when no receipt layout is set.
constexpr int kDayCloseWidth = 48;

// reportZ falls under the default because its command word is `report`, which is what the messages
// have to show.
const char* nameOf(BatchCommand::Kind kind) {
  switch (kind) {
    case BatchCommand::Kind::reprint:
      return "reprint";
    case BatchCommand::Kind::verify:
      return "verify";
    default:
      return "report";
  }
}

// The refused line keeps nothing but the kind: values already read from the options are dropped
// with the old command.
BatchCommandLine refused(BatchCommand::Kind kind, const std::string& why) {
  BatchCommandLine line;
  line.command.kind = kind;
  line.refusal = std::string("kassavander ") + nameOf(kind) + ": " + why + "; try 'kassavander " +
                 nameOf(kind) + " --help'";
  return line;
}

// A whole number of decimal digits (a minus sign first where `low` < 0).
std::optional<int> wholeIn(const std::string& text, int low, int high) {
  int value = 0;
  // from_chars skips no blanks and ignores the locale. It stops at the first character that is no
  // digit, so "12x" is caught by comparing `end` with the end of the text, and a number too big
  // for an int by `ec`. Leading zeros pass: "07" gives 7.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || text[0] == '+' || ec != std::errc() || end != text.data() + text.size() ||
      value < low || value > high)
    return std::nullopt;
  return value;
}

// A date MM-DD-YYYY as the sales file writes it.
bool isSaleDate(const std::string& text) {
  // The length is tested first because the lines below index fixed positions.
  if (text.size() != 10 || text[2] != '-' || text[5] != '-')
    return false;
  for (std::size_t k : {0, 1, 3, 4, 6, 7, 8, 9})
    if (text[k] < '0' || text[k] > '9')
      return false;
  // Both pieces are known to be two digits, so stoi cannot throw. The day is held to 1 to 31
  // whatever the month, and the year may be any four digits.
  int month = std::stoi(text.substr(0, 2)), day = std::stoi(text.substr(3, 2));
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// The options that take a value, as `report` reads them.
bool takesValue(const std::string& name) {
  return name == "--month" || name == "--year" || name == "--day" || name == "--customer" ||
         name == "--date";
}

// The first operand of a command line after its command's name.
std::optional<std::string> firstOperand(const std::vector<std::string>& arguments) {
  // Starts at 1 to pass over the command's own name.
  for (std::size_t k = 1; k < arguments.size(); ++k) {
    const std::string& argument = arguments[k];
    // After "--" the next word is an operand even if it starts with a dash.
    if (argument == "--")
      return k + 1 < arguments.size() ? std::optional(arguments[k + 1]) : std::nullopt;
    // An empty word and a lone "-" count as operands too.
    if (argument.size() < 2 || argument[0] != '-')
      return argument;
    // In `report --month 5 Z` the 5 belongs to --month and is skipped, so Z is found. In `report
    // --month=5 Z` the value is in the same word, and skipping one more would lose the Z.
    if (argument.find('=') == std::string::npos && takesValue(argument))
      ++k;
  }
  return std::nullopt;
}

// ---- output ----------------------------------------------------------------------

void complain(const std::string& text) {
  // Messages are kept in code page 437 up to this point, so text handed in must not be UTF-8
  // already.
  std::fprintf(stderr, "kassavander: %s\n", cp437ToUtf8(text).c_str());
}

// Prints bytes as one job on the invoice's printer (or standard output);
// 0, or 1 with each fault said on standard error.
int printJob(const std::string& kind, const std::string& bytes, BatchPlatform& machine) {
  printer().beginJob(ShopConfig.printerPort, kind);
  printer().putBytes(bytes);
  printer().endJob();
  // The faults are read after endJob, so that one raised while the job is being finished is
  // reported as well. A single fault is enough for status 1.
  for (const std::string& fault : machine.faults())
    complain(fault);
  return machine.faults().empty() ? 0 : 1;
}

int runReprint(const BatchCommand& command, BatchPlatform& machine) {
  // `entry` is a pointer and not a copy, so the reading stays in a named variable until the bytes
  // are built.
  JournalReading journal = readJournal();
  const JournalEntry* entry = findSaleEntry(journal, command.invoiceNumber, command.saleDate);
  if (entry == nullptr) {
    complain("Invoice " + numberText(command.invoiceNumber) + " is not in the journal" +
             (command.saleDate.empty() ? "" : " for " + command.saleDate));
    return 1;
  }
  return printJob("invoice-" + numberText(command.invoiceNumber) + "-copy",
                  invoiceCopyBytes(entry->sale), machine);
}

int runVerify() {
  JournalCheck check = checkJournal();
  if (!check.holds) {
    complain("journal.dat differs: " + check.problem);
    return 1;
  }
  std::string line = check.summary + "\n";
  std::fputs(line.c_str(), stdout);
  // fputs may leave the line in the buffer. Flushing here brings out a write error, such as a full
  // disk, while the exit status can still tell it.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int runDayClose(const BatchCommand& command, BatchPlatform& machine) {
  // The clock is read once, so day, month and year belong together even around midnight.
  DateTime now = platform().now();
  // Each part falls back on its own: with only --day=3 given, the close is for the 3rd of the
  // present month. Zero can mean "not given" because takeOption accepts no value below 1.
  std::string date =
      dateText(command.month > 0 ? command.month : now.month,
               command.day > 0 ? command.day : now.day, command.year > 0 ? command.year : now.year);
  // Has to come before the next two statements, which take the layout and the width from
  // printerSettings.
  readPrinterSettings();
  bool receipt = isReceiptLayout(printerSettings);
  return printJob("day-close",
                  dayCloseReport(date, receipt ? printerSettings.receiptWidth : kDayCloseWidth,
                                 receipt),
                  machine);
}

// ---- the day's close ---------------------------------------------------------------

// Whole cents of an amount as the invoice shows it.
long long centsOf(double amount) {
  // Two places in binary are rarely exact: 19.99 * 100 comes out just under 1999, and cutting it
  // off would lose a cent. llround gives 1999, and sums of such cents carry no rounding error.
  return std::llround(maskRounded(amount, 2) * 100);
}

// Cents as an amount: a dollar sign, thousands separated, two places.
std::string amountText(long long cents) {
  bool negative = cents < 0;
  // Subtracting from an unsigned zero gives the magnitude even for the lowest long long, where a
  // plain minus would overflow.
  unsigned long long units = negative ? 0ULL - static_cast<unsigned long long>(cents)
                                      : static_cast<unsigned long long>(cents);
  std::string whole = std::to_string(units / 100);
  // Works from the right, so an inserted comma does not move the places still to come: "1234567"
  // becomes "1234,567" at 4 and "1,234,567" at 1. Stopping above 0 keeps "123" from getting a
  // comma in front.
  for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3)
    whole.insert(static_cast<std::size_t>(at), ",");
  char places[4];
  std::snprintf(places, sizeof places, "%02llu", units % 100);
  // The minus goes before the dollar sign: -123456 cents give "-$1,234.56", and 5 cents give
  // "$0.05".
  return std::string(negative ? "-" : "") + "$" + whole + "." + places;
}

// The lines of the report, `width` columns each at most.
class ReportLines {
 public:
  explicit ReportLines(int width) : width_(static_cast<std::size_t>(width)) {}
  // A text centred (cut to the width).
  void centred(std::string text) {
    // Cut before the subtraction below, which is unsigned and would wrap round to a huge count for
    // a longer text. A text of 26 characters in 48 columns gets 11 spaces in front.
    text = text.substr(0, width_);
    line(std::string((width_ - text.size()) / 2, ' ') + text);
  }
  // A label at the left and its value at the right.
  void figure(const std::string& label, const std::string& value) {
    // Counts at least one space between the two. "Non-taxable sales" with "$1,234,567.00" needs 17
    // + 1 + 13 = 31 columns, so it fits a width of 32 with two spaces between; at 30 the value
    // goes on a line of its own, still at the right.
    std::size_t room = label.size() + 1 + value.size();
    if (room > width_) {
      line(label);
      // The comparison keeps the unsigned subtraction from wrapping. A value wider than the line
      // gets no padding and loses its right end in line().
      line(std::string(value.size() < width_ ? width_ - value.size() : 0, ' ') + value);
      return;
    }
    line(label + std::string(width_ - label.size() - value.size(), ' ') + value);
  }
  // A label and a list of invoice numbers, "none" when empty, wrapped under it.
  void numbers(const std::string& label, const std::vector<int>& list) {
    if (list.empty())
      return figure(label, "none");
    line(label);
    // The row starts with one space and every item brings its own, which indents the numbers by
    // two. At 48 columns, four-digit numbers take 5 each, so nine fit (1 + 45 = 46) and the tenth
    // opens a new row.
    std::string row = " ";
    for (int number : list) {
      std::string item = " " + std::to_string(number);
      if (row.size() + item.size() > width_) {
        line(row);
        row = " ";
      }
      row += item;
    }
    // The last row is never blank: the list is not empty here, and a fresh row gets its number
    // right after it is started.
    line(row);
  }
  void rule(char c) { line(std::string(width_, c)); }
  // All the other methods end up here, so this cut is what holds every line to the width. Each
  // line ends in carriage return and line feed.
  void line(const std::string& text) { text_ += text.substr(0, width_) + "\r\n"; }
  const std::string& text() const { return text_; }

 private:
  std::size_t width_;
  std::string text_;
};

// The options of reprint, verify and report Z.
constexpr OptionRule kReprintOptions[] = {
    {"--date", OptionValue::required},
    {"--printer", OptionValue::none},
    {"--help", OptionValue::ignored},
    {"-h", OptionValue::ignored},
};
constexpr OptionRule kVerifyOptions[] = {
    {"--help", OptionValue::ignored},
    {"-h", OptionValue::ignored},
};
// Report Z has a table of its own, without the --customer and --encoding that the lettered sales
// reports know.
constexpr OptionRule kReportZOptions[] = {
    {"--day", OptionValue::required},   {"--month", OptionValue::required},
    {"--year", OptionValue::required},  {"--printer", OptionValue::none},
    {"--help", OptionValue::ignored},   {"-h", OptionValue::ignored},
};

// Checks and stores one option's value; the refusal's reason, else empty.
std::string takeOption(BatchCommand& command, const std::string& name, const std::string& value) {
  // The table given to parseOptions decides which names can arrive, so --date comes only from a
  // reprint. Where an option arrives twice, the later value replaces the earlier one.
  if (name == "--help" || name == "-h") {
    command.help = true;
  } else if (name == "--printer") {
    command.toPrinter = true;
  } else if (name == "--date") {
    if (!isSaleDate(value))
      return "the date is MM-DD-YYYY, as the invoice shows it, not '" + value + "'";
    command.saleDate = value;
  } else if (name == "--day") {
    std::optional<int> day = wholeIn(value, 1, 31);
    if (!day)
      return "the day is a number from 1 to 31, not '" + value + "'";
    command.day = *day;
  } else if (name == "--month") {
    std::optional<int> month = wholeIn(value, 1, 12);
    if (!month)
      return "the month is a number from 1 to 12, not '" + value + "'";
    command.month = *month;
  } else if (name == "--year") {
    std::optional<int> year = wholeIn(value, 1000, 9999);
    // The length is tested besides the range because "02026" reads as 2026; "0026" already fails
    // the lower limit.
    if (!year || value.size() != 4)
      return "the year is four digits, not '" + value + "'";
    command.year = *year;
  }
  return {};
}

}  // namespace

bool namesJournalCommand(const std::vector<std::string>& arguments) {
  if (arguments.empty())
    return false;
  if (arguments[0] == "reprint" || arguments[0] == "verify")
    return true;
  if (arguments[0] != "report")
    return false;
  // `report` is shared with the sales reports A to D, so its first operand decides. `report Z
  // --help` belongs here, while `report --help` has no operand and is left to the other parser.
  std::optional<std::string> letter = firstOperand(arguments);
  return letter && (*letter == "Z" || *letter == "z");
}

BatchCommandLine parseJournalCommand(const std::vector<std::string>& arguments) {
  BatchCommandLine line;
  BatchCommand& command = line.command;
  // Needs at least one argument. Whatever is neither `reprint` nor `verify` is taken as report Z,
  // without looking for the Z again.
  command.kind = arguments[0] == "reprint"  ? BatchCommand::Kind::reprint
                 : arguments[0] == "verify" ? BatchCommand::Kind::verify
                                            : BatchCommand::Kind::reportZ;
  const BatchCommand::Kind kind = command.kind;
  std::vector<std::string> operands;
  // The command's name is left out of what is parsed. The explicit spans give the three tables,
  // which differ in length, one common type. The last callback lets `reprint -12` through as an
  // operand: from its second character on, the word holds digits only.
  std::string why = parseOptions(
      std::span(arguments).subspan(1),
      kind == BatchCommand::Kind::reprint  ? std::span<const OptionRule>(kReprintOptions)
      : kind == BatchCommand::Kind::verify ? std::span<const OptionRule>(kVerifyOptions)
                                           : std::span<const OptionRule>(kReportZOptions),
      operands, [&](const OptionRule& rule, const std::string& value) {
        return takeOption(command, rule.name, value);
      },
      [&](const std::string& word) {
        // A negative invoice number is no option.
        return kind == BatchCommand::Kind::reprint &&
               word.find_first_not_of("0123456789", 1) == std::string::npos;
      });
  if (!why.empty())
    return refused(kind, why);
  // Comes before the operands are judged, so that `reprint --help` works without an invoice
  // number.
  if (command.help)
    return line;
  if (kind == BatchCommand::Kind::reportZ)
    operands.erase(operands.begin());  // the Z
  if (kind == BatchCommand::Kind::reprint) {
    if (operands.empty())
      return refused(kind, "which invoice: its number");
    // The limits are those of a 16-bit signed number, so the cast below loses nothing.
    std::optional<int> number = wholeIn(operands.front(), -32768, 32767);
    if (!number)
      return refused(kind, "the invoice number is a whole number from -32768 to 32767, not '" +
                               operands.front() + "'");
    command.invoiceNumber = static_cast<std::int16_t>(*number);
    // What remains after the number can only be the shop directory, which is how takeShopDirectory
    // reads it.
    operands.erase(operands.begin());
  }
  why = takeShopDirectory(operands, command.shopDirectory);
  if (!why.empty())
    return refused(kind, why);
  return line;
}

std::string journalUsageText(BatchCommand::Kind kind) {
  const std::string shop =
      "The shop directory is SHOPDIR, else the current directory. The command runs\n"
      "while the till runs in that shop and does not disturb it.\n";
  switch (kind) {
    case BatchCommand::Kind::reprint:
      return "Usage: kassavander reprint NUMBER [--date=MM-DD-YYYY] [--printer] [SHOPDIR]\n"
             "Writes a copy of invoice NUMBER from the journal (journal.dat) to standard\n"
             "output, byte for byte as it was printed, after a centred line \"* COPY *\".\n"
             "\n"
             "  --date=MM-DD-YYYY  the invoice of that number made that day (without it:\n"
             "                     the latest invoice of that number)\n"
             "  --printer          print the copy on the shop's printer instead, as one job\n"
             "  -h, --help         show this help and exit\n"
             "\n" +
             shop +
             "Exit status: 0 done, 1 failed (an invoice that is not in the journal, a printer\n"
             "fault; said on standard error), 2 a wrong command line.\n";
    case BatchCommand::Kind::verify:
      return "Usage: kassavander verify [SHOPDIR]\n"
             "Checks the journal (journal.dat): every entry's seal, the SHA-256 of the\n"
             "previous seal and its own bytes, and that salefile.dat holds each invoice's\n"
             "sales record where the journal says, and no record after the first journaled\n"
             "one that the journal does not hold. Sales made before the journal existed are\n"
             "not in it. Says in one line what it found.\n"
             "\n"
             "  -h, --help  show this help and exit\n"
             "\n" +
             shop +
             "Exit status: 0 the journal holds, 1 an entry differs (its invoice number and\n"
             "line are said on standard error), 2 a wrong command line.\n";
    // As in nameOf and runJournalCommand, the default stands for report Z, so a new kind needs a
    // case of its own in all three.
    default:
      return "Usage: kassavander report Z [--day=D --month=M --year=YYYY] [--printer]\n"
             "                          [SHOPDIR]\n"
             "Writes the day's close from the journal to standard output: the first and the\n"
             "last invoice of the day, the number of sales, the invoice numbers between\n"
             "them that have no entry, the sales (taxable and non-taxable), taxes, total,\n"
             "cash received and change given, the invoices given up at the printer box,\n"
             "and the first 16 hex digits of the seal of the day's last entry. 48 columns\n"
             "wide, or the receipt's width when printers.cfg sets a receipt layout.\n"
             "\n"
             "  --day=D, --month=M, --year=YYYY\n"
             "               the day (what is not given is today's)\n"
             "  --printer    print it on the shop's printer instead, as one job\n"
             "  -h, --help   show this help and exit\n"
             "\n" +
             shop +
             "Exit status: 0 done, 1 failed (said on standard error), 2 a wrong command line.\n";
  }
}

int runJournalCommand(const BatchCommand& command, BatchPlatform& machine) {
  // These come before every runner: printJob takes the port from ShopConfig, and the day's close
  // is headed with shopLine1.
  readConfiguration();
  setShopLines();
  switch (command.kind) {
    case BatchCommand::Kind::reprint:
      return runReprint(command, machine);
    case BatchCommand::Kind::verify:
      return runVerify();
    default:
      return runDayClose(command, machine);
  }
}

// One pass over the journal gathers the day's figures and the lines are written afterwards. A day
// without entries still gives a complete report, with "none" and "$0.00" in it.
std::string dayCloseReport(const std::string& date, int width, bool receipt) {
  JournalReading journal = readJournal();
  std::vector<int> numbers, givenUp;
  long long taxable = 0, nonTaxable = 0, taxes = 0, total = 0, received = 0, change = 0;
  const JournalEntry* last = nullptr;
  for (const JournalEntry& entry : journal.entries) {
    // An entry with a fault adds nothing to the figures. Dates are compared as text, so `date` has
    // to be written exactly as the journal writes it.
    if (!entry.fault.empty() || entry.sale.date != date)
      continue;
    // Set before the kind is looked at, so the seal printed at the end may be that of a payment or
    // of a given-up invoice. It points into `journal.entries`, which must not change until then.
    last = &entry;
    const JournalSale& sale = entry.sale;
    switch (entry.kind) {
      case JournalEntry::Kind::sale:
        // Numbers are kept in journal order. The sale's amount then goes whole to one side: to the
        // non-taxable sum when its taxes are exactly zero, otherwise to the taxable one.
        numbers.push_back(sale.invoiceNumber);
        (sale.taxes == 0 ? nonTaxable : taxable) += centsOf(sale.totalSales);
        taxes += centsOf(sale.taxes);
        total += centsOf(sale.total);
        break;
      // Cash comes from payment entries and not from the sales, so the cash received need not
      // match the total.
      case JournalEntry::Kind::payment:
        received += centsOf(entry.received);
        change += centsOf(entry.change);
        break;
      case JournalEntry::Kind::givenUp:
        givenUp.push_back(sale.invoiceNumber);
        break;
    }
  }
  std::vector<int> missing;
  if (!numbers.empty()) {
    // The gaps are sought between the lowest and the highest number, which need not be the first
    // and last made. Sales 5, 9 and 6 give 7 and 8 as missing. The set makes repeated numbers
    // harmless.
    auto [low, high] = std::minmax_element(numbers.begin(), numbers.end());
    std::set<int> seen(numbers.begin(), numbers.end());
    for (int number = *low + 1; number < *high; ++number)
      if (!seen.contains(number))
        missing.push_back(number);
  }
  ReportLines out(width);
  out.centred(shopLine1);
  out.centred("DAY'S CLOSE (Z) " + date);
  out.rule('=');
  // First and last go by the order in the journal: after sales 5, 9 and 6 these lines show 5 and
  // 6.
  out.figure("First invoice", numbers.empty() ? "none" : std::to_string(numbers.front()));
  out.figure("Last invoice", numbers.empty() ? "none" : std::to_string(numbers.back()));
  out.figure("Sales", std::to_string(numbers.size()));
  out.numbers("Numbers without an entry", missing);
  out.rule('-');
  out.figure("Taxable sales", amountText(taxable));
  out.figure("Non-taxable sales", amountText(nonTaxable));
  // This is the sum before taxes. "Total" below is added up from each sale's own total and not
  // worked out from the lines above it.
  out.figure("Total sales", amountText(taxable + nonTaxable));
  out.figure("Taxes", amountText(taxes));
  out.figure("Total", amountText(total));
  out.figure("Cash received", amountText(received));
  out.figure("Change given", amountText(change));
  out.rule('-');
  out.numbers("Given up at the printer", givenUp);
  // `last` is null when the day has no usable entry. substr gives a seal shorter than 16
  // characters whole.
  out.figure("Seal", last == nullptr ? "none" : last->seal.substr(0, 16));
  out.rule('=');
  // Without a receipt layout the lines go out bare, with no printer control bytes around them.
  if (!receipt)
    return out.text();
  // Initialised, code page 437, the lines, then fed past the cutter and cut,
  // as every receipt job.
  return std::string(kReceiptJobStart) + out.text() + std::string(kReceiptJobEnd);
}

}  // namespace kv
