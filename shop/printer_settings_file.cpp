/*
 * Joins the parser of the settings text to the file on disk, so that a bad or unreadable file
 * comes back as an error text instead of ending the program.
 */
#include "shop/printer_settings_file.h"

#include "files/data_file.h"
#include "numbers/errors.h"
#include "files/safe_file.h"

namespace kv {

std::optional<PrinterSettings> readPrinterSettingsFile(std::string& error) {
  if (!fileExists(kPrinterSettingsFileName))
    return PrinterSettings{};
  std::string text;
  try {
    text = readWholeFile(kPrinterSettingsFileName);
  } catch (const FatalError& e) {
    // The fatal error is caught here and its text handed to the caller, who decides what to do.
    error = std::string(kPrinterSettingsFileName) + " cannot be read: " + e.error;
    return std::nullopt;
  }
  std::string line;
  std::optional<PrinterSettings> settings = parsePrinterSettings(text, line);
  if (!settings)
    error = std::string(kPrinterSettingsFileName) + " holds a line that is no setting (" + line + ")";
  return settings;
}

void writePrinterSettingsFile(const PrinterSettings& settings) {
  replaceFile(kPrinterSettingsFileName, printerSettingsText(settings));
}

}  // namespace kv
