#include "customers/customer_file.h"

#include <array>
#include <filesystem>
#include <fstream>

#include "console/console.h"
#include "console/data_file.h"

namespace kv {

std::vector<Customer> CustomerTable(kCustomerCapacity + 1);
std::int16_t customerCount = 0;
std::vector<std::string> customersBeyondCapacity;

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

}  // namespace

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
  DataReader reader(kCustomerFileName, readWholeFile(kCustomerFileName));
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
  customerCount = static_cast<std::int16_t>(n);
}

void saveCustomers() {
  std::string contents;
  for (int k = 1; k <= customerCount; ++k)
    contents += customerFileLine(CustomerTable[k]);
  for (const std::string& line : customersBeyondCapacity)
    contents += line;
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
}

}  // namespace kv
