#include "records/journal.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <utility>

#include "files/data_file.h"
#include "numbers/errors.h"
#include "numbers/format.h"
#include "numbers/number_reading.h"
#include "files/safe_file.h"
#include "platform/platform.h"
#include "shop/shop_config.h"
#include "shop/shop_files.h"

namespace kv {

void (*afterSaleEntryWritten)() = nullptr;

namespace {

bool kept = true;

constexpr std::string_view kEscape = "\x1b";
// The longest seal line: SEAL,"<64 hex digits>" and CR LF.
constexpr std::size_t kSealLineBytes = 73;
// The tail of the journal in which the start-up looks for the last sale's entry first.
constexpr std::size_t kMendTailBytes = 256 * 1024;

// ---- writing lines ---------------------------------------------------------------

// True for the bytes a quoted text escapes.
bool escaped(char c) {
  auto byte = static_cast<unsigned char>(c);
  return c == '"' || c == '\\' || byte < 32 || byte == 127;
}

// The end of the run of bytes from `at` on that a quoted text keeps as they
// are: eight bytes at a time while none of them is escaped (a byte below 32,
// a DEL, a double quote or a backslash: a zero byte of the word less 32, or
// of the word xor the byte, sets the high bit of the test), then byte by byte.
std::size_t plainRunEnd(std::string_view text, std::size_t at) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  auto zeroByte = [](std::uint64_t word) { return (word - kOnes) & ~word & kHighs; };
  for (; text.size() - at >= 8; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof word);
    std::uint64_t below32 = (word - 32 * kOnes) & ~word & kHighs;
    if ((below32 | zeroByte(word ^ (127 * kOnes)) | zeroByte(word ^ ('"' * kOnes)) |
         zeroByte(word ^ ('\\' * kOnes))) != 0)
      break;
  }
  while (at < text.size() && !escaped(text[at]))
    ++at;
  return at;
}

// A text in double quotes: a double quote, a backslash and every control
// byte escaped (\" \\ \r \n \xHH), other bytes as they are (a run of them at once).
void appendQuoted(std::string& line, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  line += '"';
  for (std::size_t at = 0; at < text.size();) {
    std::size_t run = plainRunEnd(text, at);
    line.append(text.data() + at, run - at);
    if (run == text.size())
      break;
    char c = text[run];
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      line += '\\';
      line += c;
    } else if (c == '\r') {
      line += "\\r";
    } else if (c == '\n') {
      line += "\\n";
    } else {
      line += "\\x";
      line += kHex[byte >> 4];
      line += kHex[byte & 15];
    }
    at = run + 1;
  }
  line += '"';
}

// One value of a journal line: a number text or a quoted text (a view of
// the text, which outlives the line's writing).
struct Value {
  Value(double number) : number(numberText(number)), text(this->number) {}
  Value(int number) : number(std::to_string(number)), text(this->number) {}
  Value(std::uint64_t number) : number(std::to_string(number)), text(this->number) {}
  Value(std::string_view quote) : quoted(true), text(quote) {}
  Value(const char* quote) : quoted(true), text(quote) {}
  Value(const std::string& quote) : quoted(true), text(quote) {}
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
  bool quoted = false;
  std::string number;
  std::string_view text;
};

// A journal line: its tag, its values after commas, CR LF.
void appendLine(std::string& entry, const char* tag, std::initializer_list<Value> values) {
  entry += tag;
  for (const Value& value : values) {
    entry += ',';
    if (value.quoted)
      appendQuoted(entry, value.text);
    else
      entry += value.text;
  }
  entry += "\r\n";
}

// ---- reading lines ---------------------------------------------------------------

// The values of a line after its tag; false when it does not read.
bool splitLine(std::string_view line, std::string& tag, std::vector<std::string>& values) {
  values.clear();
  std::size_t at = line.find(',');
  tag = std::string(line.substr(0, at));
  while (at != std::string_view::npos) {
    ++at;
    std::string value;
    if (at < line.size() && line[at] == '"') {
      ++at;
      for (;;) {
        if (at >= line.size())
          return false;
        char c = line[at++];
        if (c == '"')
          break;
        if (c != '\\') {
          value += c;
          continue;
        }
        if (at >= line.size())
          return false;
        char e = line[at++];
        if (e == 'r') {
          value += '\r';
        } else if (e == 'n') {
          value += '\n';
        } else if (e == 'x') {
          unsigned byte = 0;
          if (at + 2 > line.size() ||
              std::from_chars(line.data() + at, line.data() + at + 2, byte, 16).ptr !=
                  line.data() + at + 2)
            return false;
          value += static_cast<char>(byte);
          at += 2;
        } else {
          value += e;
        }
      }
      if (at < line.size() && line[at] != ',')
        return false;
      values.push_back(std::move(value));
      at = at < line.size() ? at : std::string_view::npos;
    } else {
      std::size_t end = line.find(',', at);
      values.emplace_back(line.substr(at, end == std::string_view::npos ? end : end - at));
      at = end;
    }
  }
  return true;
}

bool readAmount(const std::string& text, double& value) {
  return !text.empty() && readNumberText(text, value) == NumberReading::kNumber;
}

bool readWhole(const std::string& text, long long low, long long high, long long& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

// Reads one line of an entry into it; the fault in words when it does not read.
std::string readEntryLine(JournalEntry& entry, std::string_view line, bool first) {
  std::string tag;
  std::vector<std::string> v;
  if (!splitLine(line, tag, v))
    return "a text that does not end";
  JournalSale& sale = entry.sale;
  long long whole = 0;
  auto count = [&](std::size_t n) { return v.size() == n; };
  if (first) {
    if (tag == "SALE")
      entry.kind = JournalEntry::Kind::sale;
    else if (tag == "PAID")
      entry.kind = JournalEntry::Kind::payment;
    else if (tag == "UNPRINTED")
      entry.kind = JournalEntry::Kind::givenUp;
    else
      return "no entry starts with " + tag;
    std::size_t wanted = entry.kind == JournalEntry::Kind::sale      ? 4
                         : entry.kind == JournalEntry::Kind::payment ? 5
                                                                     : 3;
    if (!count(wanted) || !readWhole(v[0], -32768, 32767, whole))
      return "the " + tag + " line does not read";
    sale.invoiceNumber = static_cast<std::int16_t>(whole);
    sale.date = v[1];
    sale.time = v[2];
    if (entry.kind == JournalEntry::Kind::sale)
      sale.enteredCode = v[3];
    if (entry.kind == JournalEntry::Kind::payment &&
        (!readAmount(v[3], entry.received) || !readAmount(v[4], entry.change)))
      return "the PAID line does not read";
    return {};
  }
  if (entry.kind != JournalEntry::Kind::sale)
    return "a " + tag + " line in a short entry";
  if (tag == "CUSTOMER" && count(6)) {
    sale.customer = {v[0], v[1], v[2], v[3], v[4], v[5]};
  } else if (tag == "ITEM" && count(5)) {
    JournalItem item;
    item.description = v[2];
    if (!readWhole(v[0], 1, 9, whole) || !readAmount(v[1], item.quantity) ||
        !readAmount(v[3], item.price) || !readAmount(v[4], item.lineTotal))
      return "the ITEM line does not read";
    item.slot = static_cast<int>(whole);
    sale.items.push_back(std::move(item));
  } else if (tag == "TOTALS" && count(3)) {
    if (!readAmount(v[0], sale.totalSales) || !readAmount(v[1], sale.taxes) ||
        !readAmount(v[2], sale.total))
      return "the TOTALS line does not read";
  } else if (tag == "RECORD" && count(1)) {
    auto [end, ec] =
        std::from_chars(v[0].data(), v[0].data() + v[0].size(), sale.salesRecordOffset);
    if (ec != std::errc() || end != v[0].data() + v[0].size())
      return "the RECORD line does not read";
  } else if (tag == "JOB" && count(2)) {
    if (!readWhole(v[0], 1, 255, whole))
      return "the JOB line does not read";
    sale.layoutWidth = static_cast<int>(whole);
    sale.printedJob = v[1];
  } else {
    return "the line " + tag + " does not read";
  }
  return {};
}

// The bytes of a file of the shop directory ("" when there is none).
std::string fileBytes(const char* name) {
  if (!fileExists(name))
    return {};
  return readWholeFile(name);
}

// The text of an entry without its seal line.
std::string saleEntryText(const JournalSale& sale) {
  std::string entry;
  // The job's bytes, a few of them escaped, and the other lines.
  entry.reserve(sale.printedJob.size() + sale.printedJob.size() / 8 + 1024);
  appendLine(entry, "SALE",
             {static_cast<int>(sale.invoiceNumber), sale.date, sale.time, sale.enteredCode});
  const JournalCustomer& c = sale.customer;
  appendLine(entry, "CUSTOMER", {c.name, c.homePhone, c.address, c.city, c.state, c.zip});
  for (const JournalItem& item : sale.items)
    appendLine(entry, "ITEM",
               {item.slot, item.quantity, item.description, item.price, item.lineTotal});
  appendLine(entry, "TOTALS", {sale.totalSales, sale.taxes, sale.total});
  appendLine(entry, "RECORD", {sale.salesRecordOffset});
  appendLine(entry, "JOB", {sale.layoutWidth, sale.printedJob});
  return entry;
}

// The last bytes of the journal, up to `count`.
std::string journalTail(std::size_t count, std::size_t& size) {
  size = 0;
  if (!fileExists(kJournalFileName))
    return {};
  int fd = openDataFile(kJournalFileName, O_RDONLY);
  struct stat st;
  std::string tail;
  if (::fstat(fd, &st) == 0) {
    size = static_cast<std::size_t>(st.st_size);
    std::size_t from = size > count ? size - count : 0;
    tail.resize(size - from);
    ssize_t n = ::pread(fd, tail.data(), tail.size(), static_cast<off_t>(from));
    tail.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  }
  ::close(fd);
  return tail;
}

// The seal of the last entry when the journal's last bytes (`tail`, of a
// journal of `size` bytes) end with a whole one; nullopt when they end with
// anything else (a torn entry).
std::optional<std::string> sealAtEndOf(std::string tail, std::size_t size) {
  if (size == 0)
    return std::string(kFirstSeal);
  if (tail.ends_with("\"\n") && !tail.empty())
    tail.erase(0, 1);  // a line ended by LF alone
  else if (!tail.ends_with("\"\r\n"))
    return std::nullopt;
  if (tail.size() < kSealLineBytes - 1 || !tail.starts_with("SEAL,\"") || tail[70] != '"')
    return std::nullopt;
  return tail.substr(6, 64);
}

// The seal of the last entry when the journal ends with a whole one.
std::optional<std::string> lastSealAtEnd() {
  std::size_t size = 0;
  std::string tail = journalTail(kSealLineBytes, size);
  return sealAtEndOf(std::move(tail), size);
}

// The date and time now: "mm-dd-yyyy" and "hh:mm:ss".
std::pair<std::string, std::string> dateAndTimeNow() {
  DateTime now = platform().now();
  char time[16];
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", now.hour, now.minute, now.second);
  return {dateText(now.month, now.day, now.year), time};
}

// Moves a torn last entry to journal-torn.dat and cuts it off the journal.
void setAsideTornEntry() {
  std::string text = fileBytes(kJournalFileName);
  JournalReading reading = readJournalText(text);
  if (reading.completeBytes >= text.size())
    return;
  std::string fragment = text.substr(reading.completeBytes);
  auto [date, time] = dateAndTimeNow();
  std::string line;
  appendLine(line, "TORN", {date, time, static_cast<std::uint64_t>(reading.completeBytes)});
  if (!fragment.ends_with('\n'))
    fragment += "\r\n";
  appendToFile(kTornJournalFileName, line + fragment);
  int fd = openDataFile(kJournalFileName, O_WRONLY);
  bool cut = ::ftruncate(fd, static_cast<off_t>(reading.completeBytes)) == 0 && ::fsync(fd) == 0;
  int error = errno;
  ::close(fd);
  if (!cut)
    failWithErrno(error, kJournalFileName);
}

// Appends an entry with its seal after the last whole entry; `flush` says
// whether the append waits for the disk.
void appendEntry(const std::string& entry, AppendFlush flush = AppendFlush::synced) {
  // The common case through one opening of the journal: it ends with a whole
  // entry, whose seal the new one's takes.
  bool appended = appendToFile(
      kJournalFileName, kSealLineBytes, [&](std::string_view tail) -> std::optional<std::string> {
        std::optional<std::string> previous =
            sealAtEndOf(std::string(tail), tail.empty() ? 0 : kSealLineBytes);
        if (!previous)
          return std::nullopt;
        std::string sealed;
        sealed.reserve(entry.size() + kSealLineBytes);
        sealed = entry;
        appendLine(sealed, "SEAL", {sealOf(*previous, entry)});
        return sealed;
      },
      flush);
  if (appended)
    return;
  std::optional<std::string> previous = lastSealAtEnd();
  if (!previous) {
    setAsideTornEntry();
    JournalReading journal = readJournal();
    previous = journal.entries.empty() ? std::string(kFirstSeal) : journal.entries.back().seal;
  }
  std::string sealed = entry;
  appendLine(sealed, "SEAL", {sealOf(*previous, entry)});
  appendToFile(
      kJournalFileName, 0, [&](std::string_view) { return std::optional<std::string>(sealed); },
      flush);
}

}  // namespace

namespace {

// SHA-256 as the crypto library provides it, looked up once.
const EVP_MD* sha256() {
  static const EVP_MD* const digest = [] {
    const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
    return fetched != nullptr ? fetched : EVP_sha256();
  }();
  return digest;
}

}  // namespace

std::string sealOf(std::string_view previousSeal, std::string_view entryBytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  bool done = context != nullptr && EVP_DigestInit_ex(context, sha256(), nullptr) == 1 &&
              EVP_DigestUpdate(context, previousSeal.data(), previousSeal.size()) == 1 &&
              EVP_DigestUpdate(context, entryBytes.data(), entryBytes.size()) == 1 &&
              EVP_DigestFinal_ex(context, digest, &length) == 1;
  EVP_MD_CTX_free(context);
  if (!done)
    fail("Internal error", "SHA-256 of the journal");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex(2 * length, '0');
  for (unsigned int k = 0; k < length; ++k) {
    hex[2 * k] = kHex[digest[k] >> 4];
    hex[2 * k + 1] = kHex[digest[k] & 15];
  }
  return hex;
}

JournalReading readJournalText(std::string_view text, bool checkSeals) {
  JournalReading reading;
  reading.fileBytes = text.size();
  std::string previous(kFirstSeal);
  JournalEntry entry;
  std::size_t entryStart = 0;
  int lineNumber = 0;
  bool inEntry = false;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos)
      break;  // a line still being written, or torn
    ++lineNumber;
    std::string_view line = text.substr(at, end - at);
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    if (!inEntry) {
      entry = JournalEntry{};
      entry.line = lineNumber;
      entryStart = at;
      inEntry = true;
    }
    if (line.starts_with("SEAL,")) {
      std::string tag;
      std::vector<std::string> values;
      if (!splitLine(line, tag, values) || values.size() != 1 || values[0].size() != 64) {
        if (entry.fault.empty())
          entry.fault = "the SEAL line does not read";
      } else {
        entry.seal = values[0];
      }
      entry.sealHolds = checkSeals && !entry.seal.empty() &&
                        entry.seal == sealOf(previous, text.substr(entryStart, at - entryStart));
      if (entry.line == lineNumber && entry.fault.empty())
        entry.fault = "a seal without an entry";
      previous = entry.seal.empty() ? std::string(kFirstSeal) : entry.seal;
      reading.entries.push_back(std::move(entry));
      reading.completeBytes = end + 1;
      inEntry = false;
    } else if (entry.fault.empty()) {
      std::string fault = readEntryLine(entry, line, entry.line == lineNumber);
      if (!fault.empty())
        entry.fault = fault + " (line " + std::to_string(lineNumber) + ")";
    }
    at = end + 1;
  }
  return reading;
}

JournalReading readJournal(bool checkSeals) {
  return readJournalText(fileBytes(kJournalFileName), checkSeals);
}

std::string salesRecordLine(const JournalSale& sale) {
  return writeFormLine({sale.enteredCode, sale.date, sale.totalSales, sale.taxes, sale.total});
}

void writeSaleEntry(JournalSale& sale) {
  if (!kept)
    return;
  sale.salesRecordOffset = appendPosition(kSalesFileName);
  appendEntry(saleEntryText(sale));
  if (afterSaleEntryWritten != nullptr)
    afterSaleEntryWritten();
}

void writePaymentEntry(std::int16_t invoiceNumber,
                       const std::string& date,
                       const std::string& time,
                       double received,
                       double change) {
  if (!kept)
    return;
  std::string entry;
  appendLine(entry, "PAID", {static_cast<int>(invoiceNumber), date, time, received, change});
  // The sale's own entry was synced before its record: the payment's short
  // entry is only started to the disk, and synced with the next sale's.
  appendEntry(entry, AppendFlush::started);
}

void writeGivenUpEntry(std::int16_t invoiceNumber,
                       const std::string& date,
                       const std::string& time) {
  if (!kept)
    return;
  std::string entry;
  appendLine(entry, "UNPRINTED", {static_cast<int>(invoiceNumber), date, time});
  appendEntry(entry);
}

void mendJournal() {
  if (!fileExists(kJournalFileName))
    return;
  if (!lastSealAtEnd())
    setAsideTornEntry();
  // The last sale's entry, from the journal's tail (a sale's entry and its
  // short entries are a few kilobytes), else from the whole journal.
  std::size_t size = 0;
  std::string tail = journalTail(kMendTailBytes, size);
  std::size_t start = tail.size() == size && tail.starts_with("SALE,") ? 0 : tail.rfind("\nSALE,");
  JournalReading journal =
      start == std::string::npos
          ? readJournal()
          : readJournalText(std::string_view(tail).substr(start == 0 ? 0 : start + 1));
  for (auto entry = journal.entries.rbegin(); entry != journal.entries.rend(); ++entry) {
    if (entry->kind != JournalEntry::Kind::sale)
      continue;
    // Only the last sale can lack its record: its entry is written just
    // before the record, and nothing is appended to either after a failure.
    if (entry->fault.empty() && appendPosition(kSalesFileName) == entry->sale.salesRecordOffset)
      appendToFile(kSalesFileName, salesRecordLine(entry->sale));
    return;
  }
}

const JournalEntry* findSaleEntry(const JournalReading& journal,
                                  std::int16_t number,
                                  const std::string& date) {
  for (auto entry = journal.entries.rbegin(); entry != journal.entries.rend(); ++entry)
    if (entry->kind == JournalEntry::Kind::sale && entry->fault.empty() &&
        entry->sale.invoiceNumber == number && (date.empty() || entry->sale.date == date))
      return &*entry;
  return nullptr;
}

std::string invoiceCopyBytes(const JournalSale& sale) {
  constexpr std::string_view kCopyLine = "* COPY *";
  const std::string& job = sale.printedJob;
  bool receipt = job.starts_with("\x1b@");
  int width = receipt ? sale.layoutWidth : 80;
  // Centred as the invoice centres its heading: an exact half to the even column.
  int twice = width - static_cast<int>(kCopyLine.size());
  int column = twice / 2;
  if (twice % 2 != 0 && column % 2 != 0)
    column += 1;
  std::string copy;
  if (receipt)
    copy += std::string(kEscape) + "@" + std::string(kEscape) + "t" + std::string(1, '\0');
  copy += std::string(static_cast<std::size_t>(column > 1 ? column - 1 : 0), ' ');
  copy += kCopyLine;
  copy += "\r\n";
  copy += job;
  return copy;
}

namespace {

// The sales file's complete lines (up to its last line end).
std::string completeLinesOf(std::string text) {
  std::size_t lastLineEnd = text.rfind('\n');
  text.resize(lastLineEnd == std::string::npos ? 0 : lastLineEnd + 1);
  return text;
}

}  // namespace

JournalCheck checkJournal() {
  // The sales file is read before the journal and again after it: every
  // record of the first reading has its entry in the journal (the entry is
  // written first), and the records of entries that the till wrote meanwhile
  // are in the second.
  std::string before = completeLinesOf(fileBytes(kSalesFileName));
  JournalReading journal = readJournal(true);
  std::string sales = completeLinesOf(fileBytes(kSalesFileName));
  return checkJournalAgainst(before, journal, sales);
}

JournalCheck checkJournalTexts(const std::string& journalText, const std::string& salesText) {
  std::string sales = completeLinesOf(salesText);
  return checkJournalAgainst(sales, readJournalText(journalText, true), sales);
}

JournalCheck checkJournalAgainst(const std::string& before,
                                 const JournalReading& journal,
                                 const std::string& sales) {
  JournalCheck check;
  auto differs = [&](const JournalEntry& entry, const std::string& why) {
    check.holds = false;
    check.problem = "invoice " + std::to_string(entry.sale.invoiceNumber) + " (journal.dat line " +
                    std::to_string(entry.line) + "): " + why;
    return check;
  };
  int sales_entries = 0;
  std::vector<std::uint64_t> offsets;
  bool pending = false;
  const JournalEntry* lastSale = nullptr;
  for (const JournalEntry& entry : journal.entries)
    if (entry.kind == JournalEntry::Kind::sale && entry.fault.empty())
      lastSale = &entry;
  for (const JournalEntry& entry : journal.entries) {
    if (!entry.fault.empty())
      return differs(entry, entry.fault);
    if (!entry.sealHolds)
      return differs(entry, "its seal does not match its bytes");
    if (entry.kind != JournalEntry::Kind::sale)
      continue;
    ++sales_entries;
    std::string record = salesRecordLine(entry.sale);
    std::uint64_t offset = entry.sale.salesRecordOffset;
    if (&entry == lastSale && offset >= sales.size()) {
      pending = true;  // being written now, or added at the next start
      continue;
    }
    if (!offsets.empty() && offset < offsets.back())
      return differs(entry, "its sales record stands before the last one's");
    if (offset > sales.size() || sales.compare(offset, record.size(), record) != 0)
      return differs(entry,
                     "salefile.dat holds another sales record at byte " + std::to_string(offset));
    offsets.push_back(offset);
  }
  // Every sales record from the first journaled one on belongs to an entry.
  if (!offsets.empty()) {
    std::size_t next = 0;
    int lineNumber = 1;
    for (std::size_t at = 0; at < before.size();) {
      std::size_t end = before.find('\n', at);
      bool blank = end == at || (end == at + 1 && before[at] == '\r');
      if (at >= offsets.front() && !blank) {
        while (next < offsets.size() && offsets[next] < at)
          ++next;
        if (next == offsets.size() || offsets[next] != at) {
          check.holds = false;
          check.problem = "salefile.dat line " + std::to_string(lineNumber) + " (byte " +
                          std::to_string(at) + "): a sales record that is not in the journal";
          return check;
        }
      }
      at = end + 1;
      ++lineNumber;
    }
  }
  std::string lastSeal =
      journal.entries.empty() ? "none" : journal.entries.back().seal.substr(0, 16);
  check.summary = "journal.dat holds: " + std::to_string(journal.entries.size()) + " entries, " +
                  std::to_string(sales_entries) +
                  " invoices, sealed and in agreement with salefile.dat" +
                  (pending ? " (the last invoice's sales record is still to be written)" : "") +
                  "; last seal " + lastSeal;
  return check;
}

void setJournalKept(bool keep) {
  kept = keep;
}

bool journalKept() {
  return kept;
}

}  // namespace kv
