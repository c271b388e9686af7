// printers.cfg read at start-up.
#include "shop/shop_printers.h"

#include <optional>
#include <string>

#include "files/data_file.h"
#include "numbers/errors.h"

namespace kv {

PrinterSettings printerSettings;


void readPrinterSettings() {
  // The defaults go in first, so reading again after the file has been removed does not keep the
  // earlier settings.
  printerSettings = PrinterSettings{};
  if (!fileExists(kPrinterSettingsFileName))
    return;
  std::string error;
  std::optional<PrinterSettings> settings =
      parsePrinterSettings(readWholeFile(kPrinterSettingsFileName), error);
  // fail does not return, so the optional holds a value when it is dereferenced below.
  if (!settings)
    fail("Illegal function call", std::string(kPrinterSettingsFileName) + " (" + error +
                                      "; receipt-width=80|48|42|32, report-printer=0-9, "
                                      "drawer-pulse=M,T1,T2)");
  printerSettings = *settings;
}

}  // namespace kv
