#include "tillconf/existing_files.h"

#include <cmath>

#include "files/data_file.h"
#include "numbers/errors.h"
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
  std::string contents;
  try {
    contents = kv::readWholeFile(kv::kConfigFileName);
  } catch (const FatalError& e) {
    damage.push_back(std::string("posdata.cfg cannot be read: ") + e.error);
    for (Setting* s : values)
      s->readable = s->given;
    return;
  }
  kv::DataReader reader(kv::kConfigFileName, contents);
  for (std::size_t i = 0; i < values.size(); ++i) {
    Setting& s = *values[i];
    std::string number = std::to_string(i + 1) + " (" + s.question + ", --" + s.option + ")";
    std::string value;
    try {
      value = reader.readText();
    } catch (const FatalError&) {
      std::string missing = i + 1 == values.size()
                                ? "value 11 is missing"
                                : "values " + std::to_string(i + 1) + " to 11 are missing";
      damage.push_back("posdata.cfg ends before value " + number + ": " + missing);
      for (std::size_t k = i; k < values.size(); ++k)
        values[k]->readable = values[k]->given;
      return;
    }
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

// The last invoice number issued, as invfile.dat holds it; nothing when the
// file is missing or cannot be read.
std::optional<int> lastInvoiceNumber() {
  try {
    kv::DataReader reader(kv::kInvoiceFileName, kv::readWholeFile(kv::kInvoiceFileName));
    return reader.readInteger();
  } catch (const FatalError&) {
    return std::nullopt;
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
    if (std::optional<int> last = lastInvoiceNumber(); last && *last < 32767)
      next.value = std::to_string(*last + 1);
  }
  if (Setting& queue = setting(settings, "printer-queue"); !queue.given)
    queue.value = rawQueueOf(settings);
  readPrinterSettings(settings);
}

// The configuration file: one value a line, texts in double quotes.
std::string configurationFile(const std::vector<Setting>& settings) {
  std::string file;
  for (const Setting& s : settings) {
    if (s.target != Target::Config)
      continue;
    if (s.kind == Kind::Integer || s.kind == Kind::Rate)
      file += s.value + "\r\n";
    else
      file += kv::writeFormLine({s.value});
  }
  return file;
}

}  // namespace tillconf
