#include "customers/customer_listing.h"

#include <string>
#include <string_view>

#include "printing/printer_box.h"
#include "printing/printer_output.h"
#include "widgets/text_viewer.h"
#include "screen/console.h"
#include "files/data_file.h"
#include "numbers/errors.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "records/customer_file.h"
#include "platform/ascii.h"
#include "platform/platform.h"
#include "shop/shop_config.h"
#include "shop/shop_printers.h"

namespace kv {

namespace {

// The left margin of the label lines.
constexpr std::string_view kLabelIndent = "    ";

// The label that shows where the labels come out on the stock.
const Customer kTestLabel{.code = "",
                          .name = "Xxxxxxxx Xxxxxxxxxxx",
                          .address = "Xxxxxxxxxxxxx",
                          .city = "Xxxxxxxxxx",
                          .state = "Xxxxxxxxxx",
                          .zip = "Xxxxxxxxx",
                          .homePhone = "",
                          .workPhone = "",
                          .computerType = ""};


// The printer of the listing and the labels: the report printer when the
// shop has one, else the shop's printer.
int listingPrinter() {
  return reportPrinterNumber(printerSettings, ShopConfig.printerPort);
}

// Tests that printer; when it is not ready, the error box, after which printing goes on.
void checkPrinter() {
  if (!printerReady(listingPrinter()))
    showPrinterError();
}

// Reports at the cursor, as a command interpreter would, that the listing could not be
// copied, and waits for a key so that the message can be read.
void reportCopyFailure(const std::string& error) {
  putText(error + " - " + asciiUpperCased(kListingFileName));
  putText("Press any key to continue", false);
  waitKey();
}

// Copies the listing file to the first parallel printer byte for byte.
void copyListingToPrinter() {
  std::string bytes;
  try {
    bytes = readWholeFile(kListingFileName);
  } catch (const FatalError& failure) {
    printer().releaseTurn();  // the turn the printer test took: no job follows
    reportCopyFailure(failure.error);
    return;
  }
  // The listing's texts are the customers' as stored: a control character
  // among them goes out as a blank; the listing's line ends pass.
  for (char& c : bytes)
    if (isControlCharacter(c) && c != '\r' && c != '\n')
      c = ' ';
  printer().beginJob(listingPrinter(), "listing");
  printer().putBytes(bytes);
  printer().endJob();
}

// The listing in the viewer over the light-shade desk, until Esc.
void showListingOnScreen() {
  clearScreen();
  paintShade(1, 3, 2001);
  moveCursor(2, 7);
  viewTextFile(kListingFileName, 65, 19, makeAttribute(14, 1));
}

// Prints one five-line label: an empty line, name, address, city line, an empty line.
void printLabel(const Customer& customer) {
  LineOutput& out = printer();
  out.lineEnd();
  out.putText(kLabelIndent, false);
  out.putText(customer.name);
  out.putText(kLabelIndent, false);
  out.putText(customer.address);
  out.putText(kLabelIndent, false);
  out.putText(customer.city, false);
  out.putText(", ", false);
  out.putText(customer.state, false);
  out.putText("  ", false);
  out.putText(customer.zip);
  out.lineEnd();
}

// Asks "Print Another?" beside the test window; the answer in upper case.
std::string askPrintAnother() {
  setColor(3, 3);
  putTextAt(12, 52, std::string(18, ' '));
  setColor(4, 3);
  moveCursor(12, 53);
  putText("Print Another? ", false);
  return asciiUpperCased(readFieldText());
}

// The mailing-label window on the dark desk; true unless the key pressed is Esc.
bool askToPrintLabels() {
  clearScreen();
  paintShade(0, 1);
  static constexpr MessageLine kLines[] = {
      {14, 21, "Ready To Print Labels...."},
      {15, 21, "Press Any Key....."},
      {16, 24, "{ ESC to EXIT }"},
  };
  return showMessageWindow({"    ] MAILING LIST PRINT [", 11, 16, 32, 5, 0, 3, 1, 3, kLines}) !=
         kEscapeKey;
}

}  // namespace

void listCustomers() {
  static constexpr MessageLine kLines[] = {{13, 33, "[P]rinter or [S]creen"}};
  if (asciiUpperCased(showMessageWindow(
          {"   Customer Listing Output", 10, 28, 31, 4, 15, 4, 15, 4, kLines})) == "P") {
    checkPrinter();
    copyListingToPrinter();
    return;
  }
  showListingOnScreen();
}

void testLabelPosition() {
  drawWindow("    ] LABEL POSITION TEST [", 11, 16, 33, 5, 14, 4);
  putTextAt(14, 18, "Ready To Print Test Label....");
  putTextAt(15, 18, "Press Any Key.....");
  waitKey();
  do {
    printLabel(kTestLabel);
  } while (askPrintAnother() != "N");
}

void printMailingLabels() {
  if (!askToPrintLabels())
    return;
  checkPrinter();
  printer().beginJob(listingPrinter(), "labels");
  testLabelPosition();
  for (int slot = 1; slot <= customerCount; ++slot)
    if (CustomerTable[slot].name.size() > 1)
      printLabel(CustomerTable[slot]);
  printer().endJob();
}

}  // namespace kv
