// The customer file and the in-memory customer table.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include "shop/shop_files.h"

namespace kv {

// One customer: nine free texts.
struct Customer {
  std::string code;
  std::string name;
  std::string address;
  std::string city;
  std::string state;
  std::string zip;
  std::string homePhone;
  std::string workPhone;
  std::string computerType;
};

// Customers the table holds (slots 1 to 600; slot 0 is never used).
inline constexpr int kCustomerCapacity = 600;

// The customer table: slots 0 to 600, customers in slots 1 to customerCount.
extern std::vector<Customer> CustomerTable;
extern std::int16_t customerCount;

// File lines of customers beyond the table's capacity, kept as read so
// that a save never loses them.
extern std::vector<std::string> customersBeyondCapacity;
// What stands from an end-of-file mark (character 26) on in the customer
// file, kept as read (the mark included) so that a save never loses it;
// empty when nothing but line ends follows the mark.
extern std::string customerTextAfterMark;

// The number of lines of the customer file kept as they are but not
// loaded: customers beyond the capacity and lines after an end-of-file mark.
int keptCustomerLines();
// The customer of the kept lines whose code is `code` (the last such), if any.
std::optional<Customer> keptCustomerWithCode(const std::string& code);

// The table's slot of the customer whose code is `code`: the last of equal
// codes (each one found, in table order, is first passed to `found`); 0 when
// the table holds none.
int customerSlotWithCode(const std::string& code,
                         const std::function<void(const Customer&)>& found = {});
// The customer whose code is `code`: the table's, else one of the kept lines
// (the last of equal codes in each); none when neither holds it.
std::optional<Customer> customerWithCode(const std::string& code);

// Reads the customer file into the table.
void loadCustomers();
// Writes the customer file anew from the table (safe replace).
void saveCustomers();
// Writes the customer listing file from the table.
void writeCustomerListing();
// The customer file line of one customer.
std::string customerFileLine(const Customer& customer);
// Whether a value can be stored in the customer file and read back intact.
bool storableValue(const std::string& value);

// Empties the table.
void resetCustomers();

}  // namespace kv
