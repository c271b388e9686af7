// The customer listing (printer or screen) and the mailing labels.
#pragma once

namespace kv {

// The customer listing for the menu key "L": the listing file copied to the
// printer on "P", shown in the viewer on any other key.
void listCustomers();
// The mailing labels for the menu key "U": after a key other than Esc, the
// label position test, then one label for every customer whose name has at
// least two characters.
void printMailingLabels();
// The label position test: test labels until the answer "N" to "Print Another?".
void testLabelPosition();

}  // namespace kv
