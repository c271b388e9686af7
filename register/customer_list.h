// The register's customer list: the customer listing in the viewer, so that a
// code can be looked up at the code prompt.
#pragma once

namespace kv {

// Shows the listing file in the viewer over the light-shade desk until Esc,
// then puts the empty register form back from the register screen buffer.
void showCustomerList();

}  // namespace kv
