// The printed invoice, the totals line and the sales record of a completed sale.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/startup.h"
#include "screen/console.h"
#include "register/invoice.h"
#include "register/line_items.h"
#include "records/sale.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::ShopTest;
using testing::writeStandardConfiguration;

// The text left-aligned in a field of `width`.
std::string padded(const std::string& text, std::size_t width) {
  std::string out = text.substr(0, width);
  // Pads a short text with blanks; a text longer than `width` has already been cut by substr, just
  // as the item mask cuts it.
  out.resize(width, ' ');
  return out;
}

class InvoiceTest : public ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    machine.printerReadyOverride = true;
    writeStandardConfiguration("0.0725", "N");
    ASSERT_TRUE(runStartup());
    writeFile("invfile.dat", "41\r\n");
    sale.saleDate = "03-15-1993";
    sale.enteredCode = "K7";
    sale.customer =
        Customer{"K7", "Kim Park", "3 Ash Ct", "Troy", "NY", "12180", "555-0601", "555-0602", "PC"};
  }
  // Puts a line in slot n with its line total.
  void setLine(int n, std::int16_t quantity, const std::string& description, double price) {
    sale.lineSlots[n] = LineSlot{quantity, description, price, quantity * price};
  }
  // The sale's invoice in the line printer's layout, from the printer test to the record.
  void issue() { issueInvoice(sale, PrinterSettings{}); }

  Sale sale;
};

TEST_F(InvoiceTest, HeadingColumnsRoundHalvesToEven) {
  struct Case {
    int length;
    int column;
  };
  // The column is half of what 80 leaves over: (80 - 25) / 2 = 27.5 and (80 - 23) / 2 = 28.5 both
  // round to the even 28. Lengths of 79 and more would give 0 or less and are held at column 1.
  for (const Case& c : {Case{25, 28}, Case{23, 28}, Case{20, 30}, Case{0, 40}, Case{79, 1},
                        Case{80, 1}, Case{95, 1}}) {
    EXPECT_EQ(centredColumn(c.length), c.column) << c.length;
  }
}

TEST_F(InvoiceTest, ItemLinesFillTheItemMask) {
  setLine(1, 1000, "Floppy disks", 0.5);
  setLine(2, 2, std::string(41, 'x') + "CUT", 1.25);
  setLine(3, -1, "Returned cable", 4);
  sale.lineSlots[4] = LineSlot{6, "Ends the lines", -2, 0};
  computeTotals(sale, false);
  issue();
  std::vector<std::string> lines = printedLines();
  ASSERT_EQ(lines.size(), 29u);
  EXPECT_EQ(lines[11], "     %1000      " + padded("Floppy disks", 41) + " $   500.00");
  EXPECT_EQ(lines[12], "       2      " + std::string(41, 'x') + " $     2.50");
  EXPECT_EQ(lines[13], "      -1      " + padded("Returned cable", 41) + " $    -4.00");
  EXPECT_EQ(lines[14], "       6      " + padded("Ends the lines", 41) + " $     0.00");
  for (int line = 15; line < 20; ++line)
    EXPECT_EQ(lines[line], "") << line + 1;
}

TEST_F(InvoiceTest, TaxesStayUnroundedInTheRecordAndRoundOnPaper) {
  setLine(1, 1, "Modem", 19.99);
  computeTotals(sale, true);
  issue();
  std::string totals = " Total Sales:    $    19.99   Taxes:    $    1.45    Total:     $    21.44";
  EXPECT_EQ(printedLines()[21], totals);
  EXPECT_EQ(rowText(23, 4, 77), totals);
  EXPECT_EQ(attributeAt(23, 4), 0x4E);
  EXPECT_EQ(readFile("salefile.dat"), "\"K7\",\"03-15-1993\",19.99,1.449275,21.439275\r\n");
  EXPECT_EQ(readFile("invfile.dat"), "42\r\n");
  EXPECT_EQ(printedLines()[1].substr(49), "   INVOICE:  42 ");
  EXPECT_EQ(rowText(17, 25, 42), "  Printing Invoice");
}

TEST_F(InvoiceTest, LongShopNameMovesTheInvoiceNumber) {
  struct Case {
    std::size_t length;
    std::string line2;  // with N for the shop name
    std::string line3;
  };
  // A name of 56 starts at column 12: "INVOICE: " still fits, the number does not.
  // A name of 80 fills the line: the blanks and the rest go on the next one.
  for (const Case& c : {Case{56, std::string(11, ' ') + "N   INVOICE: ", " 42 "},
                        Case{80, "N", "   INVOICE:  42 "}}) {
    writeFile("invfile.dat", "41\r\n");
    writeFile("lpt1", "");
    shopLine1 = std::string(c.length, 'S');
    issue();
    std::vector<std::string> lines = printedLines();
    ASSERT_EQ(lines.size(), 30u) << c.length;
    std::string line2 = c.line2;
    line2.replace(line2.find('N'), 1, shopLine1);
    EXPECT_EQ(lines[1], line2) << c.length;
    EXPECT_EQ(lines[2], c.line3) << c.length;
    EXPECT_EQ(lines[3],
              std::string(21, ' ') + "12 Main Street, Springfield IL  62701     (217) 555-0100")
        << c.length;
  }
}

TEST_F(InvoiceTest, PrinterNotReadyIsReportedThenPrinted) {
  machine.printerReadyOverride = false;
  setLine(1, 1, "Ribbon", 3);
  computeTotals(sale, false);
  machine.type(" ");
  issue();
  EXPECT_TRUE(machine.scriptEmpty());
  EXPECT_EQ(rowText(10, 14, 38), "Printer Is Not Responding");
  EXPECT_EQ(printedLines().size(), 29u);
  EXPECT_EQ(readFile("salefile.dat"), "\"K7\",\"03-15-1993\",3,0,3\r\n");
}

}  // namespace
}  // namespace kv
