// tillconf: writes the shop's configuration (posdata.cfg), invoice message
// (POSMSG.DAT) and printer settings (printers.cfg) in the current directory,
// asking for each value with the current one as the default, or changing the
// settings given as options. It also sets the next invoice number
// (invfile.dat) and makes the printer and drawer entries commands for CUPS
// queues.
#include <getopt.h>

#include <iostream>
#include <string>
#include <vector>

#include "numbers/errors.h"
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
  } catch (const kv::FatalError& e) {
    std::cerr << "tillconf: " << e.what() << "\n";
    return 1;
  }
  return run(settings, batch);
}
