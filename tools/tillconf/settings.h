// tillconf's values: each with its option, its question, its check and the
// file it goes to.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tillconf {

// How a value is checked.
enum class Kind {
  Text,
  Integer,
  Drawer,
  Port,
  Rate,
  NextInvoice,
  Queue,
  ReceiptWidth,
  ReportPrinter,
  Pulse
};
// The file a value goes to.
enum class Target { Config, Message, Invoice, Printer, DrawerEntry, PrinterSettings };

// One value: its option, its question, its check and its file.
struct Setting {
  const char* option;
  const char* question;
  Kind kind;
  Target target;
  std::string value;  // in the shop's character set (code page 437)
  bool given = false;
  bool readable = true;  // false: the existing file held no readable value
};

// The drawer kick ESC p M T1 T2.
struct Pulse {
  int mode = 0, on = 25, off = 250;
};

// The values in the order they are asked; the Config ones in file order.
std::vector<Setting> defaultSettings();
// The value of an option.
Setting& setting(std::vector<Setting>& settings, const std::string& option);
const Setting& setting(const std::vector<Setting>& settings, const std::string& option);

// The printer entry of the printer number ("lpt1").
std::string printerEntry(const std::vector<Setting>& settings);
// The drawer entry of the drawer port ("com1").
std::string drawerEntry(const std::vector<Setting>& settings);

// A number as the program reads it from posdata.cfg; sets `number`; why it
// is not one, or nothing.
std::optional<std::string> programNumber(const std::string& v, double& number);
// True for a CUPS queue name that goes into a command as it stands.
bool isPlainQueueName(const std::string& v);
// Reads "M,T1,T2" (M 0, 1, 48 or 49; T1 and T2 0-255); nothing when it is not one.
std::optional<Pulse> readPulse(const std::string& v);
// The drawer kick as "M,T1,T2".
std::string pulseText(const Pulse& p);

// Why a value (in the shop's character set) is refused, or nothing.
std::optional<std::string> refusal(const Setting& s, const std::string& v);
// Takes a typed value (in the terminal's character set) into `s`; why it is
// refused, or nothing.
std::optional<std::string> accept(Setting& s, const std::string& typed);

}  // namespace tillconf
