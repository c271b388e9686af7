// The customer listing on the printer or the screen, and the mailing labels.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "app/startup.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "records/customer_file.h"
#include "customers/customer_listing.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::ShopTest;
using testing::writeStandardConfiguration;

// Scripted keys drive listCustomers and printMailingLabels, and the tests then read the screen
// cells and the file lpt1, which receives the printer's output. startWith comes first, because the
// start-up loads the customers and writes the listing file that listCustomers shows or prints.
// runWith tells whether the screen returned or was still waiting when the keys ran out; a test
// stops a screen at a prompt this way to inspect it.
constexpr char kShade = '\xB0';

using testing::fileLine;

// The five printed lines of a label.
std::string label(const std::string& name,
                  const std::string& address,
                  const std::string& city,
                  const std::string& state,
                  const std::string& zip) {
  // Empty values leave their punctuation in place: without city, state and zip the fourth line is
  // four blanks, a comma and three blanks.
  return "\r\n    " + name + "\r\n    " + address + "\r\n    " + city + ", " + state + "  " + zip +
         "\r\n\r\n";
}

// The label position test prints this text, so it stands ahead of the customers' labels in the
// expected output.
const std::string kTestLabel =
    label("Xxxxxxxx Xxxxxxxxxxx", "Xxxxxxxxxxxxx", "Xxxxxxxxxx", "Xxxxxxxxxx", "Xxxxxxxxx");

// A key at "Ready To Print Labels....", a key at the test label, "n" at "Print Another?".
const std::string kLabelRun = "  n\r";

// The two aliases below give the listing and the label tests their own suite names while they
// share these helpers.
class ListingTest : public ShopTest {
 protected:
  // Starts the program on this customer file (the start-up writes the listing file).
  void startWith(const std::string& customerFile) {
    // Both files must be in place before runStartup, which reads them.
    writeStandardConfiguration();
    writeFile("custfile.dat", customerFile);
    // ASSERT_TRUE needs a function that returns void, and a failure leaves only startWith, not the
    // test that called it.
    ASSERT_TRUE(runStartup());
  }
  // Runs a screen on these keys; false when it was still waiting for a key.
  bool runWith(void (*screen)(), const std::string& keys) {
    machine.type(keys);
    try {
      screen();
      // Reaching this line means the screen ended by itself; a key too many in the script does not
      // show here, so tests also check scriptEmpty.
      return true;
    } catch (const ScriptExhausted&) {
      return false;
    }
  }
  // The viewer's frame for the listing: rows 2-22, columns 7-73, yellow on blue.
  static void expectListingViewer() {
    // These four codes are the corners of a double-line box in the PC character set: top left, top
    // right, bottom left and bottom right.
    EXPECT_EQ(screenCharAt(2, 7), 0xC9);
    EXPECT_EQ(screenCharAt(2, 73), 0xBB);
    EXPECT_EQ(screenCharAt(22, 7), 0xC8);
    EXPECT_EQ(screenCharAt(22, 73), 0xBC);
    EXPECT_EQ(attributeAt(2, 7), makeAttribute(14, 1));
    EXPECT_EQ(rowText(1), std::string(80, kShade));
    EXPECT_EQ(attributeAt(1, 1), makeAttribute(1, 3));
    EXPECT_EQ(screenCharAt(23, 1), 0xB0);
  }
};

using CustomerListingTest = ListingTest;
using MailingLabelTest = ListingTest;

// ---- the customer listing -----------------------------------------------

TEST_F(CustomerListingTest, ChoiceWindow) {
  startWith("");
  // With no keys the screen stops at its first prompt and leaves the choice window to be read.
  EXPECT_FALSE(runWith(listCustomers, ""));
  EXPECT_EQ(rowText(11, 29, 54), "   Customer Listing Output");
  EXPECT_EQ(screenCharAt(10, 28), 0xC9);
  EXPECT_EQ(screenCharAt(14, 58), 0xBC);
  EXPECT_EQ(attributeAt(10, 28), makeAttribute(15, 4));
  EXPECT_EQ(rowText(13, 33, 53), "[P]rinter or [S]creen");
  EXPECT_EQ(attributeAt(13, 33), makeAttribute(15, 4));
}

TEST_F(CustomerListingTest, EveryKeyButPShowsTheListingOnTheScreen) {
  startWith(fileLine({"A1", "Ann Lee", "1 Elm St", "Dayton", "OH", "45402", "555-0101", "", ""}));
  machine.idlePollLimit = 50;
  for (const char* key : {"\x1b", "s", "S", "x", "\r"}) {
    // The first run stops inside the viewer so that its frame can be checked; the second adds Esc
    // to close it. Esc as the choice does not cancel either: it opens the viewer, and a second Esc
    // is needed.
    EXPECT_FALSE(runWith(listCustomers, key)) << "the viewer waits for a key";
    expectListingViewer();
    EXPECT_EQ(rowText(4, 8, 20), " Code       N") << key;

    EXPECT_TRUE(runWith(listCustomers, std::string(key) + "\x1b")) << key;
    EXPECT_TRUE(machine.scriptEmpty()) << key;
  }
  EXPECT_FALSE(exists("lpt1"));
}

// Byte for byte, but a control character of the customers' texts goes out as
// a blank; the listing's line ends pass.
TEST_F(CustomerListingTest, PrinterCopiesTheListingFileByteForByte) {
  startWith("");
  const std::string listing = "\xC9\xCD line one\r\nbare LF\nno end \x1a\x82\xFF";
  // This replaces the listing that the start-up has just written, so it must follow startWith. The
  // text mixes CR LF, a bare LF and a last line without an end, to show that line ends are neither
  // changed nor added.
  writeFile("listfile.dat", listing);
  for (const char* key : {"p", "P"}) {
    // The output of "p" is removed so that "P" is checked on its own.
    std::remove("lpt1");
    EXPECT_TRUE(runWith(listCustomers, key)) << key;
    // Only the byte 1A turns into a blank; the bytes from 82 up pass unchanged.
    EXPECT_EQ(readFile("lpt1"), "\xC9\xCD line one\r\nbare LF\nno end \x20\x82\xFF") << key;
  }
}

TEST_F(CustomerListingTest, PrinterNotReadyIsReportedThenTheListingIsPrinted) {
  startWith(fileLine({"B2", "Bo Nix", "", "", "", "", "", "", ""}));
  machine.printerReadyOverride = false;
  // The blank answers the printer message, after which printing goes ahead although the printer is
  // still not ready.
  EXPECT_TRUE(runWith(listCustomers, "p "));
  EXPECT_TRUE(machine.scriptEmpty());
  EXPECT_EQ(rowText(10, 14, 38), "Printer Is Not Responding");
  EXPECT_EQ(readFile("lpt1"), readFile("listfile.dat"));
}

TEST_F(CustomerListingTest, MissingListingFileIsReportedAndTheProgramGoesOn) {
  startWith("");
  std::remove("listfile.dat");
  EXPECT_FALSE(runWith(listCustomers, "p"));  // waiting for a key under the message
  EXPECT_EQ(rowText(14, 1, 29), "File not found - LISTFILE.DAT");
  EXPECT_EQ(rowText(15, 1, 25), "Press any key to continue");

  EXPECT_TRUE(runWith(listCustomers, "p "));
  EXPECT_TRUE(machine.scriptEmpty());
  // The missing listing is noticed before any printer output is made.
  EXPECT_FALSE(exists("lpt1"));
}

// ---- the mailing labels -------------------------------------------------

TEST_F(MailingLabelTest, WindowsAndPrompt) {
  startWith("");
  EXPECT_FALSE(runWith(printMailingLabels, ""));
  EXPECT_EQ(rowText(1), std::string(80, kShade));
  EXPECT_EQ(attributeAt(1, 1), makeAttribute(0, 1));
  EXPECT_EQ(rowText(12, 17, 42), "    ] MAILING LIST PRINT [");
  EXPECT_EQ(attributeAt(11, 16), makeAttribute(0, 3));
  EXPECT_EQ(screenCharAt(16, 47), 0xBC);
  EXPECT_EQ(rowText(14, 21, 45), "Ready To Print Labels....");
  EXPECT_EQ(rowText(15, 21, 38), "Press Any Key.....");
  EXPECT_EQ(rowText(16, 24, 38), "{ ESC to EXIT }");
  EXPECT_EQ(attributeAt(16, 24), makeAttribute(1, 3));

  // Each run goes one prompt further than the one before it, and lpt1 must not exist until a test
  // label has been printed.
  EXPECT_FALSE(runWith(printMailingLabels, " "));
  EXPECT_EQ(rowText(12, 17, 43), "    ] LABEL POSITION TEST [");
  EXPECT_EQ(attributeAt(11, 16), makeAttribute(14, 4));
  EXPECT_EQ(screenCharAt(16, 48), 0xBC);
  EXPECT_EQ(rowText(14, 18, 46), "Ready To Print Test Label....");
  EXPECT_EQ(attributeAt(14, 18), makeAttribute(0, 4));
  EXPECT_EQ(rowText(15, 18, 35), "Press Any Key.....");
  EXPECT_FALSE(exists("lpt1"));

  // The first blank passes the opening prompt and the second prints the test label; "y" prints
  // another and brings the question back.
  EXPECT_FALSE(runWith(printMailingLabels, "  y\r"));  // asked again after "y"
  EXPECT_EQ(rowText(12, 52, 52), " ");
  EXPECT_EQ(attributeAt(12, 52), makeAttribute(3, 3));
  EXPECT_EQ(rowText(12, 53, 69), "Print Another?   ");  // the answer "y" is cleared
  EXPECT_EQ(attributeAt(12, 53), makeAttribute(4, 3));
  EXPECT_EQ(attributeAt(12, 69), makeAttribute(3, 3));
}

TEST_F(MailingLabelTest, LabelsForNamesOfTwoCharactersOrMore) {
  // A2 has no name and A3 only one character, so both are skipped. A4 and A5 show that a missing
  // address or city does not stop a label: its line is printed with what is left.
  startWith(fileLine({"A1", "Ann Lee", "1 Elm St", "Dayton", "OH", "45402", "", "", ""}) +
            fileLine({"A2", "", "2 Elm St", "Dayton", "OH", "45402", "", "", ""}) +
            fileLine({"A3", "Q", "3 Elm St", "Dayton", "OH", "45402", "", "", ""}) +
            fileLine({"A4", "Bo", "", "Ames", "IA", "50010", "", "", ""}) +
            fileLine({"A5", "Cy Young", "5 Oak Rd", "", "", "", "", "", ""}));
  EXPECT_TRUE(runWith(printMailingLabels, kLabelRun));
  EXPECT_TRUE(machine.scriptEmpty());
  EXPECT_EQ(readFile("lpt1"), kTestLabel + label("Ann Lee", "1 Elm St", "Dayton", "OH", "45402") +
                                  label("Bo", "", "Ames", "IA", "50010") +
                                  label("Cy Young", "5 Oak Rd", "", "", ""));
}

TEST_F(MailingLabelTest, EscAtTheFirstPromptPrintsNothingAndTestsNoPrinter) {
  startWith(fileLine({"A1", "Ann Lee", "1 Elm St", "Dayton", "OH", "45402", "", "", ""}));
  EXPECT_TRUE(runWith(printMailingLabels, "\x1b"));
  EXPECT_TRUE(machine.scriptEmpty());
  EXPECT_FALSE(exists("lpt1"));

  machine.printerReadyOverride = false;  // a printer test would wait under its error box
  EXPECT_TRUE(runWith(printMailingLabels, "\x1b"));
  EXPECT_TRUE(machine.scriptEmpty());
  EXPECT_NE(rowText(10, 14, 38), "Printer Is Not Responding");
  EXPECT_FALSE(exists("lpt1"));
}

TEST_F(MailingLabelTest, TestLabelsUntilTheAnswerN) {
  struct Case {
    const char* keys;  // from the key at "Ready To Print Test Label...." on
    int testLabels;
  };
  startWith("");  // no customers: the test labels only
  // Only a lone n or N ends the test: "no", "x" and a bare Enter print one more label. In the last
  // case the blank prints the first label and three answers bring it to four. Esc at this prompt
  // does not leave, unlike at the opening one, and later labels need no key before they print.
  for (const Case& c : {Case{" n\r", 1}, Case{"\x1bN\r", 1}, Case{" no\rn\r", 2}, Case{" \rn\r", 2},
                        Case{" y\rN\r", 2}, Case{" \r\rx\rn\r", 4}}) {
    std::remove("lpt1");
    EXPECT_TRUE(runWith(printMailingLabels, std::string(" ") + c.keys)) << c.keys;
    EXPECT_TRUE(machine.scriptEmpty()) << c.keys;
    std::string expected;
    for (int n = 0; n < c.testLabels; ++n)
      expected += kTestLabel;
    EXPECT_EQ(readFile("lpt1"), expected) << c.keys;
  }
}

TEST_F(MailingLabelTest, PrinterNotReadyIsReportedThenTheLabelsArePrinted) {
  startWith(fileLine({"A1", "Ann Lee", "1 Elm St", "Dayton", "OH", "45402", "", "", ""}));
  machine.printerReadyOverride = false;
  // One key passes the opening prompt and the printer message then waits, so the test of the
  // printer comes before any label.
  EXPECT_FALSE(runWith(printMailingLabels, " "));
  EXPECT_EQ(rowText(10, 14, 38), "Printer Is Not Responding");
  EXPECT_FALSE(exists("lpt1"));

  // The run takes two keys more than with a ready printer, and the labels still come out once.
  EXPECT_TRUE(runWith(printMailingLabels, "  " + kLabelRun));
  EXPECT_TRUE(machine.scriptEmpty());
  EXPECT_EQ(readFile("lpt1"), kTestLabel + label("Ann Lee", "1 Elm St", "Dayton", "OH", "45402"));
}

}  // namespace
}  // namespace kv
