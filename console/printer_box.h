// The printer test and the printer error box shown when a printer does not answer.
#pragma once

#include <string>

namespace kv {

// Whether printer n accepts data.
bool printerReady(int printerNumber);
// The printer error box; returns the key pressed (one character, as waitKey gives it).
// A cause, when given, is shown in one line under the box's texts.
std::string showPrinterError(const std::string& cause = {});

}  // namespace kv
