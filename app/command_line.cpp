/*
 * Turns the words after the program's name into a CommandLine that says whether to run the till,
 * show a text or refuse, and holds the help and version texts. parseCommandLine lets parseOptions
 * sort the words into options, which set flags through a callback, and operands, which are then
 * judged as a shop directory by takeShopDirectory. Reasons for a refusal travel as strings, and an
 * empty string means that nothing is wrong. Nothing is printed here and no directory is entered:
 * the caller acts on the result.
 */
#include "app/command_line.h"

#include <sys/stat.h>

#include "platform/option_parser.h"

namespace kv {

namespace {

// The refusal of a command line: one line that names --help.
CommandLine refused(const std::string& why) {
  CommandLine line;
  line.action = CommandLine::Action::refuse;
  line.refusal = "kassavander: " + why + "; try 'kassavander --help'";
  return line;
}

// The refusal of a first word that names no command.
CommandLine notACommand(const std::string& word) {
  CommandLine line;
  line.action = CommandLine::Action::refuse;
  line.refusal = "kassavander: '" + word + "' is not a command; see kassavander --help";
  return line;
}

}  // namespace

// `shopDirectory` is written only when the operands pass, so a caller that gets a reason back
// still has its old value. A caller whose command takes other operands has to remove them first,
// since whatever is left counts as a directory.
std::string takeShopDirectory(const std::vector<std::string>& operands,
                              std::string& shopDirectory) {
  if (operands.size() > 1)
    return "one shop directory at most, got '" + operands[0] + "' and '" + operands[1] + "'";
  if (operands.size() == 1) {
    // An empty `shopDirectory` stands for the current directory, so an argument of "" has to be
    // refused here or it would quietly select that one.
    if (operands[0].empty())
      return "the shop directory is an empty name";
    shopDirectory = operands[0];
  }
  return {};
}

bool isExistingDirectory(const std::string& name) {
  struct stat st;
  // stat follows symbolic links, so a link to a directory counts as one. A failing stat, for a
  // missing name or a path that may not be searched, gives false.
  return ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

CommandLine parseCommandLine(const std::vector<std::string>& arguments,
                             const std::function<bool(const std::string&)>& isDirectory) {
  static constexpr OptionRule kOptions[] = {
      {"--help", OptionValue::wholeWord, 'h'},
      {"--version", OptionValue::wholeWord, 'V'},
  };
  bool help = false, version = false;
  std::vector<std::string> directories;
  // The callback only sets flags and returns an empty reason, so the order of the options does not
  // matter: `--version --help` shows the help, as the flags are weighed afterwards.
  std::string why = parseOptions(arguments, kOptions, directories,
                                 [&](const OptionRule& rule, const std::string&) {
                                   (rule.letter == 'h' ? help : version) = true;
                                   return std::string();
                                 });
  // This comes before the flags are looked at, so a reason from parseOptions refuses the line even
  // when --help is on it.
  if (!why.empty())
    return refused(why);
  CommandLine line;
  // With either flag the operands are not judged at all, so `--help one two` shows the help
  // instead of complaining about two directories.
  if (help) {
    line.action = CommandLine::Action::help;
  } else if (version) {
    line.action = CommandLine::Action::version;
  } else if (!directories.empty() && !directories[0].empty() &&
             directories[0].find('/') == std::string::npos &&
             (directories.size() > 1 || !isDirectory(directories[0]))) {
    // With no directory `reprot`, the word `reprot` ends here, and so does `shop extra` even when
    // `shop` is a directory. `./reprot` holds a slash and an empty first word is no word, so both
    // go on to takeShopDirectory.
    return notACommand(directories[0]);
  } else if (std::string why = takeShopDirectory(directories, line.shopDirectory);
             !why.empty()) {
    return refused(why);
  }
  // The action is still its default, run. A name with a slash has not been checked for existence.
  return line;
}

std::string usageText(const std::string& helpFile) {
  return "Usage: kassavander [OPTION]... [SHOPDIR]\n"
         "  or:  kassavander report A|B|C|D [--month=M --year=Y [--day=D]]\n"
         "                  [--customer=CODE] [--printer | --encoding=utf-8] [SHOPDIR]\n"
         "  or:  kassavander export [SHOPDIR]\n"
         "  or:  kassavander backup [--dated [--keep=N]] [SHOPDIR]\n"
         "  or:  kassavander restore FOLDER [SHOPDIR]\n"
         "  or:  kassavander reprint NUMBER [--date=MM-DD-YYYY] [--printer] [SHOPDIR]\n"
         "  or:  kassavander verify [SHOPDIR]\n"
         "  or:  kassavander report Z [--day=D --month=M --year=YYYY] [--printer]\n"
         "                  [SHOPDIR]\n"
         "Runs the shop's till full-screen in an 80x25 colour terminal: the cash register\n"
         "with invoices and the cash drawer, the customer records, the sales reports and\n"
         "the desk accessories, all driven from the keyboard.\n"
         "\n"
         "The shop directory is SHOPDIR, else the current directory. It holds the shop's\n"
         "files: posdata.cfg (written by tillconf), POSMSG.DAT, custfile.dat,\n"
         "salefile.dat, invfile.dat and listfile.dat. Only one kassavander runs on a shop\n"
         "directory at a time.\n"
         "\n"
         "The devices are entries of the shop directory: lpt1, lpt2, ... the printers (a\n"
         "link to /dev/usb/lp0, a named pipe, or a plain file that collects the lines),\n"
         "com1, ... the cash drawer's serial port (a link to /dev/ttyUSB0; without it\n"
         "/dev/ttyS0), and A: the folder or the mounted disk for the backup.\n"
         "\n"
         "  -h, --help     show this help and exit\n"
         "  -V, --version  show the version and exit\n"
         "\n"
         "Without the screen, while the till may run in the same shop: 'report' writes a\n"
         "sales report as the menu prints it (or prints it with --printer), 'export' the\n"
         "sales as CSV, 'backup' copies the data files to A:, 'restore' copies a backup\n"
         "back into a shop where no till runs, 'reprint' gives a copy of an invoice from\n"
         "the journal, 'verify' checks the journal's seals, 'report Z' closes the day;\n"
         "'kassavander COMMAND --help' tells more. A shop directory named like a command\n"
         "is given as ./report.\n"
         "\n"
         "The menu's Help shows manual.doc from the shop directory, else\n" +
         helpFile +
         ".\n"
         "See kassavander(1), tillconf(1) and kassavander(5).\n";
}

std::string versionText(const std::string& version) {
  return "kassavander " + version +
         "\n"
         "Copyright (c) 2026 The Kassavander developers\n"
         "MIT License: this is free software; you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace kv
