#include "printing/printer_box.h"

#include "screen/console.h"
#include "printing/printer_output.h"
#include "screen/window.h"

namespace kv {

namespace {

// The cause of a printer fault in one line under the printer error box, in
// the box's colours: as wide as the box, or wider up to the screen's edge,
// where a longer text is cut.
void showCauseUnderBox(const std::string& cause) {
  constexpr int kRow = 14, kLeft = 11, kBoxWidth = 32;
  constexpr std::size_t kMost = kScreenColumns - kLeft + 1;
  std::string line = " " + cause + " ";
  if (line.size() > kMost)
    line.resize(kMost);
  if (line.size() < kBoxWidth)
    line.resize(kBoxWidth, ' ');
  setColor(1, 15);
  putTextAt(kRow, kLeft, line, false);
}

}  // namespace

bool printerReady(int printerNumber) {
  if (printerNumber < 1)
    return false;
  if (!printer().awaitTurn(printerNumber))
    return true;
  return platform().printerReady(printerNumber);
}

void drawPrinterBusyBox() {
  drawWindow("  ] SYSTEMS PRINTING [", 7, 16, 48, 5, 0, 15);
  setColor(1, 15);
  putTextAt(10, 19, "Printer busy: waiting for another printout", false);
  setColor(4, 15);
  putTextAt(11, 19, "[Esc Gives Up, The Printout Is Kept]", false);
}

std::string showPrinterError(const std::string& cause) {
  drawWindow("  ] SYSTEMS PRINTING ERROR [", 7, 11, 32, 6, 0, 15);
  setColor(1, 15);
  putTextAt(10, 14, "Printer Is Not Responding");
  putTextAt(11, 14, "Please Check All Switches,");
  putTextAt(12, 14, "Cables and Paper Supply.");
  if (!cause.empty())
    showCauseUnderBox(cause);
  setColor(4, 15);
  putTextAt(13, 14, "[Press Any Key When Ready]", false);
  return waitKey();
}

}  // namespace kv
