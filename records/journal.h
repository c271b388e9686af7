// The journal, journal.dat in the shop directory: every invoice as printed,
// one entry per sale (and a short entry for its payment, and one for an
// invoice given up at the printer box), each sealed by a SHA-256 over the
// previous entry's seal and its own bytes. A sale's entry is written and
// flushed to disk before its sales record, and holds the byte offset of that
// record in salefile.dat, so that the start-up can append a record that a
// crash kept from being written, and the printed job's bytes, so that a
// reprint gives the original whatever the settings have become since.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

inline constexpr const char* kJournalFileName = "journal.dat";
// Where a torn last entry (a power cut while it was written) is set aside.
inline constexpr const char* kTornJournalFileName = "journal-torn.dat";
// The seal before the first entry.
inline constexpr std::string_view kFirstSeal =
    "0000000000000000000000000000000000000000000000000000000000000000";

// One printed item line of a sale.
struct JournalItem {
  int slot = 0;  // 1 to 9
  double quantity = 0;
  std::string description;
  double price = 0;  // the unit price as typed
  double lineTotal = 0;
};

// The customer lines of an invoice, as printed.
struct JournalCustomer {
  std::string name;
  std::string homePhone;
  std::string address;
  std::string city;
  std::string state;
  std::string zip;
};

// A sale as the journal keeps it: what the register fills in.
struct JournalSale {
  std::int16_t invoiceNumber = 0;
  std::string date;  // the sale date, mm-dd-yyyy
  std::string time;  // hh:mm:ss, when the invoice was made
  std::string enteredCode;
  JournalCustomer customer;
  std::vector<JournalItem> items;
  double totalSales = 0;
  double taxes = 0;
  double total = 0;
  // Where its sales record starts in salefile.dat (set by writeSaleEntry).
  std::uint64_t salesRecordOffset = 0;
  // The printed width of the job: 80 for the invoice, else a receipt's.
  int layoutWidth = 80;
  // The print job's bytes exactly as the printer was given them.
  std::string printedJob;
};

// One entry read back.
struct JournalEntry {
  enum class Kind { sale, payment, givenUp };
  Kind kind = Kind::sale;
  int line = 0;            // the line of journal.dat where it starts
  std::string seal;        // as written, 64 hex digits
  bool sealHolds = false;  // the seal is that of the previous seal and the entry's bytes
  std::string fault;       // a line that does not read, in words; empty when it reads
  // sale: all of it; payment and givenUp: the invoice number, date and time.
  JournalSale sale;
  double received = 0;  // payment
  double change = 0;    // payment
};

// The complete entries of journal.dat, in file order (a reader stops at the
// last complete entry; a fragment after it is being written, or torn).
struct JournalReading {
  std::vector<JournalEntry> entries;
  std::size_t completeBytes = 0;  // the bytes up to the end of the last complete entry
  std::size_t fileBytes = 0;
};
// Reads journal.dat (none: no entries); the seals are checked only when
// asked (sealHolds stays false otherwise).
JournalReading readJournal(bool checkSeals = false);
// Reads a journal's text.
JournalReading readJournalText(std::string_view text, bool checkSeals = false);

// Writes the sale's entry: sets its sales record offset to where the sales
// record will go, appends the entry with its seal and flushes it to disk.
// Failures are fatal.
void writeSaleEntry(JournalSale& sale);
// Writes the payment's entry: the amount received and the change given.
void writePaymentEntry(std::int16_t invoiceNumber,
                       const std::string& date,
                       const std::string& time,
                       double received,
                       double change);
// Notes an invoice given up at the printer box.
void writeGivenUpEntry(std::int16_t invoiceNumber,
                       const std::string& date,
                       const std::string& time);

// The sales record line of a sale's entry, as salefile.dat holds it.
std::string salesRecordLine(const JournalSale& sale);

// At start-up, under the shop's lock: a torn last entry is moved to
// journal-torn.dat (a line with the date and time it was found, then its
// bytes), and the sales record of the last sale's entry is appended to
// salefile.dat when a crash kept it from being written.
void mendJournal();

// The entry of invoice `number`: the latest of that number, or the one of
// the sale date `date` (mm-dd-yyyy) when given; nullptr when none.
const JournalEntry* findSaleEntry(const JournalReading& journal,
                                  std::int16_t number,
                                  const std::string& date = {});

// A copy of a printed invoice: a centred line "* COPY *" in the job's
// width, then the original's bytes; a receipt's job (one that starts with
// ESC @) gets ESC @ ESC t 0 before the copy line.
std::string invoiceCopyBytes(const JournalSale& sale);

// What verify found: "" when the journal holds, else the first entry that
// differs, in words; and a one-line summary.
struct JournalCheck {
  bool holds = true;
  std::string problem;
  std::string summary;
};
// Checks the seals of journal.dat and its agreement with salefile.dat.
JournalCheck checkJournal();
// Checks a journal's text and its agreement with a sales file's text (a
// backup's, which nothing writes meanwhile).
JournalCheck checkJournalTexts(const std::string& journalText, const std::string& salesText);
// Checks a journal read back against the sales file's complete lines read
// before it (`before`) and after it (`sales`).
JournalCheck checkJournalAgainst(const std::string& before,
                                 const JournalReading& journal,
                                 const std::string& sales);

// The seal of an entry: SHA-256 over the previous seal (its 64 hex digits)
// and the entry's bytes, in lower-case hex.
std::string sealOf(std::string_view previousSeal, std::string_view entryBytes);

// Whether sales are journaled (on unless a benchmark compares a sale
// without it).
void setJournalKept(bool kept);
bool journalKept();

// Called, when set, right after a sale's entry is on disk and before its
// sales record is written (a test stops the program there).
extern void (*afterSaleEntryWritten)();

}  // namespace kv
