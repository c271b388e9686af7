// The invoice on a receipt printer: the receipt job's bytes read back by a
// decoder of the printer's commands, the 80-column invoice of a shop that
// sets nothing, and printers.cfg read at start-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/startup.h"
#include "calculator/calculator.h"
#include "numbers/errors.h"
#include "register/cash_register.h"
#include "register/invoice.h"
#include "register/line_items.h"
#include "register/receipt.h"
#include "shop/shop_config.h"
#include "shop/shop_printers.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::ShopTest;
using testing::writeStandardConfiguration;

// ---- the decoder -------------------------------------------------------------------

// A receipt job as the printer takes it: the lines it prints (without their
// CR LF) and the commands it is given, each with the number of lines printed
// before it and whether any text of the current line came before it.
struct PrinterCommand {
  std::string name;  // "ESC @", "ESC t 0", "ESC ! 16", "ESC d 4", "GS V 66 0"
  std::size_t linesBefore = 0;
  bool withinLine = false;
};
struct DecodedJob {
  std::vector<std::string> lines;
  std::vector<PrinterCommand> commands;
  std::string unterminated;  // text after the last line end
  std::string fault;         // a byte the decoder does not know, or a command cut short
  std::size_t bytesAfterCut = 0;
  // The lines on which double height was on (ESC ! 16 before their text).
  std::vector<std::size_t> doubleHeightLines;
};

DecodedJob decodeJob(const std::string& bytes) {
  DecodedJob job;
  std::string current;
  bool doubleHeight = false;
  bool lineHadDouble = false;
  bool cut = false;
  auto command = [&](std::string name) {
    job.commands.push_back({std::move(name), job.lines.size(), !current.empty()});
  };
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    if (cut) {
      ++job.bytesAfterCut;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(bytes[k]);
    auto argument = [&](std::size_t offset) -> int {
      if (k + offset >= bytes.size()) {
        job.fault = "a command cut short at byte " + std::to_string(k);
        return -1;
      }
      return static_cast<unsigned char>(bytes[k + offset]);
    };
    if (c == 0x1b) {
      int op = argument(1);
      if (op == '@') {
        command("ESC @");
        k += 1;
      } else if (op == 't' || op == '!' || op == 'd') {
        int n = argument(2);
        command(std::string("ESC ") + static_cast<char>(op) + " " + std::to_string(n));
        if (op == '!') {
          doubleHeight = (n & 0x10) != 0;
          lineHadDouble = lineHadDouble || doubleHeight;
        }
        k += 2;
      } else {
        job.fault = "ESC " + std::to_string(op) + " at byte " + std::to_string(k);
        return job;
      }
    } else if (c == 0x1d) {
      if (argument(1) != 'V' || argument(2) != 66) {
        job.fault = "GS command at byte " + std::to_string(k);
        return job;
      }
      command("GS V 66 " + std::to_string(argument(3)));
      k += 3;
      cut = true;
    } else if (c == '\r') {
      if (argument(1) != '\n') {
        job.fault = "CR without LF at byte " + std::to_string(k);
        return job;
      }
      if (lineHadDouble)
        job.doubleHeightLines.push_back(job.lines.size());
      lineHadDouble = doubleHeight;
      job.lines.push_back(current);
      current.clear();
      k += 1;
    } else if (c < 32 || c == 127) {
      job.fault = "control byte " + std::to_string(c) + " at byte " + std::to_string(k);
      return job;
    } else {
      current.push_back(static_cast<char>(c));
    }
  }
  job.unterminated = current;
  return job;
}

// The amounts of a printout in their order: a "$" and what the invoice's
// masks write after it (blanks, a "%" for an amount too wide for its field,
// the digits with commas and two places). An amount broken across lines is
// read whole, the lines being read as one text.
std::vector<std::string> amountsOf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line;
  std::vector<std::string> amounts;
  static const std::regex amount(R"(\$ *%?-?[0-9][0-9,]*\.[0-9][0-9])");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), amount); it != std::sregex_iterator();
       ++it)
    amounts.push_back(it->str());
  return amounts;
}

std::vector<std::string> linesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos)
      end = bytes.size();
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// ---- the sale ----------------------------------------------------------------------

const std::string kThirtyCharacters = "USB keyboard, German QWERTZ 2m";
const std::string kAccentedName = "Ren\x82" "e M\x81ller-\x8E" "berg";  // Renée Müller-Äberg

class ReceiptTest : public ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    machine.printerReadyOverride = true;
    writeStandardConfiguration("0.0725", "N");
  }

  void start() {
    ASSERT_TRUE(runStartup());
    writeFile("invfile.dat", "41\r\n");
    sale = Sale{};
    sale.saleDate = "03-15-1993";
    sale.enteredCode = "R1";
    sale.customer = Customer{"R1",       kAccentedName, "7 Rue de la Gare", "Saint-Germain",
                                    "QC",       "H2X 1Y4",     "514-555-0188",     "", ""};
  }

  void setLine(int n, std::int16_t quantity, const std::string& description, double price) {
    sale.lineSlots[n] = LineSlot{quantity, description, price, quantity * price};
  }

  // Nine items: a quantity too wide for its field, the 30-character
  // description, one longer than any paper, an amount in the "%" form that
  // fits the paper and one wider than any paper; taxes added.
  void enterNineItems() {
    setLine(1, 1000, "Floppy disks", 0.5);
    setLine(2, 1, kThirtyCharacters, 49.95);
    setLine(3, 2, "Printer ribbon", 7.25);
    setLine(4, 1, "Workstation, dual processor", 123456.78);
    setLine(5, 3, "Mouse pad", 2.5);
    setLine(6, 1, "Mainframe with a description longer than any paper holds", 1.5e40);
    setLine(7, -1, "Returned cable", 4);
    setLine(8, 12, "Blank labels", 0.1);
    setLine(9, 1, "Modem", 199);
    ASSERT_TRUE(computeTotals(sale, true));
  }

  Sale sale;  // the sale being rung up

  // The one print job of the invoice printed now.
  std::string printedJob() {
    std::size_t before = machine.printJobs.size();
    issueInvoice(sale, printerSettings);
    EXPECT_EQ(machine.printJobs.size(), before + 1);
    return machine.printJobs.back().bytes;
  }
};

TEST_F(ReceiptTest, NineItemSaleAtEachWidth) {
  start();
  enterNineItems();
  std::vector<std::string> invoiceAmounts = amountsOf(linesOf(printedJob()));
  ASSERT_EQ(invoiceAmounts.size(), 12u);  // nine costs and three totals

  for (int width : {32, 42, 48}) {
    SCOPED_TRACE("width " + std::to_string(width));
    printerSettings.receiptWidth = width;
    DecodedJob job = decodeJob(printedJob());
    ASSERT_EQ(job.fault, "");
    ASSERT_GE(job.commands.size(), 4u);
    EXPECT_EQ(job.commands[0].name, "ESC @");
    EXPECT_EQ(job.commands[1].name, "ESC t 0");
    EXPECT_EQ(job.commands[0].linesBefore + job.commands[1].linesBefore, 0u);
    EXPECT_FALSE(job.commands[1].withinLine);
    // The feed and the cut end the job, after the last line; nothing follows.
    const PrinterCommand& feed = job.commands[job.commands.size() - 2];
    EXPECT_EQ(feed.name, "ESC d " + std::to_string(kReceiptCutterFeedLines));
    EXPECT_EQ(feed.linesBefore, job.lines.size());
    EXPECT_EQ(job.commands.back().name, "GS V 66 0");
    EXPECT_EQ(job.unterminated, "");
    EXPECT_EQ(job.bytesAfterCut, 0u);

    for (const std::string& line : job.lines)
      EXPECT_LE(line.size(), static_cast<std::size_t>(width)) << "[" << line << "]";
    // The shop's name centred in double height, its first line.
    EXPECT_EQ(job.doubleHeightLines, std::vector<std::size_t>{0});
    std::string name = "Corner Computer Shop";
    EXPECT_EQ(job.lines[0], std::string((width - name.size()) / 2, ' ') + name);

    // Every amount of the invoice, in its order, beside the unit prices.
    std::vector<std::string> amounts = amountsOf(job.lines);
    ASSERT_EQ(amounts.size(), 21u);
    for (int item = 0; item < 9; ++item)
      EXPECT_EQ(amounts[2 * item + 1], invoiceAmounts[item]) << "item " << item + 1;
    for (int total = 0; total < 3; ++total)
      EXPECT_EQ(amounts[18 + total], invoiceAmounts[9 + total]) << "total " << total + 1;
    EXPECT_EQ(amounts[2], "$    49.95");
    EXPECT_EQ(amounts[6], "$%123,456.78");

    // Each description whole on its line, or cut to the width; the
    // accented customer as its code page 437 bytes.
    auto has = [&](const std::string& text) {
      return std::find(job.lines.begin(), job.lines.end(), text) != job.lines.end();
    };
    EXPECT_TRUE(has(kThirtyCharacters));
    EXPECT_TRUE(has(std::string("Mainframe with a description longer than any paper holds")
                        .substr(0, static_cast<std::size_t>(width))));
    EXPECT_EQ(job.lines[5].substr(0, kAccentedName.size()), kAccentedName);
    EXPECT_EQ(job.lines[5].substr(job.lines[5].size() - 12), "514-555-0188");
    // A quantity too wide for its field keeps its digits.
    EXPECT_NE(job.lines[std::find(job.lines.begin(), job.lines.end(), "Floppy disks") -
                        job.lines.begin() + 1]
                  .find("%1000 x"),
              std::string::npos);
  }
}

// A small sale on 32 columns, line by line.
TEST_F(ReceiptTest, ThirtyTwoColumnReceipt) {
  start();
  setLine(1, 2, "Printer ribbon", 7.25);
  setLine(2, 1, "Modem", 1234.5);
  ASSERT_TRUE(computeTotals(sale, true));
  printerSettings.receiptWidth = 32;
  DecodedJob job = decodeJob(printedJob());
  ASSERT_EQ(job.fault, "");
  std::vector<std::string> expected = {
      "      Corner Computer Shop",
      "12 Main Street, Springfield IL  ",
      "         (217) 555-0100",
      "",
      "INVOICE:  42          03-15-1993",
      "Ren\x82" "e M\x81ller-\x8E" "berg  514-555-0188",
      "7 Rue de la Gare",
      "Saint-Germain, QC   H2X 1Y4",
      "--------------------------------",
      "Description",
      "     Qty        Price       Cost",
      "Printer ribbon",
      "       2 x $     7.25 $    14.50",
      "Modem",
      "       1 x $ 1,234.50 $ 1,234.50",
      "--------------------------------",
      "Total Sales:          $ 1,249.00",
      "Taxes:                 $   90.55",
      "Total:                $ 1,339.55",
      "",
      " Thank you for shopping with us",
      "",
      "SIGNATURE:______________________",
  };
  EXPECT_EQ(job.lines, expected);
}

// Amounts that do not fit beside their labels: on the next line; wider than
// the paper: whole across lines, ending at the last column.
TEST_F(ReceiptTest, WideTotalsGoUnderTheirLabels) {
  Sale sale;
  sale.saleDate = "03-15-1993";
  sale.lineSlots[1] = LineSlot{1, "Cluster", 2e15, 2e15};
  sale.totals = SaleTotals{2e15, 0, 1e40};
  DecodedJob job = decodeJob(receiptJob(sale, 7, 32, {"Shop", "", "", ""}));
  ASSERT_EQ(job.fault, "");
  auto at = std::find(job.lines.begin(), job.lines.end(), "Total Sales:");
  ASSERT_NE(at, job.lines.end());
  EXPECT_EQ(at[1], "      $%2,000,000,000,000,000.00");
  EXPECT_EQ(at[2], "Taxes:                 $    0.00");
  EXPECT_EQ(at[3], "Total:");
  std::string total = "$%10";
  for (int group = 0; group < 13; ++group)
    total += ",000";
  total += ".00";
  EXPECT_EQ(at[4], std::string(64 - total.size(), ' ') + total.substr(0, total.size() - 32));
  EXPECT_EQ(at[5], total.substr(total.size() - 32));
}

TEST_F(ReceiptTest, CentringHalvesToTheEvenColumn) {
  struct Case {
    int length, width, column;
  };
  for (const Case& c : {Case{20, 32, 7}, Case{21, 32, 6}, Case{23, 32, 6}, Case{32, 32, 1},
                        Case{31, 32, 2}, Case{0, 48, 25}, Case{47, 48, 2}, Case{60, 42, 1}}) {
    EXPECT_EQ(receiptCentredColumn(c.length, c.width), c.column) << c.length << " in " << c.width;
  }
}

// A control character typed into a description is no command to the printer.
TEST_F(ReceiptTest, ControlCharactersAreNotSentAsCommands) {
  Sale sale;
  sale.lineSlots[1] = LineSlot{1, "Cable\x1d" "V\x1b" "p", 1, 1};
  sale.totals = SaleTotals{1, 0, 1};
  DecodedJob job = decodeJob(receiptJob(sale, 7, 42, {"Shop\x1b", "", "", ""}));
  ASSERT_EQ(job.fault, "");
  EXPECT_EQ(job.commands.back().name, "GS V 66 0");
  EXPECT_NE(std::find(job.lines.begin(), job.lines.end(), "Cable V p"), job.lines.end());
}

// ---- the calculator's tape -------------------------------------------------------------

// With the receipt layout, the tape keeps its lines between the printer's
// set-up and the cut; a line left open by F7 is ended before the feed.
TEST_F(ReceiptTest, TapeIsSetUpAndCut) {
  auto entry = [](const std::string& lead, const std::string& number) {
    return lead + std::string(13 - number.size(), ' ') + number + "\r\n";
  };
  auto result = [](const std::string& sign, const std::string& number) {
    return std::string(8, ' ') + sign + std::string(14 - number.size(), ' ') + number + " *\r\n";
  };
  const std::string twelve = entry(std::string(11, ' '), "12.00") + result("  ", "12.00");
  struct Case {
    const char* name;
    bool f7Off;  // F7 again after "12+", else the calculator closes after 12+5
    std::string lines;
  };
  const Case cases[] = {
      {"closed", false,
       twelve + entry(std::string(8, ' ') + "+  ", "5.00") + result("= ", "17.00")},
      {"switched off", true, twelve + std::string(8, ' ') + "+\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetProgram();
    printerSettings.receiptWidth = 32;
    machine.printJobs.clear();
    machine.pressExtended(65);  // F7
    machine.passTicks(1);
    machine.type("12+");
    if (c.f7Off)
      machine.pressExtended(65);
    machine.type("5\rQ");
    runCalculator();
    ASSERT_EQ(machine.printJobs.size(), 1u);
    EXPECT_EQ(machine.printJobs[0].bytes,
              std::string(kReceiptJobStart) + c.lines + std::string(kReceiptJobEnd));
  }
}

// ---- the shop that sets nothing --------------------------------------------------------

// The 80-column invoice, byte for byte, without printers.cfg and with a
// printers.cfg that keeps the invoice's width.
TEST_F(ReceiptTest, DefaultShopPrintsTheEightyColumnInvoice) {
  std::string b(80, ' ');
  auto blanks = [&](std::size_t n) { return b.substr(0, n); };
  std::vector<std::string> lines = {
      std::string(78, '='),
      blanks(29) + "Corner Computer Shop   INVOICE:  42 ",
      blanks(21) + "12 Main Street, Springfield IL  62701     (217) 555-0100",
      blanks(4) + "03-15-1993",
      std::string(78, '='),
      blanks(9) + kAccentedName + blanks(20) + "514-555-0188",
      blanks(9) + "7 Rue de la Gare",
      blanks(9) + "Saint-Germain, QC   H2X 1Y4",
      std::string(78, '*'),
      blanks(6) + "Qty" + blanks(15) + "Description" + blanks(23) + "Cost",
      std::string(78, '*'),
      "       2      Printer ribbon" + blanks(27) + " $    14.50",
      "       1      Modem" + blanks(36) + " $ 1,234.50",
      "", "", "", "", "", "", "",
      std::string(78, '*'),
      " Total Sales:    $ 1,249.00   Taxes:    $   90.55    Total:     $ 1,339.55",
      std::string(78, '='),
      blanks(19) + "Thank you for shopping with us",
      "",
      blanks(4) + "SIGNATURE:________________________________",
      "",
      std::string(78, '-'),
      blanks(31) + "(tear here)",
  };
  std::string expected;
  for (const std::string& line : lines)
    expected += line + "\r\n";

  for (const char* settings : {"", "receipt-width=80\r\nreport-printer=0\r\n"}) {
    SCOPED_TRACE(settings);
    resetProgram();
    std::remove("printers.cfg");
    if (*settings)
      writeFile("printers.cfg", settings);
    start();
    setLine(1, 2, "Printer ribbon", 7.25);
    setLine(2, 1, "Modem", 1234.5);
    ASSERT_TRUE(computeTotals(sale, true));
    EXPECT_EQ(printedJob(), expected);
  }
}

// ---- printers.cfg ------------------------------------------------------------------------

TEST_F(ReceiptTest, PrintersCfgSetsTheReceiptAtStartUp) {
  writeFile("printers.cfg", "receipt-width=48\r\nreport-printer=2\r\ndrawer-pulse=0,25,250\r\n");
  start();
  EXPECT_EQ(printerSettings.receiptWidth, 48);
  EXPECT_EQ(printerSettings.reportPrinter, 2);
  setLine(1, 1, "Modem", 199);
  ASSERT_TRUE(computeTotals(sale, false));
  std::string job = printedJob();
  EXPECT_EQ(machine.printJobs.back().printer, 1);  // the invoice stays on the shop's printer
  EXPECT_EQ(job.substr(0, 5), std::string("\x1b@\x1bt\0", 5));
  EXPECT_EQ(job.substr(job.size() - 4), std::string("\x1dVB\0", 4));
}

TEST_F(ReceiptTest, AFaultyPrintersCfgIsFatalAndNamesItsLine) {
  struct Case {
    const char* text;
    const char* named;
  };
  for (const Case& c : {Case{"receipt-width=48\r\nreceipt-width=50\r\n", "line 2: receipt-width=50"},
                        Case{"# set by tillconf\nreport-printer=x\n", "line 2: report-printer=x"},
                        Case{"paper=58mm", "line 1: paper=58mm"}}) {
    writeFile("printers.cfg", c.text);
    try {
      readPrinterSettings();
      ADD_FAILURE() << c.text;
    } catch (const FatalError& error) {
      EXPECT_NE(error.concerning.find(std::string("printers.cfg (") + c.named), std::string::npos)
          << error.concerning;
    }
  }
}

}  // namespace
}  // namespace kv
