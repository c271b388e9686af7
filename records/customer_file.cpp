#include "records/customer_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>

#include "files/data_file.h"
#include "numbers/errors.h"
#include "files/safe_file.h"

namespace kv {

std::vector<Customer> CustomerTable(kCustomerCapacity + 1);
std::int16_t customerCount = 0;
std::vector<std::string> customersBeyondCapacity;
std::string customerTextAfterMark;

namespace {

// The nine values of a customer in file order.
std::array<std::string*, 9> fieldsOf(Customer& c) {
  return {&c.code, &c.name,      &c.address,   &c.city,        &c.state,
          &c.zip,  &c.homePhone, &c.workPhone, &c.computerType};
}

// A file of the shop directory compared with a text that is handed on a
// piece at a time, as it is made: whether the file holds exactly the text.
class FileComparison {
 public:
  explicit FileComparison(const std::string& name)
      : fd_(checkedShopEntry(name).open(O_RDONLY | O_NONBLOCK)) {
    struct stat st {};
    same_ = fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
  }
  ~FileComparison() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  FileComparison(const FileComparison&) = delete;
  FileComparison& operator=(const FileComparison&) = delete;
  // The next piece of the text.
  void compare(std::string_view text) {
    while (same_ && !text.empty()) {
      ssize_t n = ::read(fd_, piece_, std::min(sizeof piece_, text.size()));
      if (n < 0 && errno == EINTR)
        continue;
      std::size_t got = static_cast<std::size_t>(n);
      same_ = n > 0 && std::string_view(piece_, got) == text.substr(0, got);
      text.remove_prefix(same_ ? got : text.size());
    }
  }
  // Whether the file held the whole text and nothing more.
  bool same() {
    if (!same_)
      return false;
    char extra;
    ssize_t n;
    do {
      n = ::read(fd_, &extra, 1);
    } while (n < 0 && errno == EINTR);
    return n == 0;
  }

 private:
  int fd_;
  bool same_;
  char piece_[16384];
};

// The listing's lines, collected in memory as a text file's line output
// writes them (it has no width: a text goes on the line as it is; padding
// to a column the line has passed ends the line first).
class ListingText {
 public:
  explicit ListingText(std::size_t expectedBytes) { text.reserve(expectedBytes); }
  void put(std::string_view piece) {
    text.append(piece);
    column_ += static_cast<int>(piece.size());
  }
  void putLine(std::string_view line) {
    put(line);
    lineEnd();
  }
  void padTo(int column) {
    if (column_ > column)
      lineEnd();
    if (column_ < column) {
      text.append(static_cast<std::size_t>(column - column_), ' ');
      column_ = column;
    }
  }
  void lineEnd() {
    text += "\r\n";
    column_ = 1;
  }
  std::string text;

 private:
  int column_ = 1;
};

constexpr const char* kListingRule =
    "-------------------------------------------------------------------------------";

// One customer's lines of the listing.
void writeListingLine(ListingText& out, const Customer& c) {
  out.put("  ");
  out.put(c.code);
  out.put("  ");
  out.put(c.name);
  out.padTo(30);
  out.put(c.homePhone);
  out.padTo(44);
  out.put(c.address);
  out.padTo(70);
  out.putLine(c.zip);
}

// The lines of the text after the mark that hold anything but the mark.
std::vector<std::string> linesAfterMark() {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < customerTextAfterMark.size()) {
    std::size_t end = customerTextAfterMark.find('\n', start);
    if (end == std::string::npos)
      end = customerTextAfterMark.size();
    std::string line = customerTextAfterMark.substr(start, end - start);
    if (line.find_first_not_of("\r\x1a") != std::string::npos)
      lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The customer one kept line holds, as far as its values go.
Customer customerOfLine(const std::string& line) {
  std::size_t first = line.find_first_not_of('\x1a');
  DataReader reader(kCustomerFileName, first == std::string::npos ? "" : line.substr(first));
  Customer customer;
  try {
    for (std::string* field : fieldsOf(customer))
      *field = reader.readText();
  } catch (const FatalError&) {
    // A line of fewer values keeps the values it has.
  }
  return customer;
}

}  // namespace

int keptCustomerLines() {
  return static_cast<int>(customersBeyondCapacity.size() + linesAfterMark().size());
}

std::optional<Customer> keptCustomerWithCode(const std::string& code) {
  std::optional<Customer> found;
  std::vector<std::string> lines = customersBeyondCapacity;
  for (std::string& line : linesAfterMark())
    lines.push_back(std::move(line));
  for (const std::string& line : lines) {
    Customer customer = customerOfLine(line);
    if (customer.code == code)
      found = std::move(customer);
  }
  return found;
}

int customerSlotWithCode(const std::string& code,
                         const std::function<void(const Customer&)>& found) {
  int slotFound = 0;
  int last = std::min<int>(customerCount, static_cast<int>(CustomerTable.size()) - 1);
  for (int slot = 1; slot <= last; ++slot) {
    const Customer& customer = CustomerTable[static_cast<std::size_t>(slot)];
    if (customer.code != code)
      continue;
    if (found)
      found(customer);
    slotFound = slot;
  }
  return slotFound;
}

std::optional<Customer> customerWithCode(const std::string& code) {
  if (int slot = customerSlotWithCode(code))
    return CustomerTable[static_cast<std::size_t>(slot)];
  if (keptCustomerLines() > 0)
    return keptCustomerWithCode(code);
  return std::nullopt;
}

std::string customerFileLine(const Customer& customer) {
  Customer copy = customer;
  std::vector<FormatValue> values;
  for (std::string* field : fieldsOf(copy))
    values.emplace_back(*field);
  return writeFormLine(values);
}

bool storableValue(const std::string& value) {
  // A double quote would end the value early; character 26 marks the end of a data file.
  return value.find_first_of("\"\x1a") == std::string::npos;
}

void loadCustomers() {
  resetCustomers();
  DataReader reader(kCustomerFileName);
  int n = 0;
  Customer beyond;
  while (!reader.atEnd()) {
    // Read in place: into the table's next entry while there is room.
    Customer& customer = n < kCustomerCapacity ? CustomerTable[n + 1] : beyond;
    try {
      for (std::string* field : fieldsOf(customer))
        reader.readText(*field);
    } catch (...) {
      customer = Customer{};
      throw;
    }
    if (n < kCustomerCapacity)
      ++n;
    else
      customersBeyondCapacity.push_back(customerFileLine(customer));
  }
  customerTextAfterMark = reader.textAfterMark();
  customerCount = static_cast<std::int16_t>(n);
}

void saveCustomers() {
  std::string contents;
  for (int k = 1; k <= customerCount; ++k)
    contents += customerFileLine(CustomerTable[k]);
  for (const std::string& line : customersBeyondCapacity)
    contents += line;
  contents += customerTextAfterMark;
  replaceFile(kCustomerFileName, contents);
}

namespace {

// The bytes of the listing made at once before they are handed on: a
// piece and the line that passes the mark fit one read of the comparison.
constexpr std::size_t kListingPieceBytes = 16000;

// The listing: the headings, then the customers grouped by the code's
// first letter, A to Z, in table order within a letter (codes that start
// otherwise are left out). Its text is handed to `take` at line ends, a
// piece of at least kListingPieceBytes at a time (the last may be shorter).
template <typename Take>
void makeListing(Take&& take) {
  ListingText out(kListingPieceBytes + 384);
  out.putLine(kListingRule);
  out.putLine(" Code       Name             Phone           Address                ZipCode");
  out.putLine(kListingRule);
  out.lineEnd();
  // One pass sorts.
  constexpr int kLetters = 26;
  auto letterOf = [](const Customer& c) {
    return c.code.empty() || c.code[0] < 'A' || c.code[0] > 'Z' ? -1 : c.code[0] - 'A';
  };
  int starts[kLetters + 1] = {};
  for (int k = 1; k <= customerCount; ++k)
    if (int letter = letterOf(CustomerTable[k]); letter >= 0)
      ++starts[letter + 1];
  for (int letter = 0; letter < kLetters; ++letter)
    starts[letter + 1] += starts[letter];
  std::vector<int> order(static_cast<std::size_t>(starts[kLetters]));
  for (int k = 1; k <= customerCount; ++k)
    if (int letter = letterOf(CustomerTable[k]); letter >= 0)
      order[static_cast<std::size_t>(starts[letter]++)] = k;
  for (int k : order) {
    writeListingLine(out, CustomerTable[k]);
    if (out.text.size() >= kListingPieceBytes) {
      take(std::string_view(out.text));
      out.text.clear();
    }
  }
  take(std::string_view(out.text));
}

}  // namespace

void writeCustomerListing() {
  // The listing comes out the same at most starts: it is compared with the
  // file as it is made, and a file that already holds it is not replaced
  // and synced again.
  FileComparison file(kListingFileName);
  makeListing([&](std::string_view piece) { file.compare(piece); });
  if (file.same())
    return;
  // Four heading lines, then a line of some 80 bytes for each customer.
  std::string text;
  text.reserve(static_cast<std::size_t>(customerCount + 4) * 84);
  makeListing([&](std::string_view piece) { text.append(piece); });
  replaceFile(kListingFileName, text);
}

void resetCustomers() {
  // Every value emptied in place: the table is reset twice at each start.
  CustomerTable.resize(kCustomerCapacity + 1);
  for (Customer& customer : CustomerTable)
    for (std::string* field : fieldsOf(customer))
      field->clear();
  customerCount = 0;
  customersBeyondCapacity.clear();
  customerTextAfterMark.clear();
}

}  // namespace kv
