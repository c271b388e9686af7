// The shop's printer settings, printers.cfg in the shop directory: the
// receipt layout of the invoice, the printer for reports and the drawer
// kick. A shop without the file prints as it always has.
#pragma once

#include <optional>
#include <string>

namespace kv {

inline constexpr const char* kPrinterSettingsFileName = "printers.cfg";

// The invoice's width: 80 is the 78-column invoice of the line printer; 32,
// 42 and 48 are the receipt layouts of ESC/POS receipt printers.
inline constexpr int kInvoiceWidth = 80;

struct PrinterSettings {
  int receiptWidth = kInvoiceWidth;  // 80, 48, 42 or 32
  int reportPrinter = 0;             // lptN for reports A-D, listing, labels; 0: the shop's printer
  int drawerPulseMode = 0;           // ESC p M T1 T2: M is 0, 1, 48 or 49
  int drawerPulseOn = 25;            // T1, 0-255
  int drawerPulseOff = 250;          // T2, 0-255
};

// True when the layout is one of the receipt widths (not the invoice's 80).
inline bool isReceiptLayout(const PrinterSettings& settings) {
  return settings.receiptWidth != kInvoiceWidth;
}

// The settings file's text: one "name=value" line each, CR LF ended.
std::string printerSettingsText(const PrinterSettings& settings);
// Reads the text of a settings file: the defaults for names it does not
// give; nullopt and `error` set ("line 2: receipt-width=50", the line at
// fault) when a line does not read or a value is out of range.
std::optional<PrinterSettings> parsePrinterSettings(const std::string& text, std::string& error);

// The printer number of a printout: the report printer for reports, the
// listing and labels when one is set, else the shop's printer.
int reportPrinterNumber(const PrinterSettings& settings, int shopPrinter);

}  // namespace kv
