#include "tillconf/existing_files.h"

#include <cmath>

#include "files/data_file.h"
#include "numbers/errors.h"
#include "records/config_file.h"
#include "records/sales_file.h"
#include "shop/printer_settings_file.h"
#include "shop/shop_files.h"
#include "tillconf/cups_commands.h"
#include "tillconf/terminal_text.h"

namespace tillconf {

using kv::FatalError;

namespace {

// Reads printers.cfg into the settings not given; the defaults when there is none.
void readPrinterSettings(std::vector<Setting>& settings) {
  std::string error;
  std::optional<kv::PrinterSettings> read = kv::readPrinterSettingsFile(error);
  if (!read)
    damage.push_back(error);
  for (Setting& s : settings) {
    if (s.target != Target::PrinterSettings || s.given)
      continue;
    if (!read) {
      s.readable = false;
      continue;
    }
    std::string option = s.option;
    s.value = option == "receipt-width" ? std::to_string(read->receiptWidth)
              : option == "report-printer"
                  ? std::to_string(read->reportPrinter)
                  : pulseText({read->drawerPulseMode, read->drawerPulseOn, read->drawerPulseOff});
  }
}

}  // namespace

std::vector<std::string> damage;

// Reads the values of posdata.cfg, in file order, as the program reads
// them; a value that cannot be read is marked, and the damage named.
void readExistingConfiguration(std::vector<Setting>& settings) {
  std::vector<Setting*> values;
  for (Setting& s : settings)
    if (s.target == Target::Config)
      values.push_back(&s);
  if (!kv::fileExists(kv::kConfigFileName))
    return;  // a new shop: the defaults
  kv::ConfigurationTexts texts = kv::readConfigurationTexts();
  if (texts.unreadable) {
    damage.push_back(std::string("posdata.cfg cannot be read: ") + *texts.unreadable);
    for (Setting* s : values)
      s->readable = s->given;
    return;
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    Setting& s = *values[i];
    std::string number = std::to_string(i + 1) + " (" + s.question + ", --" + s.option + ")";
    if (i >= texts.values.size()) {
      std::string missing = i + 1 == values.size()
                                ? "value 11 is missing"
                                : "values " + std::to_string(i + 1) + " to 11 are missing";
      damage.push_back("posdata.cfg ends before value " + number + ": " + missing);
      for (std::size_t k = i; k < values.size(); ++k)
        values[k]->readable = values[k]->given;
      return;
    }
    std::string value = texts.values[i];
    double read = 0;
    if (s.kind == Kind::Integer || s.kind == Kind::Rate) {
      // Read as the program reads it: an integer is rounded, then must fit.
      bool isNumber = !programNumber(value, read);
      if (!isNumber ||
          (s.kind == Kind::Integer && !(std::round(read) >= -32768 && std::round(read) <= 32767))) {
        damage.push_back("posdata.cfg value " + number + " cannot be read: \"" +
                         terminalText(value) + "\"");
        s.readable = s.given;
        continue;
      }
      if (s.kind == Kind::Integer)
        value = std::to_string(static_cast<long>(std::round(read)));
    }
    if (!s.given)
      s.value = value;
  }
}

// The queue of the printer entry's spool script for a raw queue, or "".
std::string rawQueueOf(const std::vector<Setting>& settings) {
  std::optional<KnownScript> known = knownScriptOf(printerEntry(settings));
  return known && known->kind == ScriptKind::Raw ? known->queue : "";
}

// The printer settings of the values.
kv::PrinterSettings printerSettingsOf(const std::vector<Setting>& settings) {
  kv::PrinterSettings printers;
  printers.receiptWidth = std::stoi(setting(settings, "receipt-width").value);
  printers.reportPrinter = std::stoi(setting(settings, "report-printer").value);
  Pulse pulse = *readPulse(setting(settings, "drawer-pulse").value);
  printers.drawerPulseMode = pulse.mode;
  printers.drawerPulseOn = pulse.on;
  printers.drawerPulseOff = pulse.off;
  return printers;
}

// Reads the message, the next invoice number, the printer entry's queue and
// the printer settings.
void readOtherFiles(std::vector<Setting>& settings) {
  Setting& message = setting(settings, "message");
  if (kv::fileExists(kv::kMessageFileName)) {
    try {
      kv::DataReader reader(kv::kMessageFileName, kv::readWholeFile(kv::kMessageFileName));
      std::string value = reader.readText();
      if (!message.given)
        message.value = value;
    } catch (const FatalError& e) {
      damage.push_back(std::string("POSMSG.DAT cannot be read: ") + e.error);
      message.readable = message.given;
    }
  }
  Setting& next = setting(settings, "next-invoice");
  if (!next.given && kv::fileExists(kv::kInvoiceFileName)) {
    if (std::optional<int> last = kv::issuedInvoiceNumber(); last && *last < 32767)
      next.value = std::to_string(*last + 1);
  }
  if (Setting& queue = setting(settings, "printer-queue"); !queue.given)
    queue.value = rawQueueOf(settings);
  readPrinterSettings(settings);
}

// The values of posdata.cfg, in file order, as they are written.
std::vector<kv::ConfigurationValue> configurationValues(const std::vector<Setting>& settings) {
  std::vector<kv::ConfigurationValue> values;
  for (const Setting& s : settings)
    if (s.target == Target::Config)
      values.push_back({s.value, s.kind == Kind::Integer || s.kind == Kind::Rate});
  return values;
}

}  // namespace tillconf
