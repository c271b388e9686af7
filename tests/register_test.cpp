// The cash register screen: the form, the customer lookup, the add-customer box, the line
// items, the prompts, the change box and the cash drawer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/startup.h"
#include "screen/console.h"
#include "numbers/errors.h"
#include "records/customer_file.h"
#include "register/cash_register.h"
#include "register/line_items.h"
#include "register/payment.h"
#include "records/sale.h"
#include "shop/shop_config.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::ShopTest;
using testing::writeStandardConfiguration;

// Code page 437's light shade, which fills rows 1 and 23 of the form from edge to edge.
constexpr char kShade = '\xB0';
// The double horizontal line of code page 437. Its 70 cells are columns 5 to 74, the inside of the
// frame whose sides stand at columns 4 and 75.
const std::string kDoubleLines(70, '\xCD');

using testing::fileLine;

// The fields stand in the file's order: code, name, address, city, state, zip, home phone, work
// phone and one more. The tests below expect the phones at the HPhone and WPhone places of the
// form.
const std::string kAnn = fileLine(
    {"C100", "Ann Lee", "1 Elm St", "Dayton", "OH", "45402", "555-0101", "555-0102", "XT"});
// Stored in lower case on purpose: a typed code is turned to upper case before the lookup, so
// typing c200 looks for C200 and misses this line.
const std::string kLowerCaseCode =
    fileLine({"c200", "Lou Case", "5 Low Rd", "Erie", "PA", "16501", "555-0201", "", "AT"});

// The keys of one line item: quantity, description and price, each ended by Enter.
std::string item(const std::string& quantity,
                 const std::string& description,
                 const std::string& price) {
  return quantity + "\r" + description + "\r" + price + "\r";
}

// Enter on quantity, description and price: a price of 0 ends the lines.
const std::string kEndOfItems = "\r\r\r";

// "Y" at the confirmation, the taxes answer, the amount received and the closing key.
std::string finishSale(const std::string& taxes = "n", const std::string& received = "100") {
  // The confirmation and the taxes answer are single keys and take no Enter; the amount received
  // is a typed line and needs one. An Enter added after "Y" would be taken as the taxes answer,
  // which means no.
  return "Y" + taxes + received + "\r" + " ";
}

// Plays scripted keys to the register. When the keys run out while the program still waits, the
// script throws ScriptExhausted and the screen stays as it was, which is how the tests look at a
// form, prompt or box in the middle of a sale.
class RegisterTest : public ShopTest {
 protected:
  // The order matters: the configuration has to be on disk before startup runs, and the customers
  // are loaded last so that the table holds just these two lines. The tax rate of 0.0725 set here
  // is the one the taxes test multiplies by.
  void SetUp() override {
    ShopTest::SetUp();
    machine.printerReadyOverride = true;
    writeStandardConfiguration("0.0725", "N");
    ASSERT_TRUE(runStartup());
    useCustomers(kAnn + kLowerCaseCode);
  }
  // Writing the file is not enough, because the lookup works on the loaded table; loading again
  // replaces the customers and the count of the earlier file.
  void useCustomers(const std::string& lines) {
    writeFile("custfile.dat", lines);
    loadCustomers();
  }
  // Runs the register on these keys; false when it was still waiting for a key.
  bool runWith(const std::string& keys) {
    machine.type(keys);
    try {
      runCashRegister();
      // True says that the register returned by itself, not that it used up the keys. Tests that
      // care about leftover keys also check scriptEmpty.
      return true;
    } catch (const ScriptExhausted&) {
      return false;
    }
  }
  // The sale's lines as the item entry takes these keys on the form, up to
  // where the entry ends or waits for a key.
  Sale typedLines(const std::string& keys) {
    // Declared outside the try so that the lines entered before the keys ran out are still there
    // to return.
    Sale sale;
    machine.type(keys);
    try {
      enterLineItems(sale);
    } catch (const ScriptExhausted&) {
    }
    return sale;
  }
};

// ---- the form --------------------------------------------------------------

TEST_F(RegisterTest, EmptyFormCells) {
  // With no keys at all the first read throws, so the screen holds the freshly drawn form and
  // nothing typed.
  EXPECT_FALSE(runWith(""));  // waiting at the code
  EXPECT_TRUE(machine.numLock);
  EXPECT_EQ(rowText(1), std::string(80, kShade));
  // An attribute holds the background in its high four bits and the foreground in the low four:
  // 0x10 is black on blue, and 0x4F further down is bright white on red.
  EXPECT_EQ(attributeAt(1, 1), 0x10);
  EXPECT_EQ(rowText(23), std::string(80, kShade));
  EXPECT_EQ(rowText(24), std::string(80, ' '));
  EXPECT_EQ(attributeAt(24, 1), 0x10);
  // The arguments are the row, the first column and the last column, counted from 1 and both
  // included. These two cells are the top left and bottom right corners of the double frame.
  EXPECT_EQ(rowText(3, 4, 4), "\xC9");
  EXPECT_EQ(rowText(21, 75, 75), "\xBC");

  // The label takes columns 6 to 12 and the code's 7 cells are columns 13 to 19, where later tests
  // look for the typed code.
  EXPECT_EQ(rowText(4, 6, 19), " CODE: " + std::string(7, ' '));
  EXPECT_EQ(attributeAt(4, 6), 0x30);
  EXPECT_EQ(attributeAt(4, 19), 0x30);
  EXPECT_EQ(attributeAt(4, 20), 0x70);
  EXPECT_EQ(rowText(4, 29, 52), "] CASH REGISTER SCREEN [");
  EXPECT_EQ(rowText(4, 56, 73), " DATE: 03-15-1993 ");
  EXPECT_EQ(attributeAt(4, 73), 0x30);

  // The pieces add up to the 68 columns from 6 to 73: 7 + 33 + 9 + 19. The name's cells begin at
  // column 13, but a customer's name is shown from column 14, one cell in.
  EXPECT_EQ(rowText(6, 6, 73),
            " Name: " + std::string(33, ' ') + " HPhone: " + std::string(19, ' '));
  EXPECT_EQ(rowText(7, 6, 73),
            " Addr: " + std::string(34, ' ') + "WPhone: " + std::string(19, ' '));
  EXPECT_EQ(rowText(8, 6, 73), " City: " + std::string(15, ' ') + " State: " +
                                   std::string(13, ' ') + " Zip: " + std::string(19, ' '));
  EXPECT_EQ(attributeAt(6, 6), 0x0E);
  EXPECT_EQ(attributeAt(8, 73), 0x0E);
  // One column past the last field the color is that of the form again, so the fields end exactly
  // at column 73.
  EXPECT_EQ(attributeAt(8, 74), 0x70);

  EXPECT_EQ(rowText(9, 5, 74), kDoubleLines);
  EXPECT_EQ(rowText(10, 7, 66),
            "Qty" + std::string(14, ' ') + "Description" + std::string(27, ' ') + "Price");
  EXPECT_EQ(rowText(11, 5, 74), kDoubleLines);
  EXPECT_EQ(attributeAt(10, 7), 0x70);

  // The register screen buffer holds the empty form.
  EXPECT_TRUE(
      std::equal(screenMemory().begin(), screenMemory().end(), registerScreenBuffer.begin()));
}

// ---- the customer lookup ---------------------------------------------------

TEST_F(RegisterTest, LowerCaseCodeShowsTheCustomerAtItsPlaces) {
  EXPECT_FALSE(runWith("c100\r"));  // waiting at the first quantity
  struct Place {
    int row, column;
    std::string value;
  };
  for (const Place& p : {Place{6, 14, "Ann Lee"}, Place{6, 56, "555-0101"},
                         Place{7, 14, "1 Elm St"}, Place{7, 56, "555-0102"}, Place{8, 14, "Dayton"},
                         Place{8, 36, "OH"}, Place{8, 56, "45402"}}) {
    // The last column is included, hence the minus 1: "Ann Lee" has 7 characters and stands in
    // columns 14 to 20.
    EXPECT_EQ(rowText(p.row, p.column, p.column + static_cast<int>(p.value.size()) - 1), p.value);
    EXPECT_EQ(attributeAt(p.row, p.column), 0x0B) << p.value;
  }
}

// The typed code becomes C200 and codes compare by exact case, so the stored c200 is no match and
// the register offers to add a customer instead.
TEST_F(RegisterTest, StoredLowerCaseCodeIsNeverFound) {
  EXPECT_FALSE(runWith("c200\r"));  // waiting at the add-customer box
  EXPECT_EQ(rowText(6, 13, 37), "    Press Esc To Exit Or ");
  EXPECT_EQ(rowText(8, 14, 38), "  Any Key To Add Customer");
  EXPECT_EQ(attributeAt(8, 14), 0x4F);
  EXPECT_EQ(rowText(6, 56, 63), std::string(8, ' '));  // Lou Case's phone is not shown
}

// The later customer of a repeated code wins. Its details are written over the earlier ones
// without clearing the cells, so "Bo" replaces just the first two letters of "Alexandra Longname",
// while the invoice and the sale use the second customer's own values.
TEST_F(RegisterTest, SecondCustomerOfOneCodeIsShownOverTheFirstAndSold) {
  useCustomers(fileLine({"D1", "Alexandra Longname", "1 Far Road", "Reno", "NV", "89501",
                         "555-0301", "", ""}) +
               fileLine({"D1", "Bo", "2 Ox Rd", "Ely", "NV", "89301", "555-0401", "", ""}));
  EXPECT_TRUE(runWith("d1\r" + item("1", "Pen", "2") + kEndOfItems + finishSale()));
  EXPECT_EQ(rowText(6, 14, 31), "Boexandra Longname");
  std::vector<std::string> lines = printedLines();
  ASSERT_EQ(lines.size(), 29u);
  EXPECT_EQ(lines[5], std::string(9, ' ') + "Bo" + std::string(20, ' ') + "555-0401");
  EXPECT_EQ(lines[6], std::string(9, ' ') + "2 Ox Rd");
  // The record is code, date, total sales, taxes and total: 1 x 2 gives 2, the answer "n" leaves
  // the taxes at 0, and the total is 2.
  EXPECT_EQ(readFile("salefile.dat"), "\"D1\",\"03-15-1993\",2,0,2\r\n");
}

// Texts in the data files stand between double quotes and character 26 ends a file, so a code with
// either could not be read back. The register refuses it before the lookup, empties the field and
// asks again.
TEST_F(RegisterTest, CodeWithADoubleQuoteIsTypedAgain) {
  EXPECT_FALSE(runWith("a\"b\r"));
  EXPECT_EQ(rowText(23, 11, 73),
            " Double quotes (\") and Ctrl+Z cannot be stored - type it again ");
  EXPECT_EQ(rowText(4, 13, 19), std::string(7, ' '));
  EXPECT_EQ(rowText(6, 13, 37), std::string(25, ' '));  // no add-customer box

  EXPECT_FALSE(runWith("a\"b\rc100\r"));  // waiting at the first quantity
  EXPECT_EQ(rowText(6, 14, 20), "Ann Lee");
  // Once a good code is accepted, the notice is gone and row 23 is plain shade again.
  EXPECT_EQ(rowText(23), std::string(80, kShade));
}

// ---- ways out without a sale -----------------------------------------------

TEST_F(RegisterTest, AbandonedSalesRecordNothing) {
  struct Case {
    const char* what;
    std::string keys;
  };
  // One way out comes before any line is typed, the other after a complete list of items. Both
  // have to leave the printer, the files and the customer table untouched.
  const Case cases[] = {
      {"Esc at the add-customer box", "zz9\r\x1b"},
      {"E at the confirmation", "c100\r" + item("1", "Pen", "2") + kEndOfItems + "E"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(runWith(c.keys)) << c.what;
    EXPECT_TRUE(machine.scriptEmpty()) << c.what;
    EXPECT_FALSE(exists("lpt1")) << c.what;
    EXPECT_EQ(readFile("salefile.dat"), "") << c.what;
    // The file holds the last invoice number used, so 1000 unchanged means that no number was
    // taken.
    EXPECT_EQ(readFile("invfile.dat"), "1000\r\n") << c.what;
    EXPECT_EQ(readFile("custfile.dat"), kAnn + kLowerCaseCode) << c.what;
    EXPECT_EQ(customerCount, 2) << c.what;
  }
}

TEST_F(RegisterTest, RestartWithNRecordsOnlyTheCompletedSale) {
  EXPECT_TRUE(runWith("c100\r" + item("1", "Disk", "9") + kEndOfItems + "N" +  //
                      "c100\r" + item("2", "Tape", "4") + kEndOfItems + finishSale()));
  // The invoice must hold the second sale alone: Tape on the first item line and an empty line
  // below it, with no Disk carried over. The sale is 2 x 4 = 8, and the restart took no number, so
  // 1000 moves on to 1001 just once.
  std::vector<std::string> lines = printedLines();
  ASSERT_EQ(lines.size(), 29u);
  EXPECT_NE(lines[11].find("Tape"), std::string::npos);
  EXPECT_EQ(lines[12], "");
  EXPECT_EQ(readFile("salefile.dat"), "\"C100\",\"03-15-1993\",8,0,8\r\n");
  EXPECT_EQ(readFile("invfile.dat"), "1001\r\n");
}

TEST_F(RegisterTest, LastInvoiceNumberIsIssuedOnceThenTheBoxShows) {
  // The next number is 32767, the largest a signed 16-bit integer holds, so this sale can still be
  // made and the one after it cannot.
  writeFile("invfile.dat", "32766\r\n");
  EXPECT_TRUE(runWith("c100\r" + item("1", "Pen", "2") + kEndOfItems + finishSale()));
  EXPECT_EQ(printedLines()[1].substr(49), "   INVOICE:  32767 ");
  EXPECT_EQ(readFile("invfile.dat"), "32767\r\n");

  // One key is enough to get out, which shows that the box comes before the code is asked. The
  // checks below make sure that this run printed and recorded nothing more.
  EXPECT_TRUE(runWith(" "));
  EXPECT_TRUE(machine.scriptEmpty());
  EXPECT_EQ(rowText(9, 23, 47), "  No Invoice Numbers Left");
  EXPECT_EQ(rowText(11, 25, 54), "Invoice number 32767 was used.");
  EXPECT_EQ(rowText(12, 25, 54), "Run: tillconf --next-invoice=N");
  EXPECT_EQ(rowText(13, 25, 37), "Press any key");
  EXPECT_EQ(readFile("invfile.dat"), "32767\r\n");
  EXPECT_EQ(printedLines().size(), 29u);
  EXPECT_EQ(readFile("salefile.dat"), "\"C100\",\"03-15-1993\",2,0,2\r\n");
}

// ---- a customer not in the table ------------------------------------------

TEST_F(RegisterTest, CustomerAddedThroughTheBoxIsSoldUnderTheTypedCode) {
  // The entry screen asks for its own code first, and q1 differs on purpose from the z9 typed at
  // the register. The sale must go on under Z9.
  std::string entry = "q1\rNew Buyer\r7 Bay St\rKent\rWA\r98032\r555-0501\r555-0502\r486\ry";
  EXPECT_TRUE(runWith("z9\r" + std::string(" ") + entry + item("1", "Pen", "2") + kEndOfItems +
                      finishSale()));
  EXPECT_EQ(customerCount, 3);
  EXPECT_EQ(rowText(4, 13, 15), "Z9 ");
  EXPECT_EQ(attributeAt(4, 13), 0x0F);
  EXPECT_EQ(rowText(6, 14, 22), "New Buyer");
  std::vector<std::string> lines = printedLines();
  ASSERT_EQ(lines.size(), 29u);
  EXPECT_EQ(lines[5], std::string(9, ' ') + "New Buyer" + std::string(20, ' ') + "555-0501");
  EXPECT_EQ(lines[7], std::string(9, ' ') + "Kent, WA   98032");
  EXPECT_EQ(readFile("salefile.dat"), "\"Z9\",\"03-15-1993\",2,0,2\r\n");
}

// Enter on the empty code leaves the entry without adding anyone, yet the sale is not abandoned:
// it is printed and recorded under Z9 with empty details.
TEST_F(RegisterTest, AbandonedCustomerEntryGoesOnWithBlankDetails) {
  EXPECT_TRUE(runWith("z9\r" + std::string(" ") + "\r" + item("1", "Pen", "2") + kEndOfItems +
                      finishSale()));
  EXPECT_EQ(customerCount, 2);
  EXPECT_EQ(rowText(4, 13, 15), "Z9 ");
  EXPECT_EQ(rowText(6, 13, 45), std::string(33, ' '));
  EXPECT_EQ(rowText(8, 55, 73), std::string(19, ' '));
  std::vector<std::string> lines = printedLines();
  ASSERT_EQ(lines.size(), 29u);
  EXPECT_EQ(lines[5], std::string(29, ' '));
  EXPECT_EQ(lines[6], std::string(9, ' '));
  // What is left of "city, state   zip" when all three are empty: the comma, its blank and the
  // three blanks before the zip.
  EXPECT_EQ(lines[7], std::string(9, ' ') + ",    ");
  EXPECT_EQ(readFile("salefile.dat"), "\"Z9\",\"03-15-1993\",2,0,2\r\n");
}

// A code found only among the customer file's kept lines (after a character
// 26 here) is not offered for adding: the box says so, and the sale goes on
// with that customer; Esc leaves.
TEST_F(RegisterTest, ACodeAmongTheKeptLinesSaysSoInsteadOfOfferingToAdd) {
  const std::string kept =
      fileLine({"K7", "Kay Kept", "2 Old Rd", "Troy", "NY", "12180", "555-0701", "", "PC"});
  // Loading stops at character 26, so Ann Lee alone is in the table and the count is 1, while K7
  // remains in the file behind the mark.
  useCustomers(kAnn + "\x1a" + kept);
  EXPECT_FALSE(runWith("k7\r"));
  EXPECT_EQ(rowText(6, 13, 32), " Customer Not Loaded");
  EXPECT_EQ(rowText(8, 14, 40), "Kept unused in custfile.dat");
  EXPECT_EQ(rowText(9, 14, 39), "Esc Exits, Any Key Goes On");
  EXPECT_EQ(attributeAt(8, 14), makeAttribute(15, 4));

  EXPECT_TRUE(runWith("k7\r\x1b"));
  EXPECT_EQ(customerCount, 1);  // nothing was added

  EXPECT_TRUE(runWith("k7\r " + item("1", "Pen", "2") + kEndOfItems + finishSale()));
  EXPECT_EQ(customerCount, 1);
  EXPECT_EQ(rowText(6, 14, 21), "Kay Kept");
  std::vector<std::string> lines = printedLines();
  ASSERT_EQ(lines.size(), 29u);
  EXPECT_EQ(lines[5], std::string(9, ' ') + "Kay Kept" + std::string(20, ' ') + "555-0701");
  EXPECT_EQ(readFile("salefile.dat"), "\"K7\",\"03-15-1993\",2,0,2\r\n");
  // The file must come through the sale byte for byte, with the mark and the lines behind it.
  EXPECT_EQ(readFile("custfile.dat"), kAnn + "\x1a" + kept);
}

// ---- line items ---------------------------------------------------------------

TEST_F(RegisterTest, QuantitiesAndLineTotalsOnTheForm) {
  struct Row {
    std::string quantity;
    std::string shown;  // columns 7 to 9
    std::string lineTotal;
  };
  // A quantity of 0 or below shows as blanks and an empty one counts as 0. 1000 is cut to its
  // first three digits on the form, but the line total uses the full number: 1000 x 2.5 =
  // 2,500.00. A line total of 0 does not end the entry, since its price is not 0.
  const Row rows[] = {
      {"3", " 3 ", "$     7.50"},  {"12", "12 ", "$    30.00"}, {"0", "   ", "$     0.00"},
      {"-3", "   ", "$    -7.50"}, {"", "   ", "$     0.00"},   {"1000", "100", "$ 2,500.00"},
  };
  std::string lines;
  for (const Row& r : rows)
    lines += item(r.quantity, "Thing", "2.5");
  EXPECT_FALSE(runWith("c100\r" + lines));  // waiting at the seventh quantity
  for (int n = 0; n < 6; ++n) {
    int row = 12 + n;
    EXPECT_EQ(rowText(row, 7, 9), rows[n].shown) << rows[n].quantity;
    EXPECT_EQ(rowText(row, 13, 17), "Thing");
    EXPECT_EQ(rowText(row, 55, 64), rows[n].lineTotal) << rows[n].quantity;
    EXPECT_EQ(attributeAt(row, 55), 0x0B);
  }
  Sale sale = typedLines(lines);
  // Slots count from 1, so the fourth line is slot 4. It keeps the -3 that the form shows as
  // blanks.
  EXPECT_EQ(sale.lineSlots[4].quantity, -3);
  EXPECT_EQ(sale.lineSlots[4].lineTotal, -7.5);
}

TEST_F(RegisterTest, PriceOfZeroOnLineFourEndsTheEntry) {
  const std::string lines =
      item("1", "A", "1") + item("2", "B", "1") + item("3", "C", "1") + item("5", "Freebie", "0");
  EXPECT_TRUE(runWith("c100\r" + lines + "E"));
  // The line that ends the entry keeps its quantity and description on the form and in its slot,
  // but shows no line total. The row below it stays empty.
  EXPECT_EQ(rowText(15, 7, 9), " 5 ");
  EXPECT_EQ(rowText(15, 13, 19), "Freebie");
  EXPECT_EQ(rowText(15, 55, 64), std::string(10, ' '));
  EXPECT_EQ(rowText(14, 55, 64), "$     3.00");
  EXPECT_EQ(rowText(16, 7, 64), std::string(58, ' '));
  EXPECT_EQ(rowText(19, 19, 36), "  Correct? (Y/n/e)");
  // The register keeps its sale to itself, so the same keys go through the item entry once more to
  // look at the slots.
  Sale sale = typedLines(lines);
  EXPECT_TRUE(machine.scriptEmpty());
  EXPECT_EQ(sale.lineSlots[4].quantity, 5);
  EXPECT_EQ(sale.lineSlots[4].description, "Freebie");
  EXPECT_EQ(sale.lineSlots[4].lineTotal, 0);
  EXPECT_EQ(sale.lineSlots[5].description, "");
}

TEST_F(RegisterTest, NineItemsEndWithoutATerminatingLine) {
  // Nine lines fill the form, rows 12 to 20. After the ninth price the entry ends by itself, so
  // the next key already answers the confirmation.
  std::string lines;
  for (int n = 1; n <= 9; ++n)
    lines += item("1", "Item", std::to_string(n));
  EXPECT_TRUE(runWith("c100\r" + lines + "E"));  // the key after the ninth price answers
  EXPECT_EQ(rowText(20, 55, 64), "$     9.00");
  Sale sale = typedLines(lines);
  EXPECT_TRUE(machine.scriptEmpty());
  EXPECT_EQ(sale.lineSlots[9].lineTotal, 9);
}

// A line total, or the total sales with it, that the sales file cannot hold
// is refused at the price: "Overflow" below the line and the price typed
// again there. The largest doubles round up past the range in the file.
TEST_F(RegisterTest, PriceWhoseTotalsCannotBeRecordedIsTypedAgain) {
  struct Case {
    const char* what;
    std::string lines;  // the keys of the lines before the refused price
    std::string quantity;
    std::string price;
    int row;            // the item row of the refused price
    std::string shown;  // its line total once 5 is typed instead
  };
  // A double ends near 1.8e308. 2 x 1e308 and 999 x 1e306 pass it in the line total; in the last
  // case both line totals fit, but their sum of 2e308 does not.
  const Case cases[] = {
      {"2 x 1D308", "", "2", "1D308", 12, "$    10.00"},
      {"999 x 1e306", "", "999", "1e306", 12, "$ 4,995.00"},
      {"-2 x 1D308", "", "-2", "1D308", 12, "$   -10.00"},
      {"the largest double", "", "1", "1.7976931348623157D+308", 12, "$     5.00"},
      {"total sales", item("1", "Big", "1e308"), "1", "1e308", 13, "$     5.00"},
  };
  for (const Case& c : cases) {
    const std::string lines = c.lines + item(c.quantity, "Thing", c.price) + "5\r";
    EXPECT_FALSE(runWith("c100\r" + lines)) << c.what;  // waiting at the next quantity
    EXPECT_EQ(rowText(c.row + 1, 1, 8), "Overflow") << c.what;
    EXPECT_EQ(rowText(c.row + 3, 1, 15), "Redo from start") << c.what;
    EXPECT_EQ(rowText(c.row, 55, 64), c.shown) << c.what;
    Sale sale = typedLines(lines);
    // Item rows begin at 12 and slots at 1, so row 12 is slot 1 and row 13 is slot 2.
    const LineSlot& slot = sale.lineSlots[c.row - 11];
    EXPECT_EQ(slot.price, 5) << c.what;
    EXPECT_EQ(slot.lineTotal, std::stoi(c.quantity) * 5.0) << c.what;
  }
}

// Taxes or a total the files cannot hold: a box says so before any invoice
// number is taken, and after a key the sale starts again.
TEST_F(RegisterTest, SaleWhoseTaxesCannotBeRecordedStartsAgainWithoutAnInvoiceNumber) {
  // With this rate a sale of 2 x 9 = 18 would owe taxes of 1.8e309, past the range of a double.
  writeStandardConfiguration("1e308", "N");
  // Startup has to run again from a reset program for the new rate to take effect; SetUp has
  // already started it with 0.0725.
  resetProgram();
  ASSERT_TRUE(runStartup());
  useCustomers(kAnn);
  const std::string sale = "c100\r" + item("2", "Disk", "9") + kEndOfItems;
  EXPECT_FALSE(runWith(sale + "YY"));  // waiting in the box
  EXPECT_EQ(rowText(9, 23, 47), "  Sale Cannot Be Totalled");
  EXPECT_EQ(rowText(11, 25, 50), "The taxes or the total are");
  EXPECT_EQ(rowText(12, 25, 44), "too large to record.");
  EXPECT_EQ(attributeAt(11, 25), 0x4F);
  EXPECT_EQ(readFile("invfile.dat"), "1000\r\n");
  EXPECT_EQ(readFile("salefile.dat"), "");
  EXPECT_TRUE(printedLines().empty());

  // The blank closes the box and the same sale is typed again, this time without taxes. The huge
  // rate then plays no part, 18 is recorded, and the invoice number moves by one.
  EXPECT_TRUE(runWith(sale + "YY" + " " + sale + finishSale("n")));
  EXPECT_EQ(readFile("invfile.dat"), "1001\r\n");
  EXPECT_EQ(readFile("salefile.dat"), "\"C100\",\"03-15-1993\",18,0,18\r\n");
  EXPECT_EQ(printedLines().size(), 29u);
}

struct TotalsCase {
  double totalSales;
  double taxRate;
  bool taxesAdded;
  bool totalled;
};

TEST_F(RegisterTest, TotalsAreCheckedBeforeTheyAreKept) {
  // Taxes are checked both by themselves and as part of the total. 1e308 at 0.5 gives 1.5e308 and
  // fits, 1.5e308 at 0.5 gives 2.25e308 and does not, and the same holds below zero. An impossible
  // rate does no harm when taxes are not added.
  const TotalsCase cases[] = {
      {1e308, 1e308, true, false}, {1e308, 1e308, false, true},  {1e308, 0.5, true, true},
      {1.5e308, 0.5, true, false}, {-1.5e308, 0.5, true, false}, {20, 0.0725, true, true},
  };
  for (const TotalsCase& c : cases) {
    Sale sale;
    // Known values from before the call: after a refusal the total must still be 3, which shows
    // that nothing was stored halfway.
    sale.totals = SaleTotals{1, 2, 3};
    sale.lineSlots[1] = LineSlot{1, "Item", c.totalSales, c.totalSales};
    ShopConfig.taxRate = c.taxRate;
    // The key is typed just for the refused cases, so a missing box would leave it unread, and a
    // box in the other cases would run out of keys.
    if (!c.totalled)
      machine.type(" ");  // the key the box waits for
    EXPECT_EQ(computeTotals(sale, c.taxesAdded), c.totalled)
        << c.totalSales << " at " << c.taxRate;
    EXPECT_TRUE(machine.scriptEmpty());
    EXPECT_EQ(sale.totals.total, c.totalled
                                    ? c.totalSales + (c.taxesAdded ? c.totalSales * c.taxRate : 0)
                                    : 3);  // kept as they were
  }
}

TEST_F(RegisterTest, ConfirmationWaitsForYNOrE) {
  // Enter, x, 7 and the blank are passed over without an answer; the n is taken and returned in
  // upper case.
  machine.type("\rx7 n");
  EXPECT_EQ(confirmSale(), 'N');
  EXPECT_TRUE(machine.scriptEmpty());
  EXPECT_EQ(rowText(19, 19, 36), "  Correct? (Y/n/e)");
  EXPECT_EQ(attributeAt(19, 19), 0x60);
}

TEST_F(RegisterTest, TaxesAreAddedOnlyForY) {
  struct Case {
    const char* key;
    bool added;
  };
  Sale sale;
  sale.lineSlots[1] = LineSlot{1, "Modem", 19.99, 19.99};
  // Enter and any other key here count as no, although the prompt shows the Y in upper case.
  for (const Case& c :
       {Case{"y", true}, Case{"Y", true}, Case{"n", false}, Case{"\r", false}, Case{"x", false}}) {
    machine.type(c.key);
    bool added = askTaxes();
    EXPECT_EQ(added, c.added) << c.key;
    EXPECT_TRUE(machine.scriptEmpty()) << c.key;
    computeTotals(sale, added);
    EXPECT_EQ(sale.totals.totalSales, 19.99);
    // The taxes are kept unrounded: 19.99 x 0.0725 is 1.449275, compared exactly and not as 1.45.
    EXPECT_EQ(sale.totals.taxes, c.added ? 19.99 * 0.0725 : 0) << c.key;
    EXPECT_EQ(sale.totals.total, c.added ? 19.99 + 19.99 * 0.0725 : 19.99) << c.key;
  }
  EXPECT_EQ(rowText(20, 20, 37), "  Add Taxes? (Y/n)");
}

// ---- the change box and the drawer -----------------------------------------

TEST_F(RegisterTest, ChangeBox) {
  struct Case {
    std::string received;
    std::string shown;   // row 17, columns 47 to 56
    std::string change;  // row 19, columns 47 to 56
  };
  // Against 21.20 owed, 25 gives 3.80 back and 10 shows -11.20. For 0.99 and for an empty amount
  // the change shows as 0.00 instead of a negative number.
  const Case cases[] = {
      {"25", "$    25.00", "$     3.80"},
      {"0.99", "$     0.99", "$     0.00"},
      {"", "$     0.00", "$     0.00"},
      {"10", "$    10.00", "$   -11.20"},
  };
  for (const Case& c : cases) {
    Sale sale;
    sale.totals = SaleTotals{20, 1.2, 21.2};
    machine.type(c.received + "\r ");
    showChange(sale, 1001);
    EXPECT_TRUE(machine.scriptEmpty());
    EXPECT_EQ(rowText(14, 19, 46), "            Calculate Change");
    EXPECT_EQ(rowText(16, 20, 56), "Total Amount Owed: " + std::string(6, ' ') + "  $    21.20");
    EXPECT_EQ(rowText(17, 20, 38), "Amount Recieved  : ");
    EXPECT_EQ(rowText(17, 47, 56), c.shown) << c.received;
    EXPECT_EQ(rowText(19, 20, 56), "Customer Change Amount: " + std::string(3, ' ') + c.change)
        << c.received;
    EXPECT_EQ(attributeAt(19, 20), 0x4E);
    EXPECT_EQ(attributeAt(16, 20), 0x40);
    EXPECT_EQ(rowText(20, 31, 45), "[Press Any Key]");
  }
}

TEST_F(RegisterTest, ChangeTooLargeForANumberIsTypedAgain) {
  Sale sale;
  // A negative amount owed is added to the amount received: 1e308 less -1e308 is 2e308, too large
  // for a double. With 25 received the result fits and the box goes on.
  sale.totals = SaleTotals{-1e308, 0, -1e308};
  machine.type("1e308\r");
  EXPECT_THROW(showChange(sale, 1001), ScriptExhausted);  // the amount asked again
  EXPECT_EQ(rowText(18, 1, 8), "Overflow");
  EXPECT_EQ(rowText(20, 1, 15), "Redo from start");
  machine.type("25\r ");
  showChange(sale, 1001);
  EXPECT_TRUE(machine.scriptEmpty());
}

TEST_F(RegisterTest, CashDrawerOpensOnlyForY) {
  struct Case {
    const char* setting;
    std::string com2;
  };
  // The length is given because the second byte is zero and would otherwise end the text. The
  // setting must be exactly y or Y; "yes" sends nothing.
  for (const Case& c :
       {Case{"y", std::string("\x01\x00", 2)}, Case{"Y", std::string("\x01\x00", 2)}, Case{"N", ""},
        Case{"", ""}, Case{"yes", ""}}) {
    // A drawer command that keeps the pulses it is given.
    writeFile("com2", "#!/bin/sh\ncat >> pulses\n");
    // The port's file is run as a command here, so it has to be executable.
    ASSERT_EQ(::chmod("com2", 0755), 0);
    // The command appends, so pulses of the case before would otherwise be counted again.
    writeFile("pulses", "");
    ShopConfig.cashDrawer = c.setting;
    ShopConfig.drawerPort = "2";
    openCashDrawer();
    EXPECT_EQ(readFile("pulses"), c.com2) << c.setting;
  }
}

TEST_F(RegisterTest, DrawerPortThatCannotBeOpenedShowsABoxAndTheProgramGoesOn) {
  ShopConfig.cashDrawer = "Y";
  ShopConfig.drawerPort = "x";
  putTextAt(12, 20, "under the box");
  std::string shown;
  // The box is gone by the time the call returns, so its rows are read just before the key that
  // closes it is taken.
  machine.beforeNextKey = [&] {
    for (int row = 11; row <= 14; ++row)
      shown += rowText(row, 17, 62) + "|";
  };
  machine.type(" ");
  openCashDrawer();
  EXPECT_TRUE(machine.scriptEmpty());
  EXPECT_EQ(shown,
            "The drawer on COMx did not open:              |"
            "comx                                          |"
            "No such file or directory                     |"
            "Press any key                                 |");
  EXPECT_EQ(rowText(12, 20, 32), "under the box");  // the screen is put back
}

}  // namespace
}  // namespace kv
