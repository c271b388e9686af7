// Control characters stay out of stored text: refused on their key in the
// fields whose values are stored; a text already stored with them is shown
// with its code-page glyphs on the screen but printed, and written by the
// commands, with blanks.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/startup.h"
#include "records/customer_file.h"
#include "customers/customer_listing.h"
#include "customers/customer_screens.h"
#include "register/cash_register.h"
#include "tests/program_run.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::fileLine;

// The bytes below 32 (and 127) of a printout, other than its CR LF line ends.
std::string controlsBesideLineEnds(const std::string& printed) {
  std::string found;
  for (std::size_t k = 0; k < printed.size(); ++k) {
    unsigned char c = static_cast<unsigned char>(printed[k]);
    bool lineEnd = (c == '\r' && k + 1 < printed.size() && printed[k + 1] == '\n') ||
                   (c == '\n' && k > 0 && printed[k - 1] == '\r');
    if ((c < 32 || c == 127) && !lineEnd)
      found += static_cast<char>(c);
  }
  return found;
}

const std::string kStoredName = "Bob\x07\x10\x14\x01\x1dV1";  // ^G ^P ^T ^A ^] as stored

class StoredTextTest : public testing::ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    machine.printerReadyOverride = true;
    testing::writeStandardConfiguration();
    ASSERT_TRUE(runStartup());  // the data files made
  }
};

TEST_F(StoredTextTest, ControlCharactersTypedIntoACustomerAreRefusedWithTheBell) {
  // ^G in the code; ^G, ^P, ^], DEL in the name, beside a Backspace and a
  // Tab that keep their work; ^Z (the end-of-file mark) in the computer type.
  machine.type("c\x07" "3\r" "B\x07o\x10" "bX\b\x1d\x7f\tJr\r" "\r\r\r\r\r\r" "486\x1a\r" "Y");
  EXPECT_TRUE(addCustomer());
  EXPECT_EQ(machine.bellCount, 6);
  EXPECT_EQ(readFile("custfile.dat"),
            fileLine({"C3", "Bob     Jr", "", "", "", "", "", "", "486"}));
}

TEST_F(StoredTextTest, ControlCharactersTypedIntoASaleAreRefusedWithTheBell) {
  writeFile("custfile.dat", fileLine({"C100", "Ann Lee", "", "", "", "", "", "", ""}));
  loadCustomers();
  machine.type("c1\x14" "00\r" "1\rCa\x07\x1b" "Cable\x10\r10\r" "\r\r\r" "YY10.60\r ");
  runCashRegister();
  EXPECT_TRUE(machine.scriptEmpty());
  EXPECT_EQ(machine.bellCount, 3);
  EXPECT_EQ(readFile("salefile.dat"), "\"C100\",\"03-15-1993\",10,.6,10.6\r\n");
  EXPECT_NE(readFile("lpt1").find("      Cable    "), std::string::npos);
}

TEST_F(StoredTextTest, AStoredNameKeepsItsBytesAndGlyphsButPrintsWithBlanks) {
  writeFile("custfile.dat", fileLine({"C100", kStoredName, "1 Elm\x1b St", "", "", "", "", "", ""}));
  loadCustomers();
  writeCustomerListing();
  std::string shownName;
  // At the key after the code and its Enter: the customer is on the form.
  int left = 6;
  std::function<void()> atKey = [&] {
    if (--left == 0)
      shownName = rowText(6, 14, 23);
    else
      machine.beforeNextKey = atKey;
  };
  machine.beforeNextKey = atKey;
  machine.type("c100\r1\rCable\r10\r\r\r\rYY10.60\r ");
  runCashRegister();
  ASSERT_TRUE(machine.scriptEmpty());
  // ^P and ^T as their glyphs, not blanks (^G and ^] act there as the console's
  // writing makes them act).
  EXPECT_EQ(shownName.substr(0, 5), "Bob\x10\x14") << "the screen shows the code page's glyphs";
  std::string invoice = readFile("lpt1");
  EXPECT_NE(invoice.find("Bob     V1"), std::string::npos) << invoice;
  EXPECT_NE(invoice.find("1 Elm  St"), std::string::npos) << invoice;
  EXPECT_EQ(controlsBesideLineEnds(invoice), "");
  EXPECT_NE(readFile("custfile.dat").find(kStoredName), std::string::npos) << "kept as stored";

  std::remove("lpt1");
  machine.type("P");
  listCustomers();
  std::string listing = readFile("lpt1");
  EXPECT_NE(listing.find("Bob     V1"), std::string::npos) << listing;
  EXPECT_EQ(controlsBesideLineEnds(listing), "");

  testing::ProgramOutcome report = testing::runKassavander("report A --customer=C100");
  ASSERT_EQ(report.status, 0) << report.err;
  EXPECT_NE(report.out.find("\r\n    Bob     V1\r\n"), std::string::npos) << report.out;
  EXPECT_EQ(controlsBesideLineEnds(report.out), "");
}

}  // namespace
}  // namespace kv
