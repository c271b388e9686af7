#include "customers/customer_file.h"

#include <array>
#include <filesystem>
#include <fstream>

#include "console/console.h"
#include "console/data_file.h"
#include "console/errors.h"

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

// Whether file `name` of the shop directory holds exactly `contents`.
bool fileHolds(const std::string& name, const std::string& contents) {
  std::string path = shopFileName(name);
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error) ||
      std::filesystem::file_size(path, error) != contents.size() || error)
    return false;
  std::ifstream in(path, std::ios::binary);
  std::string existing(contents.size(), '\0');
  in.read(existing.data(), static_cast<std::streamsize>(existing.size()));
  return in && existing == contents;
}

constexpr const char* kListingRule =
    "-------------------------------------------------------------------------------";

// One customer's lines of the listing.
void writeListingLine(TextFileOutput& out, const Customer& c) {
  out.putText("  " + c.code + "  " + c.name, false);
  out.padTo(30);
  out.putText(c.homePhone, false);
  out.padTo(44);
  out.putText(c.address, false);
  out.padTo(70);
  out.putText(c.zip, true);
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
  while (!reader.atEnd()) {
    Customer customer;
    for (std::string* field : fieldsOf(customer))
      *field = reader.readText();
    if (n < kCustomerCapacity) {
      CustomerTable[++n] = std::move(customer);
    } else {
      customersBeyondCapacity.push_back(customerFileLine(customer));
    }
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

void writeCustomerListing() {
  TextFileOutput out(kListingFileName);
  out.putText(kListingRule);
  out.putText(" Code       Name             Phone           Address                ZipCode");
  out.putText(kListingRule);
  out.putText("");
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    for (int k = 1; k <= customerCount; ++k)
      if (!CustomerTable[k].code.empty() && CustomerTable[k].code[0] == letter)
        writeListingLine(out, CustomerTable[k]);
  // The listing comes out the same at most starts: a file that already
  // holds it is not replaced and synced again.
  if (!fileHolds(kListingFileName, out.contents()))
    out.commit();
}

void resetCustomers() {
  CustomerTable.assign(kCustomerCapacity + 1, Customer{});
  customerCount = 0;
  customersBeyondCapacity.clear();
  customerTextAfterMark.clear();
}

}  // namespace kv
