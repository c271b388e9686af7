// The customer entry and edit screens.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "records/customer_file.h"

namespace kv {

// The customer entry form; true when a customer was added (slot customerCount).
bool addCustomer();
// The customer edit screen.
void editCustomer();
// The invalid code box; returns after a key.
void showInvalidCode();

// ---- the customer form, shared by the entry and edit screens ----------

// One value of the customer form: its label, its blank box, and the record field it holds.
// The value is shown and typed one column right of the box's first blank.
struct CustomerFormField {
  int row;
  int labelColumn;
  const char* label;
  int boxColumn;
  int boxWidth;
  std::string Customer::*value;
};

// The nine values of the form, in the record's order (the code first).
extern const std::array<CustomerFormField, 9> kCustomerFormFields;

// Paints the desk, the customer window titled `title`, the labels and the blank boxes;
// leaves the colour yellow on black for typing.
void drawCustomerForm(std::string_view title);
// Reads a text at the field's typing position. A value that the customer file cannot hold
// (a double quote) is refused with a message under the window and typed again in the field.
std::string readStorableField(const CustomerFormField& field);
// Asks " Is This Correct? (y/n) " under the window; true on "Y", false on "N".
bool confirmCustomer();

}  // namespace kv
