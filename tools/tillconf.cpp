// tillconf: writes the shop's configuration (posdata.cfg) and invoice
// message (POSMSG.DAT) in the current directory, asking for each value
// with the current one as the default, or from options for scripts. It
// also sets the next invoice number (invfile.dat) and makes the printer
// entry a spool script for a CUPS queue.
#include <fcntl.h>
#include <getopt.h>
#include <langinfo.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "console/data_file.h"
#include "console/errors.h"
#include "console/format.h"
#include "console/safe_file.h"
#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/program_search.h"
#include "shop/installation.h"
#include "shop/printer_settings.h"
#include "shop/printer_settings_file.h"
#include "shop/shop_files.h"
#include "shop/shop_lock.h"

extern char** environ;

namespace {

using kv::FatalError;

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

// ---- the terminal's character set and the shop's -------------------------

// True when the terminal speaks UTF-8, else the locale's own character set.
bool terminalIsUtf8 = true;

// Takes the terminal's character set from the locale. As in the program, a
// locale with none of its own (C, POSIX: plain ASCII) counts as UTF-8.
void chooseTerminalCharacterSet() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  terminalIsUtf8 =
      std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "ANSI_X3.4-1968") == 0;
}

// The characters of a UTF-8 text; nothing when it is not valid UTF-8.
std::optional<std::u32string> decodeUtf8(const std::string& bytes) {
  std::u32string out;
  for (std::size_t k = 0; k < bytes.size();) {
    auto byte = static_cast<unsigned char>(bytes[k]);
    int length = byte < 0x80                   ? 1
                 : byte >= 0xC2 && byte < 0xE0 ? 2
                 : byte >= 0xE0 && byte < 0xF0 ? 3
                 : byte >= 0xF0 && byte < 0xF5 ? 4
                                               : 0;
    if (length == 0 || k + length > bytes.size())
      return std::nullopt;
    char32_t c = length == 1 ? byte : byte & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
      auto next = static_cast<unsigned char>(bytes[k + i]);
      if ((next & 0xC0) != 0x80)
        return std::nullopt;
      c = (c << 6) | (next & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
      return std::nullopt;
    out += c;
    k += length;
  }
  return out;
}

// The characters of a text typed at the terminal; nothing when it is not
// text of the terminal's character set.
std::optional<std::u32string> decodeTerminalText(const std::string& bytes) {
  if (terminalIsUtf8)
    return decodeUtf8(bytes);
  std::u32string out;
  std::mbstate_t state{};
  for (std::size_t k = 0; k < bytes.size();) {
    wchar_t c;
    std::size_t n = std::mbrtowc(&c, bytes.data() + k, bytes.size() - k, &state);
    if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2))
      return std::nullopt;
    out += static_cast<char32_t>(c);
    k += n == 0 ? 1 : n;
  }
  return out;
}

// One character in the terminal's character set ("?" when it has none).
std::string terminalCharacter(char32_t c) {
  std::string out;
  if (terminalIsUtf8) {
    kv::appendUtf8(out, c);
    return out;
  }
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  std::size_t n = std::wcrtomb(bytes, static_cast<wchar_t>(c), &state);
  return n == static_cast<std::size_t>(-1) ? "?" : std::string(bytes, n);
}

// A stored text as the terminal shows it, glyph for glyph.
std::string terminalText(const std::string& stored) {
  std::string out;
  for (char byte : stored)
    out += terminalCharacter(kv::cp437Glyph(static_cast<unsigned char>(byte)));
  return out;
}

// True for the characters that are no text: C0 and C1 controls and Delete
// (Esc, Tab, and the escape sequences of keys such as the arrows).
bool isControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

// Converts a typed text to the shop's character set with the program's own
// table; why it cannot be, or nothing.
std::optional<std::string> toShopText(const std::string& typed, std::string& stored) {
  std::optional<std::u32string> characters = decodeTerminalText(typed);
  if (!characters)
    return std::string("it is not text in the terminal's character set (") +
           (terminalIsUtf8 ? "UTF-8" : nl_langinfo(CODESET)) + ")";
  stored.clear();
  for (char32_t c : *characters) {
    if (isControl(c))
      return "control characters (such as Esc, Tab or the keys Up, Down, Left, Right) cannot be "
             "stored";
    int code = kv::cp437FromUnicode(c);
    if (code < 0)
      return "\"" + terminalCharacter(c) +
             "\" is not in the shop's character set (code page 437) and cannot be stored";
    stored += static_cast<char>(code);
  }
  return std::nullopt;
}

// ---- the value checks --------------------------------------------------------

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

// A CUPS queue name that goes into the spool script as it stands.
bool isPlainQueueName(const std::string& v) {
  return !v.empty() && v.size() <= 127 &&
         v.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.-") ==
             std::string::npos;
}

// The drawer kick ESC p M T1 T2.
struct Pulse {
  int mode = 0, on = 25, off = 250;
};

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
    stored = std::to_string(std::stol(stored));
  if (s.kind == Kind::Pulse)
    stored = pulseText(*readPulse(stored));
  if (s.kind == Kind::Drawer)
    stored = std::string(1, kv::asciiUpper(stored[0]));
  s.value = stored;
  s.readable = true;
  return std::nullopt;
}

// ---- the existing files ------------------------------------------------------

// What of the existing configuration could not be read, one line each.
std::vector<std::string> damage;

// ---- the commands for CUPS ---------------------------------------------------

// The CUPS client commands and iconv, by the absolute paths a command names.
struct Programs {
  std::string lpstat, lp, iconv;
};

// True for a path a script names as it stands, without quotes.
bool isPlainPath(const std::string& path) {
  return !path.empty() && path[0] == '/' &&
         path.find_first_not_of(
             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./+-") ==
             std::string::npos;
}

// Finds lpstat, lp and iconv on PATH, each only where no other user can
// change it; why they cannot be used, or nothing.
std::optional<std::string> findPrograms(Programs& programs) {
  std::string searchPath = kv::processSearchPath();
  struct Wanted {
    const char* name;
    std::string* path;
  };
  std::string missing, refused;
  for (Wanted w : {Wanted{"lpstat", &programs.lpstat}, Wanted{"lp", &programs.lp},
                   Wanted{"iconv", &programs.iconv}}) {
    kv::FoundProgram found = kv::findProgram(w.name, searchPath);
    if (!found.path.empty() && !isPlainPath(found.path))
      found = {"", found.path + " has characters a command cannot name safely"};
    *w.path = found.path;
    if (found.path.empty() && !found.refused.empty() && refused.empty())
      refused = std::string(w.name) + " is not used: " + found.refused +
                " (and there is no other " + w.name + " on PATH)";
    else if (found.path.empty() && std::string(w.name) != "iconv")
      missing += std::string(missing.empty() ? "" : ", ") + w.name;
  }
  if (!refused.empty())
    return refused;
  if (!missing.empty())
    return std::string("the CUPS client commands (lpstat, lp) are not installed");
  return std::nullopt;
}

// The first lines of every command: a paused queue (cupsdisable) is a fault
// that sends nothing, and a queue CUPS cannot tell about is one too.
std::string queueCheck(const Programs& p, const std::string& queue) {
  return "state=$(LC_ALL=C " + p.lpstat + " -p '" + queue + "') || exit 1\n" +
         "case $state in\n\"printer " + queue + " disabled\"*)\n  echo 'queue " + queue +
         " is paused: cupsenable " + queue + "' >&2\n  exit 1 ;;\nesac\n";
}

// The spool script for a raw CUPS queue with a plain name: the printer gets
// the program's code page 437 bytes as they are.
std::string spoolScript(const Programs& p, const std::string& queue) {
  return "#!/bin/sh\n# Each print job to the raw CUPS queue " + queue +
         ", unless the queue is paused.\n" + queueCheck(p, queue) + "exec " + p.lp + " -d '" +
         queue + "' -o raw\n";
}

// The spool script for a text queue (an office printer that CUPS lays out on
// pages): each job converted from code page 437 to UTF-8 first.
std::string textSpoolScript(const Programs& p, const std::string& queue) {
  return "#!/bin/sh\n# Each print job from code page 437 to UTF-8, laid out by CUPS, unless the "
         "queue is paused.\n" +
         queueCheck(p, queue) + p.iconv + " -f CP437 -t UTF-8 | " + p.lp + " -d '" + queue + "'\n";
}

// The kick's bytes as printf writes them: \033p and three octal bytes.
std::string pulseBytes(const Pulse& pulse) {
  char bytes[32];
  std::snprintf(bytes, sizeof bytes, "\\033p\\%03o\\%03o\\%03o", pulse.mode, pulse.on, pulse.off);
  return bytes;
}

// The drawer command for a drawer on a receipt printer's raw queue: the
// printer's drawer kick (ESC p M T1 T2) once per opening.
std::string drawerScript(const Programs& p, const std::string& queue, const Pulse& pulse) {
  return "#!/bin/sh\n# The receipt printer's drawer kick: ESC p " + std::to_string(pulse.mode) +
         " " + std::to_string(pulse.on) + " " + std::to_string(pulse.off) +
         ", unless the queue is paused.\n" + queueCheck(p, queue) + "printf '" + pulseBytes(pulse) +
         "' | " + p.lp + " -d '" + queue + "' -o raw\n";
}

// The commands earlier versions wrote, which found lp and iconv on PATH.
std::string olderSpoolScript(const std::string& queue) {
  return "#!/bin/sh\nexec lp -d '" + queue + "' -o raw\n";
}
std::string olderTextSpoolScript(const std::string& queue) {
  return "#!/bin/sh\n# Each print job from code page 437 to UTF-8, laid out by CUPS.\n"
         "iconv -f CP437 -t UTF-8 | lp -d '" +
         queue + "'\n";
}
std::string olderDrawerScript(const std::string& queue) {
  return "#!/bin/sh\n# The receipt printer's drawer kick: ESC p 0 25 250.\n"
         "printf '\\033p\\000\\031\\372' | lp -d '" +
         queue + "' -o raw\n";
}

enum class ScriptKind { Raw, Text, Drawer };

// A command tillconf wrote, as read back.
struct KnownScript {
  ScriptKind kind;
  std::string queue;
  Pulse pulse;
  bool older = false;  // written by an earlier version (lp found on PATH)
};

// The text between the first `before` in `text` and the next `after`.
std::string between(const std::string& text, const std::string& before, const std::string& after) {
  std::size_t start = text.find(before);
  if (start == std::string::npos)
    return {};
  start += before.size();
  std::size_t end = text.find(after, start);
  return end == std::string::npos ? std::string() : text.substr(start, end - start);
}

// The drawer kick of a printf argument "\033p\MMM\TTT\TTT".
std::optional<Pulse> pulseOfBytes(const std::string& bytes) {
  unsigned mode = 0, on = 0, off = 0;
  char end = 0;
  if (bytes.size() != 17 ||
      std::sscanf(bytes.c_str(), "\\033p\\%3o\\%3o\\%3o%c", &mode, &on, &off, &end) != 3)
    return std::nullopt;
  Pulse pulse{static_cast<int>(mode), static_cast<int>(on), static_cast<int>(off)};
  if (pulseBytes(pulse) != bytes || !readPulse(pulseText(pulse)))
    return std::nullopt;
  return pulse;
}

// What a command is when tillconf wrote it, this version or an earlier one;
// nothing for any other file (a command a user wrote is never taken for one).
std::optional<KnownScript> recogniseScript(const std::string& script) {
  std::size_t lastStart = script.size() < 2 ? 0 : script.rfind('\n', script.size() - 2) + 1;
  std::string last = script.substr(lastStart);
  std::string queue = between(last, "-d '", "'");
  if (!isPlainQueueName(queue))
    return std::nullopt;
  Programs p;
  p.lpstat = between(script, "state=$(LC_ALL=C ", " -p '");
  p.lp = between(last, last.rfind("exec ", 0) == 0 ? "exec " : "| ", " -d '");
  p.iconv = last.substr(0, last.find(' '));
  std::optional<Pulse> pulse = pulseOfBytes(between(last, "printf '", "'"));
  bool plain = isPlainPath(p.lpstat) && isPlainPath(p.lp);
  if (script == olderSpoolScript(queue))
    return KnownScript{ScriptKind::Raw, queue, {}, true};
  if (script == olderTextSpoolScript(queue))
    return KnownScript{ScriptKind::Text, queue, {}, true};
  if (script == olderDrawerScript(queue))
    return KnownScript{ScriptKind::Drawer, queue, {}, true};
  if (plain && script == spoolScript(p, queue))
    return KnownScript{ScriptKind::Raw, queue, {}, false};
  if (plain && isPlainPath(p.iconv) && script == textSpoolScript(p, queue))
    return KnownScript{ScriptKind::Text, queue, {}, false};
  if (plain && pulse && script == drawerScript(p, queue, *pulse))
    return KnownScript{ScriptKind::Drawer, queue, *pulse, false};
  return std::nullopt;
}

// The command of the shop directory's entry `entry` that tillconf wrote, or nothing.
std::optional<KnownScript> knownScriptOf(const std::string& entry) {
  std::string name = kv::shopFileName(entry);
  struct stat st;
  if (::lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 4096)
    return std::nullopt;
  try {
    return recogniseScript(kv::readWholeFile(name));
  } catch (const FatalError&) {
    return std::nullopt;
  }
}

// The printer entry of printer number `printer` ("lpt1").
std::string printerEntry(const std::vector<Setting>& settings) {
  return "lpt" + setting(settings, "printer").value;
}

// The drawer entry of the drawer port ("com1").
std::string drawerEntry(const std::vector<Setting>& settings) {
  return "com" + setting(settings, "drawer-port").value;
}

// Why CUPS cannot take jobs for `queue`, in one line; nothing when it knows it.
std::optional<std::string> queueUnknown(const Programs& programs, const std::string& queue) {
  pid_t child = -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string program = programs.lpstat, flag = "-p";
  std::string name = queue;
  char* argv[] = {program.data(), flag.data(), name.data(), nullptr};
  // By its absolute path: neither PATH nor a shell is asked.
  int rc = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    return programs.lpstat + " cannot be run: " + std::strerror(rc);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
    return std::nullopt;
  return "CUPS knows no queue " + queue + " (lpstat -p " + queue + ")";
}

// Why the shop directory is no place for a command: nothing when only its
// owner can write it (or it has the sticky bit).
std::optional<std::string> commandFolderRefusal(const std::string& entry) {
  struct stat st;
  if (::stat(".", &st) != 0)
    return "the shop directory cannot be read";
  if ((st.st_mode & S_ISVTX) == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return std::string("the shop directory is writable by ") +
           ((st.st_mode & S_IWOTH) != 0 ? "others" : "its group") + ", so " + entry +
           " would not be run; make it writable by its owner only (chmod go-w .)";
  return std::nullopt;
}

// Replaces a command of the shop directory: written whole to a temporary file
// that only its owner can write, mode 0755, flushed, then renamed over the entry.
void replaceCommand(const std::string& entry, const std::string& contents) {
  std::string name = kv::shopFileName(entry);
  std::string temporary = "." + name + ".XXXXXX";
  int fd = ::mkstemp(temporary.data());
  if (fd < 0)
    kv::failWithErrno(errno, entry);
  bool written =
      ::fchmod(fd, 0755) == 0 &&
      ::write(fd, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size()) &&
      ::fsync(fd) == 0;
  int err = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    err = errno;
  }
  if (!written || ::rename(temporary.c_str(), name.c_str()) != 0) {
    if (written)
      err = errno;
    ::unlink(temporary.c_str());
    kv::failWithErrno(err, entry);
  }
}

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

// Why the printer entry cannot become a spool script, or nothing.
std::optional<std::string> printerEntryRefusal(const std::string& entry) {
  std::string name = kv::shopFileName(entry);
  struct stat st;
  if (::lstat(name.c_str(), &st) != 0)
    return std::nullopt;
  if (!S_ISREG(st.st_mode))
    return name + " is not a plain file (a link, a device or a pipe); remove it first";
  if (st.st_size == 0)
    return std::nullopt;
  std::string contents = kv::readWholeFile(name);
  if (contents.rfind("#!", 0) != 0)
    return name + " holds printed output; move it away first";
  return std::nullopt;
}

// Why the commands cannot be written with the programs they name: nothing
// when lpstat and lp (and iconv for a text queue) are found.
std::optional<std::string> programsRefusal(Programs& programs, bool textQueue) {
  if (auto why = findPrograms(programs))
    return why;
  if (textQueue && programs.iconv.empty())
    return std::string("iconv is not installed");
  return std::nullopt;
}

// Why the queue of `q` cannot be given to the command `entry`, checked as
// the command would be written: the shop directory, the entry, the
// programs, and CUPS's own word on the queue; nothing when it can.
std::optional<std::string> queueRefusal(const Setting& q,
                                        const std::string& entry,
                                        Programs& programs) {
  if (auto why = commandFolderRefusal(entry))
    return "--" + std::string(q.option) + " refused: " + *why;
  if (auto why = printerEntryRefusal(entry))
    return "--" + std::string(q.option) + " refused: " + *why;
  if (auto why = programsRefusal(programs, std::string(q.option) == "text-queue"))
    return "--" + std::string(q.option) + "=" + q.value + " refused: " + *why;
  if (auto why = queueUnknown(programs, q.value))
    return "--" + std::string(q.option) + "=" + q.value + " refused: " + *why;
  return std::nullopt;
}

// ---- the questions -----------------------------------------------------------

// The default a question shows.
std::string shownDefault(const Setting& s) {
  if (!s.readable)
    return "not readable, type it";
  if (s.value.empty() && s.kind == Kind::NextInvoice) {
    std::optional<int> last = lastInvoiceNumber();
    if (!last)
      return "invfile.dat cannot be read; Enter leaves it";
    return "none left after " + std::to_string(*last) + "; Enter leaves it";
  }
  if (s.value.empty() && s.kind == Kind::Queue)
    return "none; Enter leaves it";
  return terminalText(s.value);
}

// True when a question is asked of this shop.
bool isAsked(const Setting& s, const std::vector<Setting>& settings) {
  if (s.given)
    return false;
  // The next invoice number is asked only of a shop that has issued one.
  if (s.kind == Kind::NextInvoice)
    return kv::fileExists(kv::kInvoiceFileName);
  // The drawer's port only of a shop with a drawer.
  if (s.kind == Kind::Port)
    return setting(settings, "drawer").value == "Y";
  // The text queue, the drawer's queue and the printer settings are options only.
  if (s.kind == Kind::Queue)
    return std::string(s.option) == "printer-queue";
  return s.target != Target::PrinterSettings;
}

// Asks for every value not given as an option, each checked when it is given.
bool askQuestions(std::vector<Setting>& settings) {
  for (Setting& s : settings) {
    if (!isAsked(s, settings))
      continue;
    // The queue of the printer entry as the printer number answered names it.
    if (s.kind == Kind::Queue)
      s.value = rawQueueOf(settings);
    for (;;) {
      std::cout << s.question;
      if (s.kind == Kind::Queue)
        std::cout << " (" << printerEntry(settings) << ")";
      std::cout << " [" << shownDefault(s) << "]: " << std::flush;
      std::string answer;
      if (!std::getline(std::cin, answer))
        return false;
      if (!answer.empty() && answer.back() == '\r')
        answer.pop_back();
      if (answer.empty() && !s.readable) {
        std::cout << "Refused: the current value cannot be read; type one.\n";
        continue;
      }
      // Enter keeps the current value; the next invoice number and the
      // queue are written only when one is typed.
      Setting before = s;
      std::optional<std::string> why = answer.empty() ? refusal(s, s.value) : accept(s, answer);
      Programs programs;
      if (!why && !answer.empty() && s.kind == Kind::Queue) {
        why = queueRefusal(s, printerEntry(settings), programs);
        if (why)
          why = why->substr(why->find(" refused: ") + 10);
      }
      if (why) {
        s = before;
        std::cout << "Refused: " << *why << ".\n";
        continue;
      }
      if (!answer.empty())
        s.given = true;
      break;
    }
  }
  return true;
}

// ---- the files written ---------------------------------------------------------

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

// True when a value of `target` could not be read and is not given.
bool unreadable(const std::vector<Setting>& settings, Target target) {
  for (const Setting& s : settings)
    if (s.target == target && !s.readable)
      return true;
  return false;
}

// True when some value of `target` is given as an option (or answered).
bool anyGiven(const std::vector<Setting>& settings, Target target) {
  for (const Setting& s : settings)
    if (s.target == target && s.given)
      return true;
  return false;
}

// Says what the first invoice number does in a shop that has invfile.dat.
void explainFirstInvoice() {
  std::optional<int> last = lastInvoiceNumber();
  std::cerr << "tillconf: invfile.dat already exists, so the first invoice number changes "
               "nothing in this shop (it is used only when a new shop's files are made); ";
  if (last && *last < 32767)
    std::cerr << "the next invoice is still " << *last + 1 << ". ";
  else if (last)
    std::cerr << "invoice number 32767, the last there is, has been issued. ";
  else
    std::cerr << "the next invoice number stays as invfile.dat holds it. ";
  std::cerr << "To change it: tillconf --next-invoice=N\n";
}

// A command to be written into the shop directory.
struct Command {
  std::string entry;     // lptN or comN
  std::string contents;  // the script
  std::string said;      // the line that says what it does
};

// The commands this run writes, after every check: the queues given, the
// drawer command again for a new drawer pulse, and, when the questions are
// answered, the commands of an earlier version in the form of this one.
// Why they cannot be written, or nothing.
std::optional<std::string> plannedCommands(const std::vector<Setting>& settings,
                                           bool questionnaire,
                                           std::vector<Command>& commands) {
  const Setting& rawQueue = setting(settings, "printer-queue");
  const Setting& textQueue = setting(settings, "text-queue");
  const Setting& drawerQueue = setting(settings, "drawer-queue");
  const Setting& pulseSetting = setting(settings, "drawer-pulse");
  std::string entry = printerEntry(settings);
  std::string drawer = drawerEntry(settings);
  Programs programs;
  for (const Setting* q : {&rawQueue, &textQueue, &drawerQueue}) {
    if (!q->given || q->value.empty())
      continue;
    if (auto why = queueRefusal(*q, q == &drawerQueue ? drawer : entry, programs))
      return why;
  }
  bool programsFound = !programs.lp.empty();
  auto ensurePrograms = [&](const std::string& command, bool text) -> std::optional<std::string> {
    if (programsFound && (!text || !programs.iconv.empty()))
      return std::nullopt;
    if (auto why = programsRefusal(programs, text))
      return command + " cannot be written: " + *why;
    programsFound = true;
    return std::nullopt;
  };
  Pulse pulse = readPulse(pulseSetting.value).value_or(Pulse{});
  bool writeRaw = rawQueue.given && !rawQueue.value.empty();
  bool writeText = textQueue.given && !textQueue.value.empty();
  if (writeRaw || writeText) {
    const Setting& q = writeText ? textQueue : rawQueue;
    commands.push_back(
        {entry, writeText ? textSpoolScript(programs, q.value) : spoolScript(programs, q.value),
         entry + " written: every print job goes to the CUPS " +
             (writeText ? "text queue " : "queue ") + q.value +
             (writeText ? ", converted to UTF-8" : "") + "."});
  } else if (std::optional<KnownScript> known = knownScriptOf(entry);
             questionnaire && known && known->older && known->kind != ScriptKind::Drawer) {
    bool text = known->kind == ScriptKind::Text;
    if (auto why = ensurePrograms(entry, text))
      std::cerr << "tillconf: " << entry << " is left as it is, finding lp through PATH: " << *why
                << ".\n";
    else
      commands.push_back(
          {entry,
           text ? textSpoolScript(programs, known->queue) : spoolScript(programs, known->queue),
           entry + " written anew for the CUPS queue " + known->queue + ": it names " +
               programs.lp + " by its full path."});
  }
  std::optional<KnownScript> known = knownScriptOf(drawer);
  if (known && known->kind != ScriptKind::Drawer)
    known.reset();
  bool newKick = drawerQueue.given && !drawerQueue.value.empty();
  if (newKick && !pulseSetting.readable)
    return "--drawer-queue refused: the drawer pulse of printers.cfg cannot be read; give it with "
           "--drawer-pulse";
  if (newKick) {
    commands.push_back({drawer, drawerScript(programs, drawerQueue.value, pulse),
                        drawer + " written: the drawer opens on the kick of the printer on the " +
                            "CUPS queue " + drawerQueue.value + " (ESC p " +
                            std::to_string(pulse.mode) + " " + std::to_string(pulse.on) + " " +
                            std::to_string(pulse.off) + ")."});
  } else if (known && pulseSetting.given) {
    if (auto why = ensurePrograms(drawer, false))
      return why;
    commands.push_back({drawer, drawerScript(programs, known->queue, pulse),
                        drawer + " written anew: the kick ESC p " + std::to_string(pulse.mode) +
                            " " + std::to_string(pulse.on) + " " + std::to_string(pulse.off) +
                            " to the CUPS queue " + known->queue + "."});
  } else if (known && questionnaire && known->older) {
    Pulse kick = known->pulse;
    if (auto why = ensurePrograms(drawer, false))
      std::cerr << "tillconf: " << drawer << " is left as it is, finding lp through PATH: " << *why
                << ".\n";
    else
      commands.push_back({drawer, drawerScript(programs, known->queue, kick),
                          drawer + " written anew: the kick ESC p " + std::to_string(kick.mode) +
                              " " + std::to_string(kick.on) + " " + std::to_string(kick.off) +
                              " to the CUPS queue " + known->queue + "."});
  }
  for (const Command& c : commands)
    if (auto why = printerEntryRefusal(c.entry))
      return c.entry + " cannot be written: " + *why;
  return std::nullopt;
}

// Reads the existing files, asks or checks, and writes the files.
int run(std::vector<Setting>& settings, bool batch) {
  bool shopExists = kv::fileExists(kv::kConfigFileName);
  bool optionsGiven =
      std::any_of(settings.begin(), settings.end(), [](const Setting& s) { return s.given; });
  // Options change the settings they name, without questions.
  bool questionnaire = !batch && !optionsGiven;
  if (!shopExists && !batch && optionsGiven) {
    std::cerr << "tillconf: this folder holds no shop (no posdata.cfg): set the shop up first "
                 "with tillconf without options, which asks for every value, or with --batch "
                 "and the values as options. Nothing written.\n";
    return 1;
  }
  readExistingConfiguration(settings);
  readOtherFiles(settings);
  for (const std::string& line : damage)
    std::cerr << "tillconf: " << line << "\n";
  // A new shop gets both files; an existing one the files of the values given.
  bool writeConfig = questionnaire || !shopExists || anyGiven(settings, Target::Config);
  bool writeMessage = questionnaire || !shopExists || anyGiven(settings, Target::Message);
  bool writePrinters = anyGiven(settings, Target::PrinterSettings);
  auto written = [&](Target t) {
    return (t == Target::Config && writeConfig) || (t == Target::Message && writeMessage) ||
           (t == Target::PrinterSettings && writePrinters);
  };
  if (!questionnaire) {
    for (Target t : {Target::Config, Target::Message, Target::PrinterSettings}) {
      if (written(t) && unreadable(settings, t)) {
        std::cerr << "tillconf: nothing written; give every value of "
                  << (t == Target::Config    ? "posdata.cfg"
                      : t == Target::Message ? "POSMSG.DAT"
                                             : "printers.cfg")
                  << " as an option, or run tillconf without options to answer the "
                     "questions.\n";
        return 1;
      }
    }
    for (const Setting& s : settings) {
      if (s.given || !written(s.target))
        continue;
      if (auto why = refusal(s, s.value)) {
        std::cerr << "tillconf: the current " << s.option << " is refused: " << *why << ".\n";
        return 2;
      }
    }
  }
  Setting& first = setting(settings, "first-invoice");
  std::string firstBefore = first.value;
  if (questionnaire && !askQuestions(settings)) {
    std::cerr << "tillconf: no answer; nothing written.\n";
    return 1;
  }
  const Setting& next = setting(settings, "next-invoice");
  bool writeNext = next.given && !next.value.empty();
  if (setting(settings, "printer-queue").given &&
      !setting(settings, "printer-queue").value.empty() && setting(settings, "text-queue").given &&
      !setting(settings, "text-queue").value.empty()) {
    std::cerr << "tillconf: give one of --printer-queue and --text-queue. Nothing written.\n";
    return 2;
  }
  try {
    std::vector<Command> commands;
    if (auto why = plannedCommands(settings, questionnaire, commands)) {
      std::cerr << "tillconf: " << *why << ". Nothing written.\n";
      return 1;
    }
    if (writeConfig)
      kv::replaceFile(kv::kConfigFileName, configurationFile(settings));
    if (writeMessage)
      kv::replaceFile(kv::kMessageFileName,
                      kv::writeFormLine({setting(settings, "message").value}));
    if (writeConfig || writeMessage)
      std::cout << "Configuration written to "
                << (writeConfig && writeMessage ? "posdata.cfg and POSMSG.DAT"
                    : writeConfig               ? "posdata.cfg"
                                                : "POSMSG.DAT")
                << ".\n";
    if (writePrinters) {
      kv::PrinterSettings printers = printerSettingsOf(settings);
      kv::writePrinterSettingsFile(printers);
      std::cout << "printers.cfg written: invoices " << printers.receiptWidth
                << " columns wide, reports to "
                << (printers.reportPrinter == 0 ? "the shop's printer"
                                                : "lpt" + std::to_string(printers.reportPrinter))
                << ", drawer kick ESC p " << printers.drawerPulseMode << " "
                << printers.drawerPulseOn << " " << printers.drawerPulseOff << ".\n";
    }
    if (writeNext) {
      // The file holds the last number issued, in the program's write form.
      kv::replaceFile(kv::kInvoiceFileName, kv::writeFormLine({std::stod(next.value) - 1}));
      std::cout << "invfile.dat written: the next invoice is number " << next.value << ".\n";
    } else if ((first.given || first.value != firstBefore) &&
               kv::fileExists(kv::kInvoiceFileName)) {
      explainFirstInvoice();
    }
    for (const Command& c : commands) {
      replaceCommand(c.entry, c.contents);
      std::cout << c.said << "\n";
    }
    if (!writeConfig && !writeMessage && !writePrinters && !writeNext && commands.empty())
      std::cout << "Nothing to change: no value given.\n";
  } catch (const FatalError& e) {
    std::cerr << "tillconf: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

void printHelp() {
  std::cout << "Usage: tillconf [OPTION]...\n"
               "Writes the shop's configuration (posdata.cfg), invoice message (POSMSG.DAT)\n"
               "and printer settings (printers.cfg) in the current directory. Without options\n"
               "it asks for each value, with the current value (from the existing files) as\n"
               "the default. In a shop that is set up, options change the settings they name\n"
               "and nothing else, without questions; a new shop is set up by the questions,\n"
               "or with --batch and the values as options.\n\n";
  // Every description starts in one column.
  auto line = [](const std::string& option, const char* description) {
    std::cout << "  " << option << std::string(24 - option.size(), ' ') << description << "\n";
  };
  for (const Setting& s : defaultSettings())
    line(std::string("--") + s.option + "=VALUE", s.question);
  line("--batch", "ask nothing, also in a new shop: the default");
  line("", "(or current value) of every value not given");
  line("--help", "show this help and exit");
  line("--version", "show the version and exit");
}

}  // namespace

int main(int argc, char** argv) {
  chooseTerminalCharacterSet();
  std::vector<Setting> settings = defaultSettings();
  std::vector<option> options;
  for (const Setting& s : settings)
    options.push_back({s.option, required_argument, nullptr, 0});
  options.push_back({"batch", no_argument, nullptr, 0});
  options.push_back({"help", no_argument, nullptr, 0});
  options.push_back({"version", no_argument, nullptr, 0});
  options.push_back({nullptr, 0, nullptr, 0});

  bool batch = false;
  int index = 0;
  int c;
  while ((c = getopt_long(argc, argv, "", options.data(), &index)) != -1) {
    if (c != 0) {
      std::cerr << "Try 'tillconf --help'.\n";
      return 2;
    }
    std::string name = options[index].name;
    if (name == "help") {
      printHelp();
      return 0;
    }
    if (name == "version") {
      std::cout << "tillconf (Kassavander) " << kv::programVersion() << "\n";
      return 0;
    }
    if (name == "batch") {
      batch = true;
      continue;
    }
    Setting& s = settings[index];
    if (auto why = accept(s, optarg)) {
      std::cerr << "tillconf: --" << s.option << " refused: " << *why << ".\n";
      return 2;
    }
    s.given = true;
  }
  if (optind < argc) {
    std::cerr << "tillconf: unexpected argument \"" << argv[optind]
              << "\". Try 'tillconf --help'.\n";
    return 2;
  }
  try {
    if (!kv::takeShopLock()) {
      std::cerr << "tillconf: Kassavander (or another tillconf) is running in this shop "
                   "directory; end it first. Nothing written.\n";
      return 1;
    }
  } catch (const FatalError& e) {
    std::cerr << "tillconf: " << e.what() << "\n";
    return 1;
  }
  return run(settings, batch);
}
