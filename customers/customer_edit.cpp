// The customer edit screen and its invalid code box.
#include <string>

#include "screen/console.h"
#include "screen/window.h"
#include "records/customer_file.h"
#include "customers/customer_screens.h"
#include "platform/ascii.h"

namespace kv {

namespace {

constexpr std::string_view kEditTitle = "                        ] CUSTOMER EDIT SCREEN [";

// Shows the values of every customer with this code in turn; the slot of the last one, or 0.
int showCustomersWithCode(const std::string& code) {
  int found = 0;
  for (int k = 1; k <= customerCount; ++k) {
    if (CustomerTable[k].code != code)
      continue;
    for (std::size_t i = 1; i < kCustomerFormFields.size(); ++i) {
      const CustomerFormField& field = kCustomerFormFields[i];
      putTextAt(field.row, field.boxColumn + 1, CustomerTable[k].*field.value);
    }
    found = k;
  }
  return found;
}

// Types the eight values again; an entry that is empty or unchanged keeps the stored value.
void retypeValues(Customer& customer) {
  for (std::size_t i = 1; i < kCustomerFormFields.size(); ++i) {
    const CustomerFormField& field = kCustomerFormFields[i];
    std::string typed = readStorableField(field);
    if (!typed.empty() && typed != customer.*field.value)
      customer.*field.value = typed;
  }
}

}  // namespace

void editCustomer() {
  for (;;) {
    drawCustomerForm(kEditTitle);
    const CustomerFormField& codeField = kCustomerFormFields[0];
    moveCursor(codeField.row, codeField.boxColumn + 1);
    int slot = showCustomersWithCode(asciiUpperCased(readFieldText()));
    if (slot == 0) {
      showInvalidCode();
      return;
    }
    retypeValues(CustomerTable[slot]);
    if (confirmCustomer()) {
      saveCustomers();
      return;
    }
  }
}

void showInvalidCode() {
  static constexpr MessageLine kLines[] = {
      {14, 19, "The Customer Code That Was"},
      {15, 19, "Entered Is Not Found In "},
      {16, 19, "Data File. Press Any Key.."},
  };
  showMessageWindow({"    ] INVALID CODE ERROR [", 11, 16, 32, 6, 0, 3, 1, 3, kLines});
}

}  // namespace kv
