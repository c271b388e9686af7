// printers.cfg: reading and writing its text.
#include "shop/printer_settings.h"

#include <charconv>
#include <string_view>

namespace kv {
namespace {

// Reads a whole decimal number from `text`; false when it is not one.
bool readWhole(std::string_view text, int& value) {
  // An empty text is turned away before from_chars is given its pointers, so "receipt-width=" is a
  // line that does not read.
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The second half refuses trailing text: for "48x" from_chars yields 48 but stops at the x. A
  // leading space or plus sign is refused too, and a number too large for an int comes back as an
  // error.
  return error == std::errc() && end == text.data() + text.size();
}

bool validWidth(int width) { return width == 80 || width == 48 || width == 42 || width == 32; }
bool validMode(int mode) { return mode == 0 || mode == 1 || mode == 48 || mode == 49; }
bool validByte(int value) { return value >= 0 && value <= 255; }

// Reads "M,T1,T2" into the settings' drawer pulse.
bool readPulse(std::string_view text, PrinterSettings& settings) {
  std::size_t first = text.find(',');
  if (first == std::string_view::npos) return false;
  std::size_t second = text.find(',', first + 1);
  if (second == std::string_view::npos) return false;
  int mode = 0, on = 0, off = 0;
  // The third part runs to the end of the text, so "0,25,250,1" gives "250,1" there and is
  // refused.
  if (!readWhole(text.substr(0, first), mode) ||
      !readWhole(text.substr(first + 1, second - first - 1), on) ||
      !readWhole(text.substr(second + 1), off))
    return false;
  // The three numbers are stored after they have all passed, so a refused pulse leaves the
  // settings untouched.
  if (!validMode(mode) || !validByte(on) || !validByte(off)) return false;
  settings.drawerPulseMode = mode;
  settings.drawerPulseOn = on;
  settings.drawerPulseOff = off;
  return true;
}

// Applies one "name=value" line; false when it does not read.
bool applyLine(std::string_view line, PrinterSettings& settings) {
  // The name is compared exactly as it stands before the first equals sign: a space or a capital
  // letter in it makes it unknown.
  std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return false;
  std::string_view name = line.substr(0, equals);
  std::string_view value = line.substr(equals + 1);
  int number = 0;
  if (name == "receipt-width") {
    if (!readWhole(value, number) || !validWidth(number)) return false;
    settings.receiptWidth = number;
    return true;
  }
  if (name == "report-printer") {
    if (!readWhole(value, number) || number < 0 || number > 9) return false;
    settings.reportPrinter = number;
    return true;
  }
  if (name == "drawer-pulse") return readPulse(value, settings);
  // An unknown name is refused rather than skipped, so a misspelt setting cannot go unnoticed.
  return false;
}

}  // namespace

std::string printerSettingsText(const PrinterSettings& settings) {
  std::string text;
  text += "receipt-width=" + std::to_string(settings.receiptWidth) + "\r\n";
  text += "report-printer=" + std::to_string(settings.reportPrinter) + "\r\n";
  text += "drawer-pulse=" + std::to_string(settings.drawerPulseMode) + "," +
          std::to_string(settings.drawerPulseOn) + "," + std::to_string(settings.drawerPulseOff) +
          "\r\n";
  return text;
}

// Starts from the defaults and applies the lines in order, so the last of two lines with the same
// name wins. On success `error` is left as it was.
std::optional<PrinterSettings> parsePrinterSettings(const std::string& text, std::string& error) {
  PrinterSettings settings;
  std::size_t start = 0;
  int number = 0;
  while (start < text.size()) {
    ++number;
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    // A comment needs its # in the first column. A line holding just a space is not empty and is
    // refused.
    if (!line.empty() && line.front() != '#' && !applyLine(line, settings)) {
      error = "line " + std::to_string(number) + ": " + std::string(line);
      return std::nullopt;
    }
    // Steps over one line ending: CR LF, a lone CR or a lone LF. Taking CR LF as one keeps
    // `number` equal to the line a text editor shows.
    start = end;
    if (start < text.size() && text[start] == '\r') ++start;
    if (start < text.size() && text[start] == '\n') ++start;
  }
  return settings;
}

int reportPrinterNumber(const PrinterSettings& settings, int shopPrinter) {
  return settings.reportPrinter > 0 ? settings.reportPrinter : shopPrinter;
}

}  // namespace kv
