// The shop's printer settings as the program uses them: read once at
// start-up from printers.cfg (the defaults when there is none), and the
// commands that set a receipt printer up for a job and cut the paper after it.
#pragma once

#include <string_view>

#include "shop/printer_settings.h"

namespace kv {

// The settings read at start-up; read-only afterwards.
extern PrinterSettings printerSettings;

// Reads printers.cfg into printerSettings; without the file, the defaults
// (everything on the shop's printer, the 80-column invoice). A line that
// does not read is fatal and named.
void readPrinterSettings();

// The start of every receipt job: ESC @ (initialise) and ESC t 0 (code page 437).
inline constexpr std::string_view kReceiptJobStart{"\x1b@\x1bt\x00", 5};
// Lines fed before the cut, so that the last printed line has passed the cutter.
inline constexpr int kReceiptCutterFeedLines = 4;
// The end of every receipt job: ESC d n (print and feed n lines), then
// GS V 66 0 (feed to the cutter and cut partially). Nothing comes after it.
inline constexpr std::string_view kReceiptJobEnd{"\x1b" "d\x04\x1dVB\x00", 7};

}  // namespace kv
