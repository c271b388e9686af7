// The shop's files as tillconf reads them: posdata.cfg value by value, the
// message, the invoice number, the printer entry's queue and printers.cfg;
// and the configuration file it writes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "records/config_file.h"
#include "shop/printer_settings.h"
#include "tillconf/settings.h"

namespace tillconf {

// What of the existing configuration could not be read, one line each.
extern std::vector<std::string> damage;

// Reads the values of posdata.cfg, in file order, as the program reads
// them; a value that cannot be read is marked, and the damage named.
void readExistingConfiguration(std::vector<Setting>& settings);
// Reads the message, the next invoice number, the printer entry's queue and
// the printer settings.
void readOtherFiles(std::vector<Setting>& settings);
// The queue of the printer entry's spool script for a raw queue, or "".
std::string rawQueueOf(const std::vector<Setting>& settings);
// The printer settings of the values.
kv::PrinterSettings printerSettingsOf(const std::vector<Setting>& settings);
// The values of posdata.cfg, in file order, as they are written.
std::vector<kv::ConfigurationValue> configurationValues(const std::vector<Setting>& settings);

}  // namespace tillconf
