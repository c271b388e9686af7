// The shop's work without the screen: `kassavander report|export|backup`,
// its command line, and the real program doing each while the till runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/batch_commands.h"
#include "app/main_menu.h"
#include "app/startup.h"
#include "files/data_file.h"
#include "records/customer_file.h"
#include "reports/report_selection.h"
#include "tests/program_run.h"
#include "tests/test_support.h"
#include "tests/waiting.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using Kind = BatchCommand::Kind;

// ---- the command line -------------------------------------------------------------

struct AcceptedCase {
  std::vector<std::string> arguments;
  Kind kind;
  char report;
  // Zero stands for a part not given, but month 0 can also be typed. A four-digit year is kept by
  // its last two digits, so --year=2026 is expected as 26 and --year=93 as 93.
  int month, year, day;
  // The code as the parser hands it on, in capitals: --customer=a1x is expected as A1X.
  std::string customer;
  bool printer;
  std::string directory;
};

// The rows mix the forms one command may take: a value after = or as the next argument, options
// before or after the report letter, a small letter for the report, and -- so that a directory may
// begin with a dash. Export and backup have no report letter, so theirs is expected as 0.
TEST(BatchCommandLineTest, EachCommandLineIsTakenForWhatItAsks) {
  const AcceptedCase cases[] = {
      {{"report", "C"}, Kind::report, 'C', 0, 0, 0, "", false, ""},
      {{"report", "b", "shop"}, Kind::report, 'B', 0, 0, 0, "", false, "shop"},
      {{"report", "C", "--month=12", "--year=2026", "--day=05", "--printer"},
       Kind::report,
       'C',
       12,
       26,
       5,
       "",
       true,
       ""},
      {{"report", "D", "--month", "5", "--year", "93"}, Kind::report, 'D', 5, 93, 0, "", false, ""},
      {{"report", "--month=0", "A", "--customer=a1x", "--", "-shop"},
       Kind::report,
       'A',
       0,
       0,
       0,
       "A1X",
       false,
       "-shop"},
      {{"export"}, Kind::exportSales, 0, 0, 0, 0, "", false, ""},
      {{"backup", "/srv/shop"}, Kind::backup, 0, 0, 0, 0, "", false, "/srv/shop"},
  };
  for (const AcceptedCase& c : cases) {
    std::string shown = ::testing::PrintToString(c.arguments);
    ASSERT_TRUE(namesBatchCommand(c.arguments)) << shown;
    BatchCommandLine line = parseBatchCommand(c.arguments);
    // An assertion, not an expectation: once a line is refused, comparing its fields would only
    // add noise to the real failure.
    ASSERT_EQ(line.refusal, "") << shown;
    const BatchCommand& command = line.command;
    EXPECT_EQ(command.kind, c.kind) << shown;
    EXPECT_EQ(command.report, c.report) << shown;
    EXPECT_EQ(command.month, c.month) << shown;
    EXPECT_EQ(command.year, c.year) << shown;
    EXPECT_EQ(command.day, c.day) << shown;
    EXPECT_EQ(command.customerCode, c.customer) << shown;
    EXPECT_EQ(command.toPrinter, c.printer) << shown;
    EXPECT_EQ(command.shopDirectory, c.directory) << shown;
  }
  // The first argument alone must name the command. Any other word there, or -- in front of
  // report, leaves the line to the ordinary program.
  EXPECT_FALSE(namesBatchCommand({"shop"}));
  EXPECT_FALSE(namesBatchCommand({"--", "report"}));
  // Help needs no report letter, though the next test shows that report alone is refused for
  // lacking one.
  EXPECT_TRUE(parseBatchCommand({"report", "--help"}).command.help);
}

struct RefusedCase {
  std::vector<std::string> arguments;
  std::string why;  // a part of the refusal
};

// Each refusal must hold its cause and point to the help of the very command that was typed. Most
// rows break a single rule, so a row that fails names the rule that changed.
TEST(BatchCommandLineTest, WrongCommandLinesAreRefusedInOneLineNamingHelp) {
  const RefusedCase cases[] = {
      {{"report"}, "A, B, C or D"},
      {{"report", "E"}, "not 'E'"},
      {{"report", "A"}, "report A needs --customer"},
      {{"report", "B", "--customer=A1"}, "for report A only"},
      {{"report", "C", "--month=5"}, "a month needs its year"},
      {{"report", "C", "--year=26"}, "--year needs a month"},
      {{"report", "C", "--month=0", "--day=3"}, "--day needs a month"},
      {{"report", "C", "--month=13", "--year=26"}, "from 0"},
      {{"report", "C", "--month=5", "--year=126"}, "two or four digits"},
      {{"report", "C", "--month=5", "--year=26", "--day=32"}, "from 1 to 31"},
      {{"report", "C", "--month"}, "needs a value"},
      {{"report", "C", "--printer=yes"}, "takes no value"},
      {{"report", "A", "--customer=€1"}, "cannot be a customer's code"},
      {{"report", "A", "--customer=A\"1"}, "cannot be a customer's code"},
      {{"export", "--printer"}, "unrecognized option '--printer'"},
      {{"report", "C", "--decimal-comma"}, "unrecognized option '--decimal-comma'"},
      {{"backup", "--bom"}, "unrecognized option '--bom'"},
      {{"export", "--bom=yes"}, "takes no value"},
      {{"backup", "a", "b"}, "one shop directory at most"},
      {{"backup", "--bogus"}, "unrecognized option"},
  };
  for (const RefusedCase& c : cases) {
    std::string shown = ::testing::PrintToString(c.arguments);
    BatchCommandLine line = parseBatchCommand(c.arguments);
    EXPECT_NE(line.refusal.find(c.why), std::string::npos) << shown << line.refusal;
    EXPECT_NE(line.refusal.find("try 'kassavander " + c.arguments[0] + " --help'"),
              std::string::npos)
        << line.refusal;
    // The refusal itself carries no line end. The real program is later seen to write exactly one,
    // after the whole message.
    EXPECT_EQ(line.refusal.find('\n'), std::string::npos) << line.refusal;
  }
}

// ---- the real program --------------------------------------------------------------

using ProgramRun = testing::ProgramOutcome;

// Runs kassavander with the arguments from the current directory; its
// outputs go outside the shop directory.
ProgramRun kassavander(const std::string& arguments) {
  return testing::runKassavander(arguments);
}

// Today's date, as the real program sees it.
DateTime today() {
  // The tm structure counts years from 1900 and months from 0, hence the two additions. Only the
  // date follows the real clock; the time of day is fixed.
  std::time_t seconds = std::time(nullptr);
  std::tm local{};
  localtime_r(&seconds, &local);
  return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, 9, 0, 0};
}

// The fields are code, date, sales, taxes and total, so 20.00 + 1.20 = 21.20. Four sales fall in
// March 1993 and one in April. Two share the 15th, one of them negative, and 1e20 tries a very
// wide amount. Several tests rely on these exact figures.
const std::string kSales = writeFormLine({"A1", "03-15-1993", 20.0, 1.2, 21.2}) +
                           writeFormLine({"B2", "03-20-1993", 1234.5, 0.0, 1234.5}) +
                           writeFormLine({"A1", "04-01-1993", 5.0, -0.5, 4.5}) +
                           writeFormLine({"C3", "03-15-1993", -12.5, 0.0, -12.5}) +
                           writeFormLine({"ZZ", "03-16-1993", 1e20, 0.0, 1e20});

class BatchCommandsTest : public testing::ShopTest {
 protected:
  // C3 and ZZ have sales but no customer record, so the export must leave their names empty. The
  // bytes \x82 and \x81 must come out as é and ü in UTF-8, and the comma in B2's name forces
  // quotes in the CSV.
  void SetUp() override {
    ShopTest::SetUp();
    testing::writeStandardConfiguration();
    // Two customers share code A1: the later one is the one the screens find.
    writeFile("custfile.dat",
              customerFileLine({"A1", "Old Name", "", "", "", "", "", "", ""}) +
                  customerFileLine({"B2", "Lee, \x82mile", "", "", "", "", "", "", ""}) +
                  customerFileLine(
                      {"A1", "Ren\x82 M\x81ller", "1 Elm St", "Salem", "OR", "97301", "", "", ""}));
    writeFile("salefile.dat", kSales);
    writeFile("invfile.dat", "1005\r\n");
    // This reaches only the test's own machine, which prints the menu's reports. The real program
    // runs as a separate process and does not see it.
    machine.printerReadyOverride = true;
  }

  // The bytes the menu's report prints on lpt1, from its keys.
  std::string menuReport(const std::string& keys) {
    // The selection is reset so that the month or customer of the case before does not carry over
    // into this one.
    resetReportSelection();
    // The old output goes first, so that what is read back at the end belongs to this report
    // alone.
    std::remove("lpt1");
    // The real program takes its date from the system, so the simulated clock must show the same
    // day for the two outputs to agree byte for byte.
    machine.clock = today();
    machine.type(keys);
    runReportSelection(menuScreenBuffer);
    return readFile("lpt1");
  }
};

// For each case the menu prints inside this process to lpt1 and the command writes to its standard
// output, both from the same shop files. The menu's bytes are the expected value, so no report
// text is written down here.
TEST_F(BatchCommandsTest, EachReportWritesTheBytesTheMenusReportPrints) {
  ASSERT_TRUE(runStartup());  // the till runs in the shop, its lock held
  struct Case {
    // The report letter, then the month, then the year unless the month is 0, and for report A the
    // customer's code and P. Each typed field ends with a carriage return.
    std::string keys;
    // The same request in another spelling: small letters, 03 for 3, 1993 for 93, and the shop
    // given as a dot, as a full path or not at all.
    std::string arguments;
  } cases[] = {
      {"A0\rA1\rP", "report A --customer=a1"},
      {"A3\r93\rA1\rP", "report A --month=3 --year=1993 --customer=A1 ."},
      {"B0\r", "report B"},
      {"C3\r93\r", "report c --month=03 --year=93"},
      {"D0\r", "report D " + shopDirectory},
  };
  for (const Case& c : cases) {
    std::string printed = menuReport(c.keys);
    ProgramRun run = kassavander(c.arguments);
    EXPECT_EQ(run.status, 0) << c.arguments << run.err;
    EXPECT_EQ(run.err, "") << c.arguments;
    // Without this check two empty outputs would count as equal and the case would prove nothing.
    EXPECT_FALSE(printed.empty()) << c.keys;
    EXPECT_EQ(run.out, printed) << c.arguments;
  }
}

// A report to standard output has nothing to print later: it writes
// nothing into the shop (no copy under unprinted/), so it also runs where
// the user may only read the shop's files.
TEST_F(BatchCommandsTest, AReportToStandardOutputWritesNothingIntoTheShop) {
  // Removed first, so that an lpt1 found afterwards could only have come from the command.
  std::remove("lpt1");
  ProgramRun run = kassavander("report C");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(run.out.empty());
  EXPECT_FALSE(exists("unprinted"));
  EXPECT_FALSE(exists("lpt1"));
}

// The sales of the 16th and the 20th lie in the chosen month, so only the day can keep them out.
TEST_F(BatchCommandsTest, ADayNarrowsTheMonthsReportToThatDay) {
  ProgramRun run = kassavander("report C --month=3 --year=93 --day=15");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("03-15-1993         $20.00"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("03-15-1993        -$12.50"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("03-20-1993"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("03-16-1993"), std::string::npos) << run.out;
  // The two sales of the 15th: 20.00 - 12.50 = 7.50. Had the 16th slipped in, its 1e20 would swamp
  // this total.
  EXPECT_NE(run.out.find("Totals:              $7.50"), std::string::npos) << run.out;
}

TEST_F(BatchCommandsTest, ARecordBeingAppendedIsLeftOutAndTheCustomerMustExist) {
  // The last record stops after 99 with no line end. Its code and date match what the report asks
  // for, so only its being unfinished keeps it out.
  writeFile("salefile.dat", kSales + "\"A1\",\"03-15-1993\",99");
  ProgramRun run = kassavander("report A --customer=A1 --month=3 --year=93");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.find("$99"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("$20.00"), std::string::npos) << run.out;

  // Q9 is a well-formed code, so the command line is accepted and the failure comes from looking
  // it up: status 1, not the 2 of a bad command line, and nothing on standard output.
  run = kassavander("report A --customer=Q9");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "kassavander: Customer Code Not Found: Q9\n");
}

// The fields of RFC 4180 text: rows of fields, quoted fields with doubled quotes.
std::vector<std::vector<std::string>> readCsv(const std::string& text) {
  // Reading starts with one row holding one empty field, so there is a last field to add to from
  // the first character on.
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t k = 0; k < text.size(); ++k) {
    char c = text[k];
    // Taken anew for each character, since adding a field or a row may move the strings and leave
    // an older reference dangling.
    std::string& field = rows.back().back();
    if (quoted) {
      // Inside quotes a doubled quote stands for one, and the second is stepped over: "a""b" is
      // read as a"b. A single quote ends the quoted part.
      if (c == '"' && k + 1 < text.size() && text[k + 1] == '"')
        field += text[++k];
      else if (c == '"')
        quoted = false;
      else
        field += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().emplace_back();
    } else if (c == '\r' && k + 1 < text.size() && text[k + 1] == '\n') {
      // Steps over the line feed of the pair, then opens a new row with one empty field. A
      // carriage return or line feed on its own is kept as text.
      ++k;
      rows.emplace_back(1);
    } else {
      field += c;
    }
  }
  // The line end after the last record has already opened another row. It is dropped here, or the
  // result would have one row too many; empty text gives no rows at all.
  if (rows.back().size() == 1 && rows.back()[0].empty())
    rows.pop_back();
  return rows;
}

TEST_F(BatchCommandsTest, ExportReadsBackAsTheSalesWithNamesInUtf8) {
  // The unfinished record is 10 bytes long: 4 for the quoted code, 1 for the comma and 5 for the
  // quote and 03-2. The export still succeeds and names that number on standard error.
  writeFile("salefile.dat", kSales + "\"B2\",\"03-2");  // a record being appended
  ProgramRun run = kassavander("export");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("its 10 bytes are left out"), std::string::npos) << run.err;
  using Row = std::vector<std::string>;
  // Dates turn from 03-15-1993 into 1993-03-15 and amounts get two decimals. Code A1 takes the
  // name of the later of its two customer records, and the invoice column stays empty for these
  // sales.
  std::vector<Row> expected = {
      {"code", "name", "date", "total_sales", "taxes", "total", "invoice"},
      {"A1", "René Müller", "1993-03-15", "20.00", "1.20", "21.20", ""},
      {"B2", "Lee, émile", "1993-03-20", "1234.50", "0.00", "1234.50", ""},
      {"A1", "René Müller", "1993-04-01", "5.00", "-0.50", "4.50", ""},
      {"C3", "", "1993-03-15", "-12.50", "0.00", "-12.50", ""},
      {"ZZ", "", "1993-03-16", "100000000000000000000.00", "0.00", "100000000000000000000.00",
       ""},
  };
  EXPECT_EQ(readCsv(run.out), expected) << run.out;
  // Looked for in the raw text, because readCsv takes the quotes away and could not show that they
  // were written.
  EXPECT_NE(run.out.find("\"Lee, émile\""), std::string::npos) << run.out;
}

TEST_F(BatchCommandsTest, BackupNamesEachFileAndSucceedsOnlyWhenEveryFileIsCopied) {
  // No drive A:, or a link to a folder of the shop's own disk (an empty mount point).
  for (bool link : {false, true}) {
    if (link) {
      fs::create_directory("mnt");
      fs::create_directory_symlink("mnt", "A:");
    }
    ProgramRun run = kassavander("backup");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "kassavander: Drive A: not ready\n");
    EXPECT_EQ(run.out, "");
    // Removes the link itself and leaves its target. On the first pass there is nothing to remove,
    // which is no error. The name must be free for the real folder made after the loop.
    fs::remove("A:");
  }
  // A plain folder by this name is accepted as the drive, unlike the link tried above.
  fs::create_directory("A:");
  // A record being appended: every byte as it stands goes to the disk.
  writeFile("salefile.dat", kSales + "\"A1\",\"03-1");
  ProgramRun run = kassavander("backup");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "CUSTFILE.DAT\nINVFILE.DAT\nPOSMSG.DAT\nSALEFILE.DAT\n4 file(s) copied\n");
  // Unlike a report or an export, the backup keeps the unfinished record at the end.
  EXPECT_EQ(readFile("A:/salefile.dat"), kSales + "\"A1\",\"03-1");
  EXPECT_EQ(readFile("A:/custfile.dat"), readFile("custfile.dat"));

  // A file that cannot be copied: a folder stands in its place on the disk.
  fs::remove("A:/invfile.dat");
  // One file that fails does not stop the others: SALEFILE.DAT comes after it and is still copied.
  // INVFILE.DAT stays in the list, but the count falls to 3, the cause goes to standard error and
  // the status is 1.
  fs::create_directory("A:/invfile.dat");
  run = kassavander("backup");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "CUSTFILE.DAT\nINVFILE.DAT\nPOSMSG.DAT\nSALEFILE.DAT\n3 file(s) copied\n");
  EXPECT_EQ(run.err, "kassavander: INVFILE.DAT: Disk error - not copied\n");
}

TEST_F(BatchCommandsTest, PrinterGetsTheReportAsOneJobAndAFaultIsSaid) {
  // The report on standard output is taken first and serves as the expected content of the print
  // job.
  ProgramRun shown = kassavander("report C");
  ASSERT_EQ(shown.status, 0) << shown.err;
  ProgramRun printed = kassavander("report C --printer");
  EXPECT_EQ(printed.status, 0) << printed.err;
  EXPECT_EQ(printed.out, "");
  EXPECT_EQ(readFile("lpt1"), shown.out);

  // A spool command that fails: the job is given up, the fault said.
  std::remove("lpt1");
  // An executable lpt1 is run as the spool command. The script reads the whole job before it
  // fails, so the fault comes from its exit status 1 and not from a pipe closed early.
  writeFile("lpt1", "#!/bin/sh\ncat >/dev/null\necho 'lp: no such queue' >&2\nexit 1\n");
  ::chmod("lpt1", 0755);
  ProgramRun failed = kassavander("report C --printer");
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_NE(failed.err.find("kassavander: lpt1"), std::string::npos) << failed.err;
  EXPECT_EQ(failed.err.find("Device timeout"), std::string::npos) << failed.err;
}

// Totals too large to hold: the sale lines are written, the totals are not,
// and the command says so and fails (no printer fault is made up for it).
TEST_F(BatchCommandsTest, TotalsTooLargeAreSaidAndTheCommandFails) {
  // Each amount fits a double, whose largest value is about 1.8e308, but their sum of 3e308 does
  // not.
  writeFile("salefile.dat", writeFormLine({"A1", "03-15-1993", 1.5e308, 0.0, 1.5e308}) +
                                writeFormLine({"A1", "03-16-1993", 1.5e308, 0.0, 1.5e308}));
  ProgramRun run = kassavander("report C");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kassavander: SALES TAX REPORT: a total is too large to show; the report has "
                     "no totals\n");
}

TEST_F(BatchCommandsTest, AShopNotConfiguredOrBadOptionsEndAtOnce) {
  // Without this file the shop counts as not configured, and the three commands must end alike,
  // with status 1 and nothing on standard output.
  std::remove("posdata.cfg");
  for (const char* command : {"report C", "export", "backup"}) {
    ProgramRun run = kassavander(command);
    EXPECT_EQ(run.status, 1) << command;
    EXPECT_EQ(run.out, "") << command;
    EXPECT_EQ(run.err, "kassavander: POS System Is Not Configured, Type TILLCONF To Configure...\n")
        << command;
  }
  // The configuration is still missing, yet the answer is the refusal with status 2: the command
  // line is judged before the shop is looked at. Help below works without a configured shop too.
  ProgramRun run = kassavander("report C --month=5");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_NE(run.err.find("try 'kassavander report --help'"), std::string::npos) << run.err;
  run = kassavander("export --help");
  EXPECT_EQ(run.status, 0);
  // Searching backwards from position 0 can match only at the very start, so this checks the first
  // line and leaves the rest of the help free to change.
  EXPECT_EQ(run.out.rfind("Usage: kassavander export [OPTION]... [SHOPDIR]\n", 0), 0u) << run.out;
}

// Runs a shell command and returns what it wrote.
std::string outputOf(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    // A read may return less than a full buffer, so reading goes on until it gives 0. If the pipe
    // could not be opened, the result is empty.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
      out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// Runs a shell command; true when it exited with status 0.
bool shell(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

TEST_F(BatchCommandsTest, EachCommandRunsWhileTheTillRunsInTheShop) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "tmux is not installed";
  ASSERT_TRUE(testing::programToRun(KV_BINARY_DIR "/kassavander"));
  fs::create_directory("A:");
  // The process number gives each test run its own tmux server, and the empty configuration keeps
  // the user's own settings out.
  const std::string tmux = "tmux -L kvbatch-" + std::to_string(::getpid()) + " -f /dev/null ";
  auto pane = [&] { return outputOf(tmux + "capture-pane -p 2>/dev/null"); };
  auto waitFor = [&](const std::string& text) {
    return testing::waitUntil([&] { return pane().find(text) != std::string::npos; });
  };
  // The server goes whatever the test finds.
  struct Server {
    std::string tmux;
    // A failed ASSERT returns from the test at once; the destructor still runs then, so no till is
    // left behind in a hidden terminal.
    ~Server() { shell(tmux + "kill-server 2>/dev/null"); }
  } server{tmux};
  // The shell prints the till's exit status once it ends, and the sleep keeps the pane open long
  // enough to read it. With an escape-time of 0, tmux passes Escape on without waiting to see
  // whether a longer key sequence follows.
  ASSERT_TRUE(shell(tmux + "new-session -d -x 80 -y 25 -c '" + shopDirectory +
                    "' '" KV_BINARY_DIR
                    "/kassavander; echo kv-exit=$?; sleep 60' \\; set-option -g escape-time 0"));
  ASSERT_TRUE(waitFor("Kassavander v3.1t")) << pane();
  shell(tmux + "send-keys x");
  ASSERT_TRUE(waitFor("[H]elp")) << pane();
  // Taken once the till stands at its menu, so the comparison at the end covers only what happens
  // from here on.
  std::string customers = readFile("custfile.dat");

  ProgramRun report = kassavander("report C --month=3 --year=93");
  EXPECT_EQ(report.status, 0) << report.err;
  EXPECT_NE(report.out.find("03-20-1993"), std::string::npos);
  ProgramRun exported = kassavander("export");
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_NE(exported.out.find("1993-04-01"), std::string::npos);
  ProgramRun backup = kassavander("backup");
  EXPECT_EQ(backup.status, 0) << backup.err;
  EXPECT_EQ(readFile("A:/salefile.dat"), kSales);

  // The till goes on as before and ends normally; its files are as they were.
  shell(tmux + "send-keys M");
  // The weekday row shows that the till still answers its keys after the three commands have run.
  EXPECT_TRUE(waitFor("Su Mo Tu We Th Fr Sa")) << pane();
  shell(tmux + "send-keys Escape");
  // The menu must be back before the second Escape is sent, since it is there that Escape ends the
  // program.
  EXPECT_TRUE(waitFor("[H]elp")) << pane();
  shell(tmux + "send-keys Escape");
  EXPECT_TRUE(waitFor("kv-exit=0")) << pane();
  EXPECT_EQ(readFile("custfile.dat"), customers);
  EXPECT_EQ(readFile("salefile.dat"), kSales);
}

}  // namespace
}  // namespace kv
