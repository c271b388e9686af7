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
#include "shop/installation.h"
#include "shop/shop_files.h"
#include "shop/shop_lock.h"

extern char** environ;

namespace {

using kv::FatalError;

enum class Kind { Text, Integer, Drawer, Port, Rate, NextInvoice, Queue };
// The file a value goes to.
enum class Target { Config, Message, Invoice, Printer, DrawerEntry };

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
  if (s.kind == Kind::Integer || (s.kind == Kind::NextInvoice && !stored.empty()))
    stored = std::to_string(std::stol(stored));
  if (s.kind == Kind::Drawer)
    stored = std::string(1, kv::asciiUpper(stored[0]));
  s.value = stored;
  s.readable = true;
  return std::nullopt;
}

// ---- the existing files ------------------------------------------------------

// What of the existing configuration could not be read, one line each.
std::vector<std::string> damage;

// The printer entry of printer number `printer` ("lpt1").
std::string printerEntry(const std::vector<Setting>& settings) {
  for (const Setting& s : settings)
    if (std::string(s.option) == "printer")
      return "lpt" + s.value;
  return "lpt1";
}

// The spool script for a raw CUPS queue with a plain name: the printer gets
// the program's code page 437 bytes as they are.
std::string spoolScript(const std::string& queue) {
  return "#!/bin/sh\nexec lp -d '" + queue + "' -o raw\n";
}

// The spool script for a text queue (an office printer that CUPS lays out on
// pages): each job converted from code page 437 to UTF-8 first.
std::string textSpoolScript(const std::string& queue) {
  return "#!/bin/sh\n# Each print job from code page 437 to UTF-8, laid out by CUPS.\n"
         "iconv -f CP437 -t UTF-8 | lp -d '" +
         queue + "'\n";
}

// The drawer command for a drawer on a receipt printer's raw queue: the
// printer's drawer kick (ESC p 0 25 250) once per opening.
std::string drawerScript(const std::string& queue) {
  return "#!/bin/sh\n# The receipt printer's drawer kick: ESC p 0 25 250.\n"
         "printf '\\033p\\000\\031\\372' | lp -d '" +
         queue + "' -o raw\n";
}

// The drawer entry of the drawer port ("com1").
std::string drawerEntry(const std::vector<Setting>& settings) {
  for (const Setting& s : settings)
    if (std::string(s.option) == "drawer-port")
      return "com" + s.value;
  return "com1";
}

// Why CUPS cannot take jobs for `queue`, in one line; nothing when it knows it.
std::optional<std::string> queueUnknown(const std::string& option, const std::string& queue) {
  pid_t child = -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string program = "lpstat", flag = "-p";
  std::string name = queue;
  char* argv[] = {program.data(), flag.data(), name.data(), nullptr};
  int rc = ::posix_spawnp(&child, "lpstat", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    return "--" + option + "=" + queue +
           " refused: the CUPS client commands (lpstat, lp) are not installed. Nothing written.";
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
    return std::nullopt;
  return "--" + option + "=" + queue + " refused: CUPS knows no queue " + queue + " (lpstat -p " +
         queue + "). Nothing written.";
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

// Reads the message, the next invoice number and the printer entry's queue.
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
  Setting& queue = setting(settings, "printer-queue");
  if (queue.given)
    return;
  try {
    std::string script = kv::readWholeFile(printerEntry(settings));
    std::string prefix = "#!/bin/sh\nexec lp -d '";
    std::size_t end = script.find('\'', prefix.size());
    if (script.rfind(prefix, 0) == 0 && end != std::string::npos &&
        script == spoolScript(script.substr(prefix.size(), end - prefix.size())))
      queue.value = script.substr(prefix.size(), end - prefix.size());
  } catch (const FatalError&) {
  }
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

// Asks for every value not given as an option.
bool askQuestions(std::vector<Setting>& settings) {
  for (Setting& s : settings) {
    if (s.given)
      continue;
    // The next invoice number is asked only of a shop that has issued one.
    if (s.kind == Kind::NextInvoice && !kv::fileExists(kv::kInvoiceFileName))
      continue;
    // The text queue and the drawer's queue are options only.
    if (s.kind == Kind::Queue && std::string(s.option) != "printer-queue")
      continue;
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
      std::optional<std::string> why = answer.empty() ? refusal(s, s.value) : accept(s, answer);
      if (why) {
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

// True when a value of `target` could not be read and is not given.
bool unreadable(const std::vector<Setting>& settings, Target target) {
  for (const Setting& s : settings)
    if (s.target == target && !s.readable)
      return true;
  return false;
}

// True when every value of `target` is given as an option.
bool allGiven(const std::vector<Setting>& settings, Target target) {
  for (const Setting& s : settings)
    if (s.target == target && !s.given)
      return false;
  return true;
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

// Reads the existing files, asks or checks, and writes the files.
int run(std::vector<Setting>& settings, bool batch) {
  readExistingConfiguration(settings);
  readOtherFiles(settings);
  for (const std::string& line : damage)
    std::cerr << "tillconf: " << line << "\n";
  if (batch && !damage.empty()) {
    bool configLost = unreadable(settings, Target::Config) && !allGiven(settings, Target::Config);
    if (configLost || unreadable(settings, Target::Message)) {
      std::cerr << "tillconf: nothing written; give every value as an option, or run tillconf "
                   "without --batch to answer the questions.\n";
      return 1;
    }
  }
  for (const Setting& s : settings) {
    if (!batch || s.given)
      continue;
    if (auto why = refusal(s, s.value)) {
      std::cerr << "tillconf: the current " << s.option << " is refused: " << *why << ".\n";
      return 2;
    }
  }
  Setting& first = setting(settings, "first-invoice");
  std::string firstBefore = first.value;
  if (!batch && !askQuestions(settings)) {
    std::cerr << "tillconf: no answer; nothing written.\n";
    return 1;
  }
  const Setting& next = setting(settings, "next-invoice");
  const Setting& rawQueue = setting(settings, "printer-queue");
  const Setting& textQueue = setting(settings, "text-queue");
  const Setting& drawerQueue = setting(settings, "drawer-queue");
  bool writeNext = next.given && !next.value.empty();
  bool writeRaw = rawQueue.given && !rawQueue.value.empty();
  bool writeText = textQueue.given && !textQueue.value.empty();
  bool writeDrawer = drawerQueue.given && !drawerQueue.value.empty();
  if (writeRaw && writeText) {
    std::cerr << "tillconf: give one of --printer-queue and --text-queue. Nothing written.\n";
    return 2;
  }
  const Setting& queue = writeText ? textQueue : rawQueue;
  bool writeQueue = writeRaw || writeText;
  std::string entry = printerEntry(settings);
  std::string drawer = drawerEntry(settings);
  try {
    for (const Setting* q : {&rawQueue, &textQueue, &drawerQueue}) {
      if (!q->given || q->value.empty())
        continue;
      if (auto why = queueUnknown(q->option, q->value)) {
        std::cerr << "tillconf: " << *why << "\n";
        return 1;
      }
      const std::string& made = q == &drawerQueue ? drawer : entry;
      if (auto why = commandFolderRefusal(made)) {
        std::cerr << "tillconf: --" << q->option << " refused: " << *why << ". Nothing written.\n";
        return 1;
      }
    }
    if (writeQueue) {
      if (auto why = printerEntryRefusal(entry)) {
        std::cerr << "tillconf: --" << queue.option << " refused: " << *why
                  << ". Nothing written.\n";
        return 1;
      }
    }
    if (writeDrawer) {
      if (auto why = printerEntryRefusal(drawer)) {
        std::cerr << "tillconf: --drawer-queue refused: " << *why << ". Nothing written.\n";
        return 1;
      }
    }
    kv::replaceFile(kv::kConfigFileName, configurationFile(settings));
    kv::replaceFile(kv::kMessageFileName, kv::writeFormLine({setting(settings, "message").value}));
    std::cout << "Configuration written to posdata.cfg and POSMSG.DAT.\n";
    if (writeNext) {
      // The file holds the last number issued, in the program's write form.
      kv::replaceFile(kv::kInvoiceFileName, kv::writeFormLine({std::stod(next.value) - 1}));
      std::cout << "invfile.dat written: the next invoice is number " << next.value << ".\n";
    } else if ((first.given || first.value != firstBefore) &&
               kv::fileExists(kv::kInvoiceFileName)) {
      explainFirstInvoice();
    }
    if (writeQueue) {
      replaceCommand(entry, writeText ? textSpoolScript(queue.value) : spoolScript(queue.value));
      std::cout << entry << " written: every print job goes to the CUPS "
                << (writeText ? "text queue " : "queue ") << queue.value
                << (writeText ? ", converted to UTF-8" : "") << ".\n";
    }
    if (writeDrawer) {
      replaceCommand(drawer, drawerScript(drawerQueue.value));
      std::cout << drawer << " written: the drawer opens on the kick of the printer on the CUPS "
                << "queue " << drawerQueue.value << ".\n";
    }
  } catch (const FatalError& e) {
    std::cerr << "tillconf: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

void printHelp() {
  std::cout << "Usage: tillconf [OPTION]...\n"
               "Writes the shop's configuration (posdata.cfg) and invoice message (POSMSG.DAT)\n"
               "in the current directory. Each value not given as an option is asked for, with\n"
               "the current value (from the existing files) as the default.\n\n";
  // Every description starts in one column.
  auto line = [](const std::string& option, const char* description) {
    std::cout << "  " << option << std::string(24 - option.size(), ' ') << description << "\n";
  };
  for (const Setting& s : defaultSettings())
    line(std::string("--") + s.option + "=VALUE", s.question);
  line("--batch", "ask nothing: keep the current value of every");
  line("", "value not given");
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
