// printers.cfg in the shop directory, read and written whole.
#pragma once

#include <optional>
#include <string>

#include "shop/printer_settings.h"

namespace kv {

// The shop's printer settings: the defaults when the shop has no
// printers.cfg; nullopt and `error` set (the file and the line at fault, or
// why the file cannot be read) when it cannot be read.
std::optional<PrinterSettings> readPrinterSettingsFile(std::string& error);
// Replaces printers.cfg safely with the settings (a failure is fatal and
// leaves the old file).
void writePrinterSettingsFile(const PrinterSettings& settings);

}  // namespace kv
