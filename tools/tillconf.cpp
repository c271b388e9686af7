// tillconf: writes the shop's configuration (posdata.cfg) and invoice
// message (POSMSG.DAT) in the current directory, asking for each value
// with the current one as the default, or from options for scripts.
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "console/data_file.h"
#include "console/errors.h"
#include "console/format.h"

namespace {

using kv::FatalError;

enum class Kind { Text, Integer, Drawer, Rate };

// One value of the configuration: its option, its question and its check.
struct Setting {
  const char* option;
  const char* question;
  Kind kind;
  std::string value;
  bool given = false;
};

// The eleven configuration values in file order, then the invoice message.
std::vector<Setting> defaultSettings() {
  return {
      {"name", "Shop name", Kind::Text, "My Shop"},
      {"address", "Street address", Kind::Text, "1 Main Street"},
      {"city", "City", Kind::Text, "Springfield"},
      {"state", "State", Kind::Text, "IL"},
      {"zip", "Zip code", Kind::Text, "62701"},
      {"phone", "Phone", Kind::Text, "(555) 555-0100"},
      {"first-invoice", "Last invoice number before the first sale (-32768..32767)", Kind::Integer,
       "1000"},
      {"drawer", "Cash drawer attached (Y/N)", Kind::Drawer, "N"},
      {"drawer-port", "Serial port number of the drawer (1 for com1)", Kind::Text, "1"},
      {"printer", "Printer number (1 for lpt1, -32768..32767)", Kind::Integer, "1"},
      {"tax-rate", "Tax rate as a fraction (0.06 for 6 percent)", Kind::Rate, "0.06"},
      {"message", "Message printed on every invoice", Kind::Text, "Thank you for your business"},
  };
}

constexpr std::size_t kMessage = 11;

// Why a value is refused, or nothing when it is good.
std::optional<std::string> refusal(const Setting& s, const std::string& v) {
  switch (s.kind) {
    case Kind::Text:
      if (v.find('"') != std::string::npos)
        return std::string("a double quote cannot be stored in ") + s.question;
      if (v.find_first_of("\r\n\x1a") != std::string::npos)
        return std::string("line breaks cannot be stored in ") + s.question;
      return std::nullopt;
    case Kind::Integer: {
      char* end = nullptr;
      errno = 0;
      long n = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || errno != 0)
        return "a whole number is needed, got \"" + v + "\"";
      if (n < -32768 || n > 32767)
        return "the number must lie in -32768..32767, got " + v;
      return std::nullopt;
    }
    case Kind::Drawer:
      if (v == "Y" || v == "y" || v == "N" || v == "n")
        return std::nullopt;
      return "answer Y or N, got \"" + v + "\"";
    case Kind::Rate: {
      char* end = nullptr;
      double r = std::strtod(v.c_str(), &end);
      if (v.empty() || *end != '\0' || !std::isfinite(r))
        return "a number is needed, got \"" + v + "\"";
      if (r < 0 || r >= 1)
        return "the tax rate is a fraction from 0 to below 1, got " + v;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Takes the values of the existing files as defaults, where they read.
void readExistingFiles(std::vector<Setting>& settings) {
  try {
    kv::DataReader cfg("posdata.cfg", kv::readWholeFile("posdata.cfg"));
    std::vector<std::string> values;
    for (int i = 0; i < 11; ++i) {
      if (settings[i].kind == Kind::Integer)
        values.push_back(std::to_string(cfg.readInteger()));
      else if (settings[i].kind == Kind::Rate)
        values.push_back(kv::numberText(cfg.readDouble()));
      else
        values.push_back(cfg.readText());
    }
    for (int i = 0; i < 11; ++i)
      settings[i].value = values[i];
  } catch (const FatalError&) {
  }
  try {
    kv::DataReader msg("POSMSG.DAT", kv::readWholeFile("POSMSG.DAT"));
    settings[kMessage].value = msg.readText();
  } catch (const FatalError&) {
  }
  if (!settings[10].value.empty() && settings[10].value[0] == '.')
    settings[10].value = "0" + settings[10].value;
}

// Asks for every value not given as an option.
bool askQuestions(std::vector<Setting>& settings) {
  for (Setting& s : settings) {
    if (s.given)
      continue;
    for (;;) {
      std::cout << s.question << " [" << s.value << "]: " << std::flush;
      std::string answer;
      if (!std::getline(std::cin, answer))
        return false;
      if (!answer.empty() && answer.back() == '\r')
        answer.pop_back();
      if (answer.empty())
        answer = s.value;
      if (auto why = refusal(s, answer)) {
        std::cout << "Refused: " << *why << ".\n";
        continue;
      }
      s.value = answer;
      break;
    }
  }
  return true;
}

// The configuration file: one value a line, texts in double quotes.
std::string configurationFile(const std::vector<Setting>& settings) {
  std::string file;
  for (std::size_t i = 0; i < 11; ++i) {
    const Setting& s = settings[i];
    if (s.kind == Kind::Text || s.kind == Kind::Drawer) {
      std::string v =
          s.kind == Kind::Drawer ? std::string(1, char(std::toupper(s.value[0]))) : s.value;
      file += kv::writeFormLine({v});
    } else {
      file += s.value + "\r\n";
    }
  }
  return file;
}

void printHelp() {
  std::cout << "Usage: tillconf [OPTION]...\n"
               "Writes the shop's configuration (posdata.cfg) and invoice message (POSMSG.DAT)\n"
               "in the current directory. Each value not given as an option is asked for, with\n"
               "the current value (from the existing files) as the default.\n\n";
  for (const Setting& s : defaultSettings())
    std::cout << "  --" << s.option << "=VALUE"
              << std::string(16 - std::string(s.option).size(), ' ') << s.question << "\n";
  std::cout << "  --batch                     ask nothing: keep the current value of every\n"
               "                              value not given\n"
               "  --help                      show this help\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Setting> settings = defaultSettings();
  std::vector<option> options;
  for (const Setting& s : settings)
    options.push_back({s.option, required_argument, nullptr, 0});
  options.push_back({"batch", no_argument, nullptr, 0});
  options.push_back({"help", no_argument, nullptr, 0});
  options.push_back({nullptr, 0, nullptr, 0});
  readExistingFiles(settings);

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
    if (name == "batch") {
      batch = true;
      continue;
    }
    Setting& s = settings[index];
    if (auto why = refusal(s, optarg)) {
      std::cerr << "tillconf: --" << s.option << " refused: " << *why << ".\n";
      return 2;
    }
    s.value = optarg;
    s.given = true;
  }
  if (optind < argc) {
    std::cerr << "tillconf: unexpected argument \"" << argv[optind]
              << "\". Try 'tillconf --help'.\n";
    return 2;
  }
  for (const Setting& s : settings) {
    if (auto why = refusal(s, s.value)) {
      if (batch) {
        std::cerr << "tillconf: the current " << s.option << " is refused: " << *why << ".\n";
        return 2;
      }
    }
  }
  if (!batch && !askQuestions(settings)) {
    std::cerr << "tillconf: no answer; nothing written.\n";
    return 1;
  }
  try {
    kv::replaceFile("posdata.cfg", configurationFile(settings));
    kv::replaceFile("POSMSG.DAT", kv::writeFormLine({settings[kMessage].value}));
  } catch (const FatalError& e) {
    std::cerr << "tillconf: " << e.what() << "\n";
    return 1;
  }
  std::cout << "Configuration written to posdata.cfg and POSMSG.DAT.\n";
  return 0;
}
