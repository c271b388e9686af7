// printers.cfg read at start-up.
#include "shop/shop_printers.h"

#include <optional>
#include <string>

#include "console/data_file.h"
#include "console/errors.h"

namespace kv {

PrinterSettings printerSettings;

namespace {

// The number (from 1) and the text of the first line of `text` that does not
// read on its own; line ends are CR LF, LF or a lone CR.
std::string faultyLine(const std::string& text) {
  int number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    ++number;
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(start, end - start);
    std::string error;
    if (!parsePrinterSettings(line, error))
      return "line " + std::to_string(number) + ": " + line;
    start = end;
    if (start < text.size() && text[start] == '\r')
      ++start;
    if (start < text.size() && text[start] == '\n')
      ++start;
  }
  return "line " + std::to_string(number);
}

}  // namespace

void readPrinterSettings() {
  printerSettings = PrinterSettings{};
  if (!fileExists(kPrinterSettingsFileName))
    return;
  std::string text = readWholeFile(kPrinterSettingsFileName);
  std::string error;
  std::optional<PrinterSettings> settings = parsePrinterSettings(text, error);
  if (!settings)
    fail("Illegal function call", std::string(kPrinterSettingsFileName) + " (" +
                                      faultyLine(text) +
                                      "; receipt-width=80|48|42|32, report-printer=0-9, "
                                      "drawer-pulse=M,T1,T2)");
  printerSettings = *settings;
}

}  // namespace kv
