/*
 * Carries one run from the values a shop has now to the files it is to have. The vector of
 * settings is the shared state: the reads, the options and the answers all end up in it, and its
 * flags `given` and `readable` decide what is checked and what is written. Commands for the
 * printer and drawer entries are first planned as a list, which writes nothing, so a refusal there
 * still leaves the folder as it was. The configuration files are then written, and the planned
 * commands after them. The exit status is 0 on success, 1 or 2 when the run stops early.
 */
#include "tillconf/set_up.h"

#include <algorithm>
#include <iostream>

#include "files/data_file.h"
#include "numbers/errors.h"
#include "numbers/format.h"
#include "files/safe_file.h"
#include "records/sales_file.h"
#include "shop/printer_settings_file.h"
#include "shop/shop_files.h"
#include "tillconf/cups_commands.h"
#include "tillconf/existing_files.h"
#include "tillconf/questions.h"

namespace tillconf {

using kv::FatalError;

namespace {

// True when a value of `target` could not be read and is not given.
bool unreadable(const std::vector<Setting>& settings, Target target) {
  // accept() sets `readable` on a value it takes, so giving an option clears the obstacle that an
  // unreadable value in the file would be.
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
  std::optional<int> last = kv::issuedInvoiceNumber();
  std::cerr << "tillconf: invfile.dat already exists, so the first invoice number changes "
               "nothing in this shop (it is used only when a new shop's files are made); ";
  // The comparison comes before the addition because 32767 has no successor among invoice numbers.
  // With 1000 issued the message names 1001; with 32767 it says the last number is used up;
  // without a readable number it names none.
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
  // Both names are built from the current settings, so a printer or port number changed in this
  // same run decides where the command goes: printer 2 and port 1 give "lpt2" and "com1".
  std::string entry = printerEntry(settings);
  std::string drawer = drawerEntry(settings);
  Programs programs;
  for (const Setting* q : {&rawQueue, &textQueue, &drawerQueue}) {
    // An empty queue means the entry stays as it is, so there is nothing to check for it.
    if (!q->given || q->value.empty())
      continue;
    // The drawer queue is checked against the comN entry, the two printer queues against the lptN
    // entry. The programs found on the way stay in `programs` for the scripts below.
    if (auto why = queueRefusal(*q, q == &drawerQueue ? drawer : entry, programs))
      return why;
  }
  bool programsFound = !programs.lp.empty();
  // A command written anew: the same checks as a command of a queue given.
  auto ensurePrograms = [&](const std::string& command, bool text) -> std::optional<std::string> {
    if (auto why = commandFolderRefusal(command))
      return command + " cannot be written: " + *why;
    // The search is skipped only when it has found all this script needs. A drawer queue may have
    // led to lp alone; a text script written anew also needs iconv, so the programs are then
    // looked up again.
    if (programsFound && (!text || !programs.iconv.empty()))
      return std::nullopt;
    if (auto why = programsRefusal(programs, text))
      return command + " cannot be written: " + *why;
    programsFound = true;
    return std::nullopt;
  };
  // Text that is no pulse falls back to 0,25,250 here. A new drawer command does not rely on that
  // for an unreadable setting, which is refused further down.
  Pulse pulse = readPulse(pulseSetting.value).value_or(Pulse{});
  bool writeRaw = rawQueue.given && !rawQueue.value.empty();
  bool writeText = textQueue.given && !textQueue.value.empty();
  if (writeRaw || writeText) {
    // One lptN entry holds one script, so one queue is chosen. run() has already turned away the
    // case of both being given.
    const Setting& q = writeText ? textQueue : rawQueue;
    commands.push_back(
        {entry, writeText ? textSpoolScript(programs, q.value) : spoolScript(programs, q.value),
         entry + " written: every print job goes to the CUPS " +
             (writeText ? "text queue " : "queue ") + q.value +
             (writeText ? ", converted to UTF-8" : "") + "."});
  } else if (std::optional<KnownScript> known = knownScriptOf(entry);
             questionnaire && known && known->older && known->kind != ScriptKind::Drawer) {
    bool text = known->kind == ScriptKind::Text;
    // Nobody asked for this rewrite by option, so a failure is only reported and the old script
    // stays; the rest of the run goes on.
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
  // A printer script found under the drawer's name is not treated as a drawer command, so the
  // branches below do not rewrite it as a kick.
  if (known && known->kind != ScriptKind::Drawer)
    known.reset();
  bool newKick = drawerQueue.given && !drawerQueue.value.empty();
  if (newKick && !pulseSetting.readable)
    return "--drawer-queue refused: the drawer pulse of printers.cfg cannot be read; give it with "
           "--drawer-pulse";
  // A new queue comes first among the three cases because its script already includes the pulse. A
  // queue and a pulse given together thus yield one command, not two for the same entry.
  if (newKick) {
    commands.push_back({drawer, drawerScript(programs, drawerQueue.value, pulse),
                        drawer + " written: the drawer opens on the kick of the printer on the " +
                            "CUPS queue " + drawerQueue.value + " (ESC p " +
                            std::to_string(pulse.mode) + " " + std::to_string(pulse.on) + " " +
                            std::to_string(pulse.off) + ")."});
  } else if (known && pulseSetting.given) {
    // Only the pulse is new here: the queue is taken from the existing script. With 48,55,121 the
    // command becomes ESC p 48 55 121 to the same queue. The pulse was given explicitly, so a
    // failure refuses the run instead of being just reported.
    if (auto why = ensurePrograms(drawer, false))
      return why;
    commands.push_back({drawer, drawerScript(programs, known->queue, pulse),
                        drawer + " written anew: the kick ESC p " + std::to_string(pulse.mode) +
                            " " + std::to_string(pulse.on) + " " + std::to_string(pulse.off) +
                            " to the CUPS queue " + known->queue + "."});
  } else if (known && questionnaire && known->older) {
    // The pulse comes from the old script itself, not from the settings, so renewing the script's
    // form does not change how the drawer is kicked.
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
  // The list holds at most one printer and one drawer command. All are checked before the caller
  // writes any file.
  for (const Command& c : commands)
    if (auto why = printerEntryRefusal(c.entry))
      return c.entry + " cannot be written: " + *why;
  return std::nullopt;
}

}  // namespace

// Reads the existing files, asks or checks, and writes the files.
int run(std::vector<Setting>& settings, bool batch) {
  bool shopExists = kv::fileExists(kv::kConfigFileName);
  // This must be worked out before the questions are asked, since an answer may count as given too
  // and the run would then look like one with options.
  bool optionsGiven =
      std::any_of(settings.begin(), settings.end(), [](const Setting& s) { return s.given; });
  // Options change the settings they name, without questions.
  bool questionnaire = !batch && !optionsGiven;
  // With --batch a new shop may be made from options and defaults; without it, options alone are
  // not enough to start one.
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
  // Targets outside these three files give false, so the checks below pass over queue names and
  // the next invoice number.
  auto written = [&](Target t) {
    return (t == Target::Config && writeConfig) || (t == Target::Message && writeMessage) ||
           (t == Target::PrinterSettings && writePrinters);
  };
  if (!questionnaire) {
    for (Target t : {Target::Config, Target::Message, Target::PrinterSettings}) {
      // posdata.cfg is written with all its values, so changing only the tax rate still needs a
      // readable shop name. Without one the run stops rather than fill the gap with a value nobody
      // chose.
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
      // Values kept from before are checked too, because they are written again along with the new
      // ones. A current printer number of 40000, for instance, lies above 32767 and ends the run
      // with status 2.
      if (auto why = refusal(s, s.value)) {
        std::cerr << "tillconf: the current " << s.option << " is refused: " << *why << ".\n";
        return 2;
      }
    }
  }
  Setting& first = setting(settings, "first-invoice");
  // A copy is needed because `first` refers into the vector that the questions change; the
  // comparison near the end tells whether the answer differs.
  std::string firstBefore = first.value;
  if (questionnaire && !askQuestions(settings)) {
    std::cerr << "tillconf: no answer; nothing written.\n";
    return 1;
  }
  const Setting& next = setting(settings, "next-invoice");
  bool writeNext = next.given && !next.value.empty();
  // This stands after the questions so that it covers answers as well as options. Both queues
  // would claim the same lptN entry.
  if (setting(settings, "printer-queue").given &&
      !setting(settings, "printer-queue").value.empty() && setting(settings, "text-queue").given &&
      !setting(settings, "text-queue").value.empty()) {
    std::cerr << "tillconf: give one of --printer-queue and --text-queue. Nothing written.\n";
    return 2;
  }
  try {
    std::vector<Command> commands;
    // The plan must be complete before the first write below, or "Nothing written" would not be
    // true.
    if (auto why = plannedCommands(settings, questionnaire, commands)) {
      std::cerr << "tillconf: " << *why << ". Nothing written.\n";
      return 1;
    }
    if (writeConfig)
      kv::writeConfiguration(configurationValues(settings));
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
      kv::writeLastInvoiceNumber(static_cast<std::int16_t>(std::stoi(next.value) - 1));
      std::cout << "invfile.dat written: the next invoice is number " << next.value << ".\n";
    } else if ((first.given || first.value != firstBefore) &&
               kv::fileExists(kv::kInvoiceFileName)) {
      // Reached only when no next number was written, and the first number was given or its answer
      // changed, in a shop that already counts its invoices in invfile.dat.
      explainFirstInvoice();
    }
    for (const Command& c : commands) {
      // The line saying what was done is printed after the replacement returns, so a FatalError
      // here leaves no claim about a command that was not written.
      replaceCommand(c.entry, c.contents);
      std::cout << c.said << "\n";
    }
    // A run with --batch and no options in an existing shop ends here, for example.
    if (!writeConfig && !writeMessage && !writePrinters && !writeNext && commands.empty())
      std::cout << "Nothing to change: no value given.\n";
  } catch (const FatalError& e) {
    std::cerr << "tillconf: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace tillconf
