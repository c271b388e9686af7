// Print jobs as the screens make them, on the headless machine's faked
// printer: a fault retried with nothing printed twice, a job given up with the
// program going on, the invoice's sale on file whatever the printer does, and
// the screen and the clock alive while a slow printer waits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_menu.h"
#include "app/startup.h"
#include "calculator/calculator.h"
#include "screen/console.h"
#include "numbers/errors.h"
#include "printing/printer_output.h"
#include "records/customer_file.h"
#include "customers/customer_listing.h"
#include "register/cash_register.h"
#include "reports/printed_reports.h"
#include "reports/report_data.h"
#include "shop/shop_config.h"
#include "tests/test_support.h"
#include "tests/waiting.h"

namespace kv {
namespace {

using testing::ShopTest;
using testing::writeStandardConfiguration;

const std::string kCustomerLine =
    "\"C100\",\"Ann Lee\",\"1 Elm "
    "St\",\"Dayton\",\"OH\",\"45402\",\"555-0101\",\"555-0102\",\"XT\"\r\n";
// The customer code, one item, Enter on a price of 0, "Y", taxes "N".
const std::string kSaleKeys = "c100\r1\rRibbon\r4.99\r\r\r\rYN";
const std::string kSaleRecord = "\"C100\",\"03-15-1993\",4.99,0,4.99\r\n";
constexpr std::size_t kInvoiceLines = 29;
const std::string kPrinterBox = "Printer Is Not Responding";

class PrintJobsTest : public ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    machine.printerReadyOverride = true;
    writeStandardConfiguration("0.06", "N");
    ASSERT_TRUE(runStartup());
    writeFile("custfile.dat", kCustomerLine);
    loadCustomers();
  }
  // The screen's rows as one text.
  static std::string screenText() {
    std::string text;
    for (int row = 1; row <= 25; ++row)
      text += rowText(row) + "\n";
    return text;
  }
  // Keeps the screen as it is when the program reads key number n (1-based) of the script.
  void captureScreenAtKey(std::size_t n, std::string& into) {
    machine.beforeNextKey = [this, n, &into] {
      if (n <= 1)
        into = screenText();
      else
        captureScreenAtKey(n - 1, into);
    };
  }
  static bool shows(const std::string& screen, const std::string& text) {
    return screen.find(text) != std::string::npos;
  }
};

// The fitting rule of printed text items on a line of ten columns: an item
// that fits goes on the line (a whole line and its end at once), one that
// does not starts a new line, and one longer than a line is broken at its end.
TEST(LineOutput, TextItemsFollowTheFittingRule) {
  struct Capture : LineOutput {
    Capture() : LineOutput(10) {}
    std::string bytes;
    void emit(std::string_view text) override { bytes += text; }
  };
  struct Item {
    const char* text;
    bool lineEnd;
  };
  struct Case {
    std::vector<Item> items;
    const char* printed;
  };
  const Case cases[] = {
      {{{"abc", true}}, "abc\r\n"},
      {{{"0123456789", true}}, "0123456789\r\n"},
      {{{"0123456789A", true}}, "0123456789\r\nA\r\n"},
      {{{"abcdef", false}, {"ghij", true}}, "abcdefghij\r\n"},
      {{{"abcdef", false}, {"ghijk", true}}, "abcdef\r\nghijk\r\n"},
      {{{"0123456789", false}, {"", true}}, "0123456789\r\n"},
      {{{"0123456789", false}, {"x", true}}, "0123456789\r\nx\r\n"},
      {{{"", true}, {"ab", false}, {"cd", false}}, "\r\nabcd"},
  };
  for (const Case& c : cases) {
    Capture out;
    for (const Item& item : c.items)
      out.putText(item.text, item.lineEnd);
    EXPECT_EQ(out.bytes, c.printed) << c.items.front().text;
  }
}

// A mask line goes into the printer's batch as the same line printed as a
// text item would: after an item on the line, and longer than a line.
TEST_F(PrintJobsTest, MaskLinesArePrintedAsTextItems) {
  struct Capture : LineOutput {
    Capture() : LineOutput(80) {}
    std::string bytes;
    void emit(std::string_view text) override { bytes += text; }
  };
  const ParsedMask narrow("[\\  \\] $$#,###.##");
  const ParsedMask wide(std::string(70, '-') + " $$#,###.##");
  RoundedNumber amount;
  roundForField(1234.5, 2, amount);
  Capture expected;
  printer().beginJob(1);
  for (LineOutput* out :
       {static_cast<LineOutput*>(&printer()), static_cast<LineOutput*>(&expected)}) {
    out->putMaskLine(narrow, {std::string_view("abcdef"), amount});
    out->putText(std::string(75, 'x'), false);
    out->putMaskLine(narrow, {std::string_view("ab"), amount});
    out->putMaskLine(wide, {amount});
    out->putMaskLine(narrow, {std::string_view(""), amount});
  }
  ASSERT_TRUE(printer().endJob());
  ASSERT_EQ(machine.printJobs.size(), 1u);
  EXPECT_EQ(machine.printJobs[0].bytes, expected.bytes);
  EXPECT_EQ(expected.bytes.substr(0, 19), "[abcd]  $1,234.50\r\n");
}

TEST_F(PrintJobsTest, AFaultMidInvoiceIsRetriedWithNothingPrintedTwice) {
  machine.printerFaultsAt = {500};
  std::string box;
  captureScreenAtKey(kSaleKeys.size() + 1, box);
  machine.type(kSaleKeys + " " + "5\r ");  // a key at the printer error box retries
  runCashRegister();
  EXPECT_TRUE(machine.scriptEmpty());
  EXPECT_TRUE(shows(box, kPrinterBox));
  EXPECT_EQ(machine.printerFaults, 1);
  EXPECT_EQ(printedLines().size(), kInvoiceLines);
  EXPECT_NE(readFile("lpt1").find("INVOICE:  1001 "), std::string::npos);
  ASSERT_EQ(machine.printJobs.size(), 1u);
  EXPECT_TRUE(machine.printJobs[0].ended);
  EXPECT_EQ(readFile("salefile.dat"), kSaleRecord);
}

TEST_F(PrintJobsTest, AnInvoiceGivenUpRecordsTheSaleOnceAndSaysSo) {
  machine.printerFaultsAt = {0};
  std::string message;
  captureScreenAtKey(kSaleKeys.size() + 2, message);
  machine.type(kSaleKeys + "\x1b");  // Esc at the printer error box
  machine.type(" ");                 // the key at the message box
  machine.type("5\r ");
  runCashRegister();
  EXPECT_TRUE(machine.scriptEmpty());
  EXPECT_TRUE(shows(message, "Invoice 1001 did not print.")) << message;
  EXPECT_TRUE(shows(message, "The sale is recorded all the same.")) << message;
  EXPECT_TRUE(shows(message, "It is kept as unprinted/invoice-1001.prn")) << message;
  std::string kept = readFile("unprinted/invoice-1001.prn");
  EXPECT_NE(kept.find("INVOICE:  1001 "), std::string::npos);
  EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), static_cast<long>(kInvoiceLines));
  EXPECT_EQ(readFile("salefile.dat"), kSaleRecord);
  EXPECT_EQ(readFile("invfile.dat"), "1001\r\n");
  ASSERT_EQ(machine.printJobs.size(), 1u);
  EXPECT_TRUE(machine.printJobs[0].abandoned);
  EXPECT_EQ(readFile("lpt1"), "");
  EXPECT_EQ(rowText(19, 20, 56),
            "Customer Change Amount:    $     0.01");  // the change box follows
}

TEST_F(PrintJobsTest, ASaleThatCannotBeRecordedPrintsNothing) {
  std::filesystem::remove("salefile.dat");
  std::filesystem::create_directory("salefile.dat");
  machine.type(kSaleKeys);
  EXPECT_THROW(runCashRegister(), FatalError);
  EXPECT_TRUE(machine.printJobs.empty());
  EXPECT_FALSE(exists("lpt1"));
}

TEST_F(PrintJobsTest, PrinterNumberTwoGetsTheInvoice) {
  ShopConfig.printerPort = 2;
  machine.type(kSaleKeys + "5\r ");
  runCashRegister();
  EXPECT_EQ(readFile("lpt2").size(), readFile("lpt2").find("(tear here)\r\n") + 13);
  EXPECT_FALSE(exists("lpt1"));
  ASSERT_EQ(machine.printJobs.size(), 1u);
  EXPECT_EQ(machine.printJobs[0].printer, 2);
}

// A printer that takes three seconds: the totals and the "Printing Invoice"
// window are on the screen while it waits, the clock runs, and the amount typed
// meanwhile reaches the amount field.
TEST_F(PrintJobsTest, WhileASlowPrinterWaitsTheScreenAndClockLiveAndKeysWait) {
  machine.slowPrinterTicks = 55;
  std::string change;
  captureScreenAtKey(1 + kSaleKeys.size() + 3 + 1, change);
  machine.type("s" + kSaleKeys + "25\r \x1b");
  runMainMenu();
  EXPECT_TRUE(shows(change, "Amount Recieved  :         $    25.00")) << change;
  EXPECT_TRUE(shows(change, "Customer Change Amount:    $    20.01")) << change;
  EXPECT_TRUE(machine.scriptEmpty());
  auto shownAt = [](const ScreenCells& cells, int row, int column, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
      text += static_cast<char>(cells[(row - 1) * 80 + column - 1 + i] & 0xFF);
    return text;
  };
  const ScreenCells& first = machine.presentedAtWait;
  EXPECT_EQ(shownAt(first, 17, 25, 18), "  Printing Invoice");
  EXPECT_EQ(shownAt(first, 23, 5, 13), "Total Sales: ");
  // 55 ticks are three seconds: the clock's three new times were shown.
  EXPECT_GE(machine.presentsWhileWaiting, 3);
  std::string clockAtStart = shownAt(first, 2, 65, 8);
  std::string clockAtEnd = shownAt(machine.presentedLastWhileWaiting, 2, 65, 8);
  EXPECT_EQ(clockAtEnd.substr(0, 6), "09:30:");
  EXPECT_NE(clockAtStart, clockAtEnd);  // the clock went on while the printer waited
  EXPECT_EQ(readFile("salefile.dat"), kSaleRecord);
  EXPECT_EQ(printedLines().size(), kInvoiceLines);
}

TEST_F(PrintJobsTest, APrinterThatTakesNothingForTheTimeOutShowsTheBox) {
  setDeviceTimeoutTicks(20);
  machine.slowPrinterTicks = 30;
  std::string box;
  captureScreenAtKey(kSaleKeys.size() + 1, box);
  machine.type(kSaleKeys + " 5\r ");
  runCashRegister();
  EXPECT_TRUE(machine.scriptEmpty());
  EXPECT_TRUE(shows(box, kPrinterBox));
  EXPECT_EQ(printedLines().size(), kInvoiceLines);
}

// The listing copy, the labels and a report, each given up at the printer
// error box: the screen returns and the next printout prints whole.
TEST_F(PrintJobsTest, PrintoutsGivenUpLetTheProgramGoOn) {
  struct Case {
    const char* what;
    std::string keys;
    std::function<void()> print;
  };
  const Case cases[] = {
      {"the listing copy", "p\x1b", [] { listCustomers(); }},
      {"the labels", "  \x1bn\r", [] { printMailingLabels(); }},
      {"the sales tax report", "\x1b", [] { salesTaxReport(ReportParametersRecord{}); }},
  };
  writeFile("salefile.dat", kSaleRecord);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove("lpt1");
    machine.printJobs.clear();
    machine.printerFaultsAt = {0};
    machine.type(c.keys);
    c.print();
    EXPECT_TRUE(machine.scriptEmpty());
    ASSERT_EQ(machine.printJobs.size(), 1u);
    EXPECT_TRUE(machine.printJobs[0].abandoned);
    EXPECT_EQ(readFile("lpt1"), "");
  }
}

// lpt1 a named pipe read by one `cat` for each printout: the reader gets the
// whole printout as one stream and its end of file only when the printout ends.
TEST_F(PrintJobsTest, APipeReadByCatGetsEachPrintoutWhole) {
  struct Case {
    const char* what;
    std::string keys;
    std::function<void()> print;
    std::string mustHold;
    bool tapeOn = false;  // F7 first, with a tick for the printer test
  };
  const Case cases[] = {
      {"an invoice", kSaleKeys + "5\r ", [] { runCashRegister(); }, "(tear here)\r\n"},
      {"the sales tax report", "", [] { salesTaxReport(ReportParametersRecord{}); },
       "END OF REPORT"},
      {"the listing copy", "p", [] { listCustomers(); }, "Code       Name"},
      {"a calculator tape", "12+5\rq",
       [] {
         try {
           runCalculator();
         } catch (const ScriptExhausted&) {
         }
       },
       "17.00 *\r\n", true},
  };
  std::signal(SIGPIPE, SIG_IGN);
  machine.printerReadyOverride.reset();
  writeFile("salefile.dat", kSaleRecord);
  ASSERT_EQ(mkfifo("lpt1", 0644), 0);
  constexpr auto kReaderWait = std::chrono::seconds(20);
  constexpr auto kPoll = std::chrono::milliseconds(10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove("got");
    pid_t reader = ::fork();
    if (reader == 0) {
      ::execl("/bin/sh", "sh", "-c", "exec cat lpt1 > got", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    EXPECT_TRUE(testing::waitUntil([&] { return machine.printerReady(1); }, kReaderWait, kPoll))
        << "the reader never opened the pipe";
    machine.printJobs.clear();
    if (c.tapeOn) {
      machine.pressExtended(65);
      machine.passTicks(1);
    }
    machine.type(c.keys);
    c.print();
    int status = 0;
    bool ended = testing::waitUntil(  // the reader's end of file came
        [&] { return ::waitpid(reader, &status, WNOHANG) == reader; }, kReaderWait, kPoll);
    EXPECT_TRUE(ended);
    if (!ended) {
      ::kill(reader, SIGKILL);
      ::waitpid(reader, &status, 0);
    }
    ASSERT_EQ(machine.printJobs.size(), 1u);
    EXPECT_TRUE(machine.printJobs[0].ended);
    EXPECT_EQ(readFile("got"), machine.printJobs[0].bytes);
    EXPECT_NE(readFile("got").find(c.mustHold), std::string::npos) << readFile("got");
    EXPECT_EQ(machine.printerFaults, 0);
  }
}

}  // namespace
}  // namespace kv
