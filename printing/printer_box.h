// The printer test and the printer error box shown when a printer does not answer.
#pragma once

#include <string>

namespace kv {

// Whether printer n accepts data. Its turn is taken first (see
// PrinterOutput::awaitTurn): a wait for it given up counts as ready, since the
// job that follows then goes to its kept copy only, with no second box.
bool printerReady(int printerNumber);
// The box shown while a print job waits for another printout on its printer.
void drawPrinterBusyBox();
// The printer error box; returns the key pressed (one character, as waitKey gives it).
// A cause, when given, is shown in one line under the box's texts.
std::string showPrinterError(const std::string& cause = {});

}  // namespace kv
