#include "tillconf/questions.h"

#include <iostream>

#include "files/data_file.h"
#include "records/sales_file.h"
#include "shop/shop_files.h"
#include "tillconf/cups_commands.h"
#include "tillconf/existing_files.h"
#include "tillconf/terminal_text.h"

namespace tillconf {

namespace {

// The default a question shows.
std::string shownDefault(const Setting& s) {
  if (!s.readable)
    return "not readable, type it";
  if (s.value.empty() && s.kind == Kind::NextInvoice) {
    std::optional<int> last = kv::issuedInvoiceNumber();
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

}  // namespace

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

}  // namespace tillconf
