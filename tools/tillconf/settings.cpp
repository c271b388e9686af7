#include "tillconf/settings.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "files/data_file.h"
#include "numbers/errors.h"
#include "platform/ascii.h"
#include "shop/printer_settings.h"
#include "shop/shop_files.h"
#include "tillconf/terminal_text.h"

namespace tillconf {

using kv::FatalError;

namespace {

// A whole number in first..last, as the program reads it.
std::optional<std::string> wholeNumber(const std::string& v, long first, long last) {
  std::size_t digits = !v.empty() && (v[0] == '+' || v[0] == '-') ? 1 : 0;
  if (v.size() == digits || v.find_first_not_of("0123456789", digits) != std::string::npos)
    return "a whole number is needed, got \"" + terminalText(v) + "\"";
  double n = 0;
  if (auto why = programNumber(v, n))
    return why;
  if (n < first || n > last)
    return "the number must lie in " + std::to_string(first) + ".." + std::to_string(last) +
           ", got " + v;
  return std::nullopt;
}

// The value of a whole number that wholeNumber took (a sign, then digits),
// read the same way in every locale.
long wholeValue(const std::string& v) {
  std::size_t at = !v.empty() && v[0] == '+' ? 1 : 0;
  long value = 0;
  std::from_chars(v.data() + at, v.data() + v.size(), value);
  return value;
}

}  // namespace

// The questions in the order they are asked; the Config ones in file order.
std::vector<Setting> defaultSettings() {
  using enum Kind;
  using enum Target;
  return {
      {"name", "Shop name", Text, Config, "My Shop"},
      {"address", "Street address", Text, Config, "1 Main Street"},
      {"city", "City", Text, Config, "Springfield"},
      {"state", "State", Text, Config, "IL"},
      {"zip", "Zip code", Text, Config, "62701"},
      {"phone", "Phone", Text, Config, "(555) 555-0100"},
      {"first-invoice", "Last invoice number before the first sale (-32768..32767)", Integer,
       Config, "1000"},
      {"next-invoice", "Number of the next invoice (-32767..32767)", NextInvoice, Invoice, ""},
      {"drawer", "Cash drawer attached (Y/N)", Drawer, Config, "N"},
      {"drawer-port", "Serial port number of the drawer (1..4, 1 for com1)", Port, Config, "1"},
      {"printer", "Printer number (1 for lpt1, -32768..32767)", Integer, Config, "1"},
      {"printer-queue", "CUPS queue the printer entry sends to", Queue, Printer, ""},
      {"text-queue", "CUPS text queue (an office printer) the printer entry sends to", Queue,
       Printer, ""},
      {"drawer-queue", "CUPS raw queue of the receipt printer whose kick opens the drawer", Queue,
       DrawerEntry, ""},
      {"receipt-width", "Receipt columns: 32, 42 or 48 for a receipt printer, 80", ReceiptWidth,
       PrinterSettings, "80"},
      {"report-printer", "Printer number of the reports (0: the shop's printer)", ReportPrinter,
       PrinterSettings, "0"},
      {"drawer-pulse", "Drawer kick ESC p M T1 T2 of --drawer-queue, as M,T1,T2", Pulse,
       PrinterSettings, "0,25,250"},
      {"tax-rate", "Tax rate as a fraction (0.06 for 6 percent)", Rate, Config, "0.06"},
      {"message", "Message printed on every invoice", Text, Message, "Thank you for your business"},
  };
}

Setting& setting(std::vector<Setting>& settings, const std::string& option) {
  for (Setting& s : settings)
    if (s.option == option)
      return s;
  throw std::logic_error("no setting " + option);
}
const Setting& setting(const std::vector<Setting>& settings, const std::string& option) {
  return setting(const_cast<std::vector<Setting>&>(settings), option);
}

// A number as the program reads it from posdata.cfg: a decimal number with
// an optional point and a D or E exponent. Sets `number`; why it is not
// one, or nothing.
std::optional<std::string> programNumber(const std::string& v, double& number) {
  // Separators would end the value early; no number holds them.
  if (v.find_first_of(",\"\r\n\x1a") != std::string::npos)
    return "a number is needed, got \"" + terminalText(v) + "\"";
  try {
    kv::DataReader reader(kv::kConfigFileName, v);
    number = reader.readDouble();
  } catch (const FatalError& e) {
    if (e.error == "Overflow")
      return "the number " + v + " is too large";
    return "a number is needed, got \"" + terminalText(v) + "\"";
  }
  return std::nullopt;
}

// A CUPS queue name that goes into the spool script as it stands.
bool isPlainQueueName(const std::string& v) {
  return !v.empty() && v.size() <= 127 &&
         v.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.-") ==
             std::string::npos;
}

// Reads "M,T1,T2" (M 0, 1, 48 or 49; T1 and T2 0-255); nothing when it is not one.
std::optional<Pulse> readPulse(const std::string& v) {
  std::string error;
  std::optional<kv::PrinterSettings> read =
      v.find_first_of("\r\n") == std::string::npos && std::count(v.begin(), v.end(), ',') == 2
          ? kv::parsePrinterSettings("drawer-pulse=" + v, error)
          : std::nullopt;
  if (!read)
    return std::nullopt;
  return Pulse{read->drawerPulseMode, read->drawerPulseOn, read->drawerPulseOff};
}

std::string pulseText(const Pulse& p) {
  return std::to_string(p.mode) + "," + std::to_string(p.on) + "," + std::to_string(p.off);
}

// Why a value (in the shop's character set) is refused, or nothing when it
// is good: every value accepted here is one the program reads and uses.
std::optional<std::string> refusal(const Setting& s, const std::string& v) {
  switch (s.kind) {
    case Kind::Text:
      for (char c : v)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
          return std::string("control characters cannot be stored in ") + s.question;
      if (v.find('"') != std::string::npos)
        return std::string("a double quote cannot be stored in ") + s.question;
      return std::nullopt;
    case Kind::Integer:
      return wholeNumber(v, -32768, 32767);
    case Kind::NextInvoice:
      if (v.empty())
        return std::nullopt;  // the invoice-number file stays as it is
      return wholeNumber(v, -32767, 32767);
    case Kind::Drawer:
      if (v == "Y" || v == "y" || v == "N" || v == "n")
        return std::nullopt;
      return "answer Y or N, got \"" + terminalText(v) + "\"";
    case Kind::Port:
      if (v.size() == 1 && v[0] >= '1' && v[0] <= '4')
        return std::nullopt;
      return "the drawer port is a number from 1 to 4 (com1..com4), got \"" + terminalText(v) +
             "\"";
    case Kind::Rate: {
      double r = 0;
      if (auto why = programNumber(v, r))
        return why;
      if (!(r >= 0 && r < 1))
        return "the tax rate is a fraction from 0 to below 1, got " + v;
      return std::nullopt;
    }
    case Kind::Queue:
      if (v.empty() || isPlainQueueName(v))
        return std::nullopt;  // empty: the printer entry stays as it is
      return "a CUPS queue name of letters, digits, \"_\", \".\" and \"-\" is needed, got \"" +
             terminalText(v) + "\"";
    case Kind::ReceiptWidth:
      if (v == "32" || v == "42" || v == "48" || v == "80")
        return std::nullopt;
      return "the receipt is 32, 42 or 48 columns wide (80: the invoice of a line printer), got "
             "\"" +
             terminalText(v) + "\"";
    case Kind::ReportPrinter:
      if (wholeNumber(v, 0, 9))
        return "the report printer is a printer number from 1 to 9 (lpt1..lpt9), or 0 for the "
               "shop's printer, got \"" +
               terminalText(v) + "\"";
      return std::nullopt;
    case Kind::Pulse:
      if (readPulse(v))
        return std::nullopt;
      return "the drawer pulse is M,T1,T2 with M 0, 1, 48 or 49 and T1, T2 from 0 to 255 "
             "(0,25,250 on most printers, 48,55,121 on others), got \"" +
             terminalText(v) + "\"";
  }
  return std::nullopt;
}

// Takes a typed value (in the terminal's character set) into `s`; why it is
// refused, or nothing.
std::optional<std::string> accept(Setting& s, const std::string& typed) {
  if (typed.empty() && (s.kind == Kind::NextInvoice || s.kind == Kind::Queue))
    return std::string("a value is needed");
  std::string stored;
  if (auto why = toShopText(typed, stored))
    return why;
  if (s.kind != Kind::Text) {
    std::size_t first = stored.find_first_not_of(' ');
    stored = first == std::string::npos
                 ? ""
                 : stored.substr(first, stored.find_last_not_of(' ') - first + 1);
  }
  if (auto why = refusal(s, stored))
    return why;
  if (s.kind == Kind::Integer || s.kind == Kind::ReportPrinter ||
      (s.kind == Kind::NextInvoice && !stored.empty()))
    stored = std::to_string(wholeValue(stored));
  if (s.kind == Kind::Pulse)
    stored = pulseText(*readPulse(stored));
  if (s.kind == Kind::Drawer)
    stored = std::string(1, kv::asciiUpper(stored[0]));
  s.value = stored;
  s.readable = true;
  return std::nullopt;
}

// The printer entry of printer number `printer` ("lpt1").
std::string printerEntry(const std::vector<Setting>& settings) {
  return "lpt" + setting(settings, "printer").value;
}

// The drawer entry of the drawer port ("com1").
std::string drawerEntry(const std::vector<Setting>& settings) {
  return "com" + setting(settings, "drawer-port").value;
}

}  // namespace tillconf
