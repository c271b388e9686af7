// The journal: every invoice kept as printed and sealed, a copy of any
// invoice, the check of the seals against the sales file, the day's close,
// and a sale stopped between its journal entry and its sales record.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "app/batch_commands.h"
#include "app/journal_commands.h"
#include "app/program.h"
#include "app/startup.h"
#include "files/data_file.h"
#include "files/safe_file.h"
#include "records/customer_file.h"
#include "register/cash_register.h"
#include "register/invoice_copy.h"
#include "records/journal.h"
#include "shop/shop_printers.h"
#include "tests/program_run.h"
#include "tests/test_support.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using testing::ShopTest;
using testing::writeStandardConfiguration;

const std::string kCustomerLine =
    "\"C100\",\"Ann Lee\",\"1 Elm "
    "St\",\"Dayton\",\"OH\",\"45402\",\"555-0101\",\"555-0102\",\"XT\"\r\n";

// A taxed sale of two items, 30 received.
const std::string kTaxedSale =
    "c100\r"
    "1\rPrinter ribbon\r4.99\r"
    "3\rCable\r2.5\r"
    "\r\r\r"
    "YY"
    "30\r"
    " ";

// A sale of nine items without taxes, 100 received.
std::string nineItemSale() {
  std::string keys = "c100\r";
  for (int n = 1; n <= 9; ++n)
    keys += std::to_string(n) + "\rItem number " + std::to_string(n) + "\r1.1" + std::to_string(n) +
            "\r";
  return keys + "YN" + "100\r" + " ";
}

// A sale of one item without taxes, 5 received.
const std::string kSmallSale =
    "c100\r"
    "2\rPencil\r.35\r"
    "\r\r\r"
    "YN"
    "5\r"
    " ";

// The copy line of an invoice in 80 columns.
const std::string kCopyLine = std::string(35, ' ') + "* COPY *\r\n";

using ProgramRun = testing::ProgramOutcome;

// Runs kassavander on the current shop directory, its outputs outside it.
ProgramRun kassavander(const std::string& arguments) {
  return testing::runKassavander(arguments);
}

// Whole cents of a printed amount such as "$    24.99" or "-11.20".
long long centsIn(std::string text) {
  std::erase_if(text, [](char c) { return c == '$' || c == ',' || c == ' '; });
  double amount = 0;
  std::from_chars(text.data(), text.data() + text.size(), amount);
  return std::llround(amount * 100);
}

// Runs `then` just before the n-th key from now is handed out.
void beforeKey(HeadlessPlatform& machine, std::size_t n, std::function<void()> then) {
  machine.beforeNextKey = [&machine, n, then] {
    if (n > 1)
      beforeKey(machine, n - 1, then);
    else
      then();
  };
}

// One sale as the customer saw it: the invoice as printed and the change box.
struct PrintedSale {
  int number = 0;
  std::string job;
  long long totalSales = 0, taxes = 0, total = 0, received = 0, change = 0;
};

class JournalTest : public ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    machine.printerReadyOverride = true;
    writeStandardConfiguration("0.0725");
    ASSERT_TRUE(runStartup());
    writeFile("custfile.dat", kCustomerLine);
    loadCustomers();
  }

  // Rings up a sale and reads its invoice and change box.
  // A job given up is read from the copy kept as `keptAs`.
  PrintedSale sell(const std::string& keys, const std::string& keptAs = {}) {
    std::size_t jobs = machine.printJobs.size();
    machine.type(keys);
    PrintedSale sale;
    std::function<void()> readBox = [&] {
      // The key after the amount received: the change box is filled in.
      sale.received = centsIn(rowText(17, 47, 56));
      sale.change = centsIn(rowText(19, 47, 56));
    };
    beforeKey(machine, keys.size(), readBox);  // the last key ends the change box
    runCashRegister();
    EXPECT_TRUE(machine.scriptEmpty());
    EXPECT_EQ(machine.printJobs.size(), jobs + 1);
    sale.job = keptAs.empty() ? machine.printJobs.back().bytes : readFile(keptAs);
    std::smatch found;
    std::regex totals(
        R"(Total Sales: +(\$ *[-\d.,]+) +Taxes: +(\$ *[-\d.,]+) +Total: +(\$ *[-\d.,]+))");
    EXPECT_TRUE(std::regex_search(sale.job, found, totals)) << sale.job;
    sale.totalSales = centsIn(found[1]);
    sale.taxes = centsIn(found[2]);
    sale.total = centsIn(found[3]);
    std::regex number(R"(INVOICE: +(-?\d+))");
    EXPECT_TRUE(std::regex_search(sale.job, found, number));
    sale.number = std::stoi(found[1]);
    return sale;
  }

  std::vector<PrintedSale> threeSales() {
    return {sell(kTaxedSale), sell(nineItemSale()), sell(kSmallSale)};
  }

  // The line of journal.dat on which the entry that starts with `start` begins.
  static int lineOf(const std::string& start) {
    std::string journal = readFile("journal.dat");
    std::size_t at = journal.find(start);
    return 1 + static_cast<int>(std::count(journal.begin(), journal.begin() + at, '\n'));
  }
};

TEST_F(JournalTest, EachInvoiceReprintsAsPrintedAfterTheCopyLine) {
  std::vector<PrintedSale> sales = threeSales();
  EXPECT_NE(sales[1].job.find("Item number 9"), std::string::npos);
  for (const PrintedSale& sale : sales) {
    ProgramRun run = kassavander("reprint " + std::to_string(sale.number));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kCopyLine + sale.job) << "invoice " << sale.number;
  }
  ProgramRun missing = kassavander("reprint 1007");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "kassavander: Invoice 1007 is not in the journal\n");
  ProgramRun otherDay = kassavander("reprint 1001 --date=03-16-1993");
  EXPECT_EQ(otherDay.status, 1);
  ProgramRun sameDay = kassavander("reprint 1001 --date=03-15-1993");
  EXPECT_EQ(sameDay.out, kCopyLine + sales[0].job);
  std::string printed = readFile("lpt1");
  ProgramRun toPrinter = kassavander("reprint 1002 --printer");
  EXPECT_EQ(toPrinter.status, 0) << toPrinter.err;
  EXPECT_EQ(toPrinter.out, "");
  EXPECT_EQ(readFile("lpt1"), printed + kCopyLine + sales[1].job);

  ProgramRun verify = kassavander("verify");
  EXPECT_EQ(verify.status, 0) << verify.err;
  EXPECT_NE(verify.out.find("6 entries, 3 invoices"), std::string::npos) << verify.out;
  EXPECT_EQ(std::count(verify.out.begin(), verify.out.end(), '\n'), 1);
}

// The export's last column names the invoice of each journaled sale; a sale
// made before the journal has none.
TEST_F(JournalTest, TheExportNamesTheInvoiceOfEachJournaledSale) {
  appendToFile("salefile.dat", writeFormLine({"OLD", "03-01-1993", 1.0, 0.0, 1.0}));
  std::vector<PrintedSale> sales = threeSales();
  ProgramRun run = kassavander("export");
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> lastCells;
  for (std::size_t at = 0; at < run.out.size();) {
    std::size_t end = run.out.find("\r\n", at);
    std::string row = run.out.substr(at, end - at);
    lastCells.push_back(row.substr(row.rfind(',') + 1));
    at = end + 2;
  }
  ASSERT_EQ(lastCells.size(), 5u);
  EXPECT_EQ(lastCells[0], "invoice");
  EXPECT_EQ(lastCells[1], "");
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(lastCells[2 + k], std::to_string(sales[k].number));
}

// A receipt's copy is framed for the receipt printer and keeps the width it
// was printed in, whatever printers.cfg says by the time of the reprint.
TEST_F(JournalTest, AReceiptReprintsInItsOwnWidthAfterTheSettingsChange) {
  printerSettings.receiptWidth = 48;
  machine.type(kSmallSale);
  runCashRegister();
  ASSERT_TRUE(machine.scriptEmpty());
  std::string job = machine.printJobs.back().bytes;
  ASSERT_TRUE(job.starts_with(kReceiptJobStart)) << job;
  printerSettings = PrinterSettings{};
  writeFile("printers.cfg", "receipt-width=32\r\n");
  ProgramRun run = kassavander("reprint 1001");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, std::string(kReceiptJobStart) + std::string(19, ' ') + "* COPY *\r\n" + job);
}

// The latest invoice of a number is the one a reprint gives; the till's key I prints it.
TEST_F(JournalTest, TheTillPrintsTheCopyOfTheLatestInvoiceOfThatNumber) {
  PrintedSale first = sell(kTaxedSale);
  writeFile("invfile.dat", "1000\r\n");  // a new series from the same number
  PrintedSale second = sell(kSmallSale);
  ASSERT_EQ(first.number, second.number);
  machine.type("1001\r");
  printInvoiceCopy();
  EXPECT_EQ(machine.printJobs.back().bytes, kCopyLine + second.job);

  machine.type("1007\r ");
  std::string box;
  std::function<void()> readBox = [&] {
    for (int row = 1; row <= 25; ++row)
      box += rowText(row);
  };
  beforeKey(machine, 6, readBox);  // the box's key
  printInvoiceCopy();
  EXPECT_NE(box.find("Invoice 1007 is not in the journal"), std::string::npos) << box;
}

struct Tampering {
  const char* file;
  const char* find;     // the text of invoice 1002 whose byte is changed
  const char* replace;  // by this
  const char* named;    // what verify names
};

TEST_F(JournalTest, OneByteChangedIsNamedByVerify) {
  const Tampering cases[] = {
      {"journal.dat", "Item number 4", "Item number 5", "invoice 1002 (journal.dat line "},
      {"journal.dat", "TOTALS,52.35", "TOTALS,52.36", "invoice 1002 (journal.dat line "},
      {"salefile.dat", "52.35", "52.36", "invoice 1002 (journal.dat line "},
  };
  threeSales();
  std::string journal = readFile("journal.dat"), sales = readFile("salefile.dat");
  int line = lineOf("SALE,1002,");
  for (const Tampering& tampering : cases) {
    writeFile("journal.dat", journal);
    writeFile("salefile.dat", sales);
    std::string text = readFile(tampering.file);
    std::size_t at = text.find(tampering.find);
    ASSERT_NE(at, std::string::npos) << tampering.find << " in " << text;
    text.replace(at, std::string(tampering.find).size(), tampering.replace);
    writeFile(tampering.file, text);
    ProgramRun verify = kassavander("verify");
    EXPECT_EQ(verify.status, 1) << tampering.find;
    EXPECT_NE(verify.err.find(tampering.named + std::to_string(line) + ")"), std::string::npos)
        << verify.err;
  }
  // A sales record after the journaled ones that the journal does not hold.
  writeFile("journal.dat", journal);
  writeFile("salefile.dat", sales + "\"X1\",\"03-15-1993\",1,0,1\r\n");
  ProgramRun verify = kassavander("verify");
  EXPECT_EQ(verify.status, 1);
  EXPECT_NE(verify.err.find("salefile.dat line 4"), std::string::npos) << verify.err;
  // Sales made before the journal existed are not in it.
  writeFile("salefile.dat", "\"X1\",\"03-14-1993\",1,0,1\r\n");
  writeFile("journal.dat", "");
  fs::remove("journal.dat");
  sell(kSmallSale);
  EXPECT_EQ(kassavander("verify").status, 0);
}

// The program stopped after the journal entry, before the sales record: the
// next start appends the record, and the two files agree.
TEST_F(JournalTest, AStartAfterAKillBetweenJournalAndSalesFileMendsTheSalesFile) {
  PrintedSale first = sell(kTaxedSale);
  std::string recorded = readFile("salefile.dat");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    afterSaleEntryWritten = [] { ::raise(SIGKILL); };
    machine.type(kSmallSale);
    runCashRegister();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(readFile("salefile.dat"), recorded);
  EXPECT_NE(readFile("journal.dat").find("SALE,1002,"), std::string::npos);
  // verify, meanwhile, takes the missing record for one being written.
  EXPECT_EQ(kassavander("verify").status, 0);

  resetProgram();
  ASSERT_TRUE(runStartup());
  EXPECT_EQ(readFile("salefile.dat"), recorded + "\"C100\",\"03-15-1993\",.7,0,.7\r\n");
  ProgramRun verify = kassavander("verify");
  EXPECT_EQ(verify.status, 0) << verify.err;
  EXPECT_EQ(verify.out.find("still to be written"), std::string::npos) << verify.out;
  resetProgram();
  ASSERT_TRUE(runStartup());  // a second start appends nothing more
  std::string after = readFile("salefile.dat");
  EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 2);
  EXPECT_EQ(first.number, 1001);
}

// A torn last entry is set aside at start-up; readers stop before it and the
// next entry is sealed after the last whole one.
TEST_F(JournalTest, ATornLastEntryIsSetAsideAndTheChainGoesOn) {
  sell(kTaxedSale);
  std::string whole = readFile("journal.dat");
  std::string torn = "SALE,1002,\"03-15-1993\",\"09:30:00\",\"C100\"\r\nCUSTOMER,\"Ann";
  writeFile("journal.dat", whole + torn);
  EXPECT_EQ(readJournal().entries.size(), 2u);
  EXPECT_EQ(kassavander("reprint 1001").status, 0);
  machine.clock = DateTime{1993, 3, 16, 8, 5, 9};
  resetProgram();
  ASSERT_TRUE(runStartup());
  EXPECT_EQ(readFile("journal.dat"), whole);
  EXPECT_EQ(
      readFile("journal-torn.dat"),
      "TORN,\"03-16-1993\",\"08:05:09\"," + std::to_string(whole.size()) + "\r\n" + torn + "\r\n");
  writeFile("custfile.dat", kCustomerLine);
  loadCustomers();
  sell(kSmallSale);
  EXPECT_EQ(kassavander("verify").status, 0);
}

// Each figure of the day's close is the sum over the invoices printed that day.
TEST_F(JournalTest, TheDaysCloseAddsUpTheDaysInvoices) {
  std::vector<PrintedSale> sales = threeSales();
  writeFile("invfile.dat", "1004\r\n");  // invoices 1004 (never printed) and 1005 have no entry
  machine.printerFaultsAt = {0};
  std::string keys = kSmallSale;
  keys.insert(keys.find("YN") + 2, "\x1b ");  // the printer box given up, then the box's key
  sales.push_back(sell(keys, "unprinted/invoice-1005.prn"));
  machine.clock.day = 16;
  sell(kSmallSale);  // another day

  long long taxable = 0, nonTaxable = 0, taxes = 0, total = 0, received = 0, change = 0;
  for (const PrintedSale& sale : sales) {
    (sale.taxes != 0 ? taxable : nonTaxable) += sale.totalSales;
    taxes += sale.taxes;
    total += sale.total;
    received += sale.received;
    change += sale.change;
  }
  ProgramRun run = kassavander("report Z --day=15 --month=3 --year=1993");
  ASSERT_EQ(run.status, 0) << run.err;
  std::map<std::string, std::string> figures;
  std::regex figure(R"(([A-Z][A-Za-z' -]*[a-z]) +(\S+)\r\n)");
  for (std::sregex_iterator it(run.out.begin(), run.out.end(), figure), end; it != end; ++it)
    figures[(*it)[1]] = (*it)[2];
  EXPECT_EQ(figures["First invoice"], "1001");
  EXPECT_EQ(figures["Last invoice"], "1005");
  EXPECT_EQ(figures["Sales"], "4");
  EXPECT_NE(run.out.find("Numbers without an entry\r\n  1004\r\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Given up at the printer\r\n  1005\r\n"), std::string::npos) << run.out;
  EXPECT_EQ(centsIn(figures["Taxable sales"]), taxable);
  EXPECT_EQ(centsIn(figures["Non-taxable sales"]), nonTaxable);
  EXPECT_EQ(centsIn(figures["Total sales"]), taxable + nonTaxable);
  EXPECT_EQ(centsIn(figures["Taxes"]), taxes);
  EXPECT_EQ(centsIn(figures["Total"]), total);
  EXPECT_EQ(centsIn(figures["Cash received"]), received);
  EXPECT_EQ(centsIn(figures["Change given"]), change);
  JournalReading journal = readJournal();
  EXPECT_EQ(figures["Seal"], journal.entries[journal.entries.size() - 3].seal.substr(0, 16));
  for (std::size_t at = 0; at < run.out.size();) {
    std::size_t end = run.out.find("\r\n", at);
    EXPECT_LE(end - at, 48u) << run.out.substr(at, end - at);
    at = end + 2;
  }

  ProgramRun otherDay = kassavander("report Z --day=17 --month=3 --year=1993");
  EXPECT_EQ(otherDay.status, 0);
  EXPECT_NE(otherDay.out.find("Sales                                          0\r\n"),
            std::string::npos)
      << otherDay.out;
  EXPECT_NE(otherDay.out.find("Total                                      $0.00\r\n"),
            std::string::npos);
  EXPECT_NE(otherDay.out.find("First invoice                               none\r\n"),
            std::string::npos);
}

// In a receipt layout the day's close is laid out in the receipt's width.
TEST(DayCloseTest, TheReceiptLayoutSetsTheWidthAndFramesTheJob) {
  std::string report = dayCloseReport("03-15-1993", 32, true);
  EXPECT_TRUE(report.starts_with(std::string("\x1b@\x1bt\0", 5)));
  EXPECT_TRUE(report.ends_with(std::string("\x1dV\x42\0", 4)));
  EXPECT_NE(report.find("Sales" + std::string(26, ' ') + "0\r\n"), std::string::npos) << report;
}

// Texts and the printed job read back whatever bytes they hold.
TEST_F(JournalTest, EveryTextReadsBackAsWritten) {
  JournalSale sale;
  sale.invoiceNumber = -5;
  sale.date = "03-15-1993";
  sale.time = "09:30:00";
  sale.enteredCode = "A,1";
  sale.customer = {"Ann \"Lee\"", "555", "1, Elm St\\", "Caf\x82", "OH", ""};
  sale.items = {{1, 2, "Cable, \"long\" \\ x", 2.5, 5}, {9, 1, "", .35, .35}};
  sale.totalSales = 5.35;
  sale.taxes = 0.387875;
  sale.total = 5.737875;
  sale.printedJob = std::string("\x1b@\x1bt\0 a\r\nb\"\\\x1a\x7f\xff", 15);
  sale.layoutWidth = 42;
  writeSaleEntry(sale);
  writePaymentEntry(-5, "03-15-1993", "09:31:00", 10, 4.26);
  JournalReading journal = readJournal(true);
  ASSERT_EQ(journal.entries.size(), 2u);
  const JournalEntry& entry = journal.entries[0];
  EXPECT_EQ(entry.fault, "");
  EXPECT_TRUE(entry.sealHolds && journal.entries[1].sealHolds);
  const JournalSale& read = entry.sale;
  EXPECT_EQ(read.invoiceNumber, -5);
  EXPECT_EQ(read.enteredCode, "A,1");
  EXPECT_EQ(read.customer.name, "Ann \"Lee\"");
  EXPECT_EQ(read.customer.address, "1, Elm St\\");
  EXPECT_EQ(read.customer.city, "Caf\x82");
  ASSERT_EQ(read.items.size(), 2u);
  EXPECT_EQ(read.items[0].description, "Cable, \"long\" \\ x");
  EXPECT_EQ(read.items[1].slot, 9);
  EXPECT_EQ(read.items[1].price, .35);
  EXPECT_EQ(read.taxes, 0.387875);
  EXPECT_EQ(read.printedJob, sale.printedJob);
  EXPECT_EQ(journal.entries[1].change, 4.26);
  EXPECT_NE(readFile("journal.dat").find("ITEM,9,1,\"\",.35,.35\r\n"), std::string::npos);
  // A receipt's copy: initialised and code page 437, the copy line in its width, the job.
  EXPECT_EQ(invoiceCopyBytes(read), std::string("\x1b@\x1bt\0", 5) + std::string(16, ' ') +
                                        "* COPY *\r\n" + sale.printedJob);
}

// ---- the command lines ----------------------------------------------------------

struct JournalCommandCase {
  std::vector<std::string> arguments;
  BatchCommand::Kind kind;
  int number;
  const char* date;
  int day, month, year;
  bool printer;
  const char* directory;
};

TEST(JournalCommandLineTest, EachCommandLineIsTakenForWhatItAsks) {
  using Kind = BatchCommand::Kind;
  const JournalCommandCase cases[] = {
      {{"reprint", "1001"}, Kind::reprint, 1001, "", 0, 0, 0, false, ""},
      {{"reprint", "--date", "03-15-1993", "-12", "--printer", "shop"},
       Kind::reprint,
       -12,
       "03-15-1993",
       0,
       0,
       0,
       true,
       "shop"},
      {{"verify", "shop"}, Kind::verify, 0, "", 0, 0, 0, false, "shop"},
      {{"report", "z"}, Kind::reportZ, 0, "", 0, 0, 0, false, ""},
      {{"report", "--month", "3", "--printer", "Z", "--day=15", "--year=1993", "shop"},
       Kind::reportZ,
       0,
       "",
       15,
       3,
       1993,
       true,
       "shop"},
  };
  for (const JournalCommandCase& c : cases) {
    ASSERT_TRUE(namesBatchCommand(c.arguments));
    BatchCommandLine line = parseBatchCommand(c.arguments);
    EXPECT_EQ(line.refusal, "") << c.arguments[0];
    EXPECT_EQ(line.command.kind, c.kind);
    EXPECT_EQ(line.command.invoiceNumber, c.number);
    EXPECT_EQ(line.command.saleDate, c.date);
    EXPECT_EQ(line.command.day, c.day);
    EXPECT_EQ(line.command.month, c.month);
    EXPECT_EQ(line.command.year, c.year);
    EXPECT_EQ(line.command.toPrinter, c.printer);
    EXPECT_EQ(line.command.shopDirectory, c.directory);
  }
  // The other reports stay the report command's.
  EXPECT_EQ(parseBatchCommand({"report", "--month", "3", "--year", "93", "C"}).command.kind,
            Kind::report);
}

TEST(JournalCommandLineTest, AWrongCommandLineIsRefusedNamingItsHelp) {
  const std::vector<std::string> refused[] = {
      {"reprint"},
      {"reprint", "10o1"},
      {"reprint", "40000"},
      {"reprint", "1001", "--date=3-15-93"},
      {"reprint", "1001", "--date=13-01-1993"},
      {"reprint", "1001", "a", "b"},
      {"verify", "--printer"},
      {"report", "Z", "--year=93"},
      {"report", "Z", "--customer=A1"},
      {"report", "Z", "--day=32"},
  };
  for (const std::vector<std::string>& arguments : refused) {
    std::string refusal = parseBatchCommand(arguments).refusal;
    EXPECT_TRUE(refusal.starts_with("kassavander " + arguments[0] + ": ")) << refusal;
    EXPECT_TRUE(refusal.ends_with("; try 'kassavander " + arguments[0] + " --help'")) << refusal;
  }
}

}  // namespace
}  // namespace kv
