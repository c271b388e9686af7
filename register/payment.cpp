#include "register/payment.h"

#include <cmath>
#include <string>

#include "screen/console.h"
#include "numbers/format.h"
#include "printing/printer_output.h"
#include "screen/window.h"
#include "customers/customer_screens.h"
#include "platform/ascii.h"
#include "register/sale_journal.h"
#include "shop/shop_config.h"

namespace kv {

namespace {

constexpr const char* kChangeMask = "\\                       \\  $##,###.##";
constexpr const char* kAmountMask = "$##,###.##";

// The 16-bit value 1, low byte first: what opens the drawer.
const std::string kDrawerPulse("\x01\x00", 2);

}  // namespace

double changeFor(double amountReceived, double total) {
  return amountReceived < 1.00 ? 0 : amountReceived - total;
}

void showChange(const Sale& sale, int invoiceNumber) {
  double total = sale.totals.total;
  drawWindow("            Calculate Change", 13, 18, 42, 7, 15, 4);
  putTextAt(16, 20, formatUsing(kChangeMask, {"Total Amount Owed: ", total}));
  putTextAt(17, 20, "Amount Recieved  : ");
  moveCursor(17, 51);
  double received = readFieldDouble();
  while (!std::isfinite(changeFor(received, total))) {
    // A change too large for a number is refused as the console refuses a
    // number too large for its field, and the amount is typed again.
    putText("Overflow");
    putText("");
    putText("Redo from start");
    received = readFieldDouble();
  }
  journalPayment(sale, invoiceNumber, received, changeFor(received, total));
  putTextAt(17, 47, formatUsing(kAmountMask, {received}));
  setColor(14, 4);
  putTextAt(19, 20,
            formatUsing(kChangeMask, {"Customer Change Amount: ", changeFor(received, total)}));
  openCashDrawer();
  putTextAt(20, 31, "[Press Any Key]");
  waitKey();
}

void openCashDrawer() {
  if (asciiUpperCased(ShopConfig.cashDrawer) != "Y")
    return;
  std::string port = "COM" + ShopConfig.drawerPort;
  DeviceOutcome sent = sendToSerialPort(ShopConfig.drawerPort, kDrawerPulse);
  if (sent.kind != DeviceOutcome::kFault)
    return;
  logLine(sent.device + ": " + sent.cause);
  showMessageBox("  Cash Drawer Not Opened",
                 {"The drawer on " + port + " did not open:", sent.device, sent.cause});
}

}  // namespace kv
