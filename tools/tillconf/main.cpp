// tillconf: writes the shop's configuration (posdata.cfg), invoice message
// (POSMSG.DAT) and printer settings (printers.cfg) in the current directory,
// asking for each value with the current one as the default, or changing the
// settings given as options. It also sets the next invoice number
// (invfile.dat) and makes the printer and drawer entries commands for CUPS
// queues.
#include <iostream>
#include <string>
#include <vector>

#include "numbers/errors.h"
#include "platform/option_parser.h"
#include "shop/installation.h"
#include "shop/shop_lock.h"
#include "tillconf/set_up.h"
#include "tillconf/settings.h"
#include "tillconf/terminal_text.h"

using namespace tillconf;

namespace {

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
  // The options: one with a value for each setting, then --batch, --help, --version.
  std::vector<std::string> names;
  for (const Setting& s : settings)
    names.push_back(std::string("--") + s.option);
  std::vector<kv::OptionRule> rules;
  for (const std::string& name : names)
    rules.push_back({name.c_str(), kv::OptionValue::required});
  rules.push_back({"--batch", kv::OptionValue::none});
  rules.push_back({"--help", kv::OptionValue::none});
  rules.push_back({"--version", kv::OptionValue::none});

  // --help and --version end the reading where they stand.
  const std::string kAnswered = "answered";
  bool batch = false;
  std::string answer;
  std::vector<std::string> words(argv + 1, argv + argc);
  std::vector<std::string> operands;
  std::string refusal = kv::parseOptions(
      words, rules, operands, [&](const kv::OptionRule& rule, const std::string& value) {
        std::string name = rule.name;
        if (name == "--help" || name == "--version") {
          answer = name;
          return kAnswered;
        }
        if (name == "--batch") {
          batch = true;
          return std::string();
        }
        Setting& s = settings[static_cast<std::size_t>(&rule - rules.data())];
        if (auto why = accept(s, value))
          return "--" + std::string(s.option) + " refused: " + *why + ".";
        s.given = true;
        return std::string();
      });
  if (refusal == kAnswered && answer == "--help") {
    printHelp();
    return 0;
  }
  if (refusal == kAnswered) {
    std::cout << "tillconf (Kassavander) " << kv::programVersion() << "\n";
    return 0;
  }
  if (!refusal.empty()) {
    if (refusal.starts_with("--"))
      std::cerr << "tillconf: " << refusal << "\n";
    else
      std::cerr << "tillconf: " << refusal << "\nTry 'tillconf --help'.\n";
    return 2;
  }
  if (!operands.empty()) {
    std::cerr << "tillconf: unexpected argument \"" << operands.front()
              << "\". Try 'tillconf --help'.\n";
    return 2;
  }
  try {
    if (!kv::takeShopLock()) {
      std::cerr << "tillconf: Kassavander (or another tillconf) is running in this shop "
                   "directory; end it first. Nothing written.\n";
      return 1;
    }
  } catch (const kv::FatalError& e) {
    std::cerr << "tillconf: " << e.what() << "\n";
    return 1;
  }
  return run(settings, batch);
}
