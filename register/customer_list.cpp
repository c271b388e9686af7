#include "register/customer_list.h"

#include <string>

#include "widgets/text_viewer.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "records/customer_file.h"
#include "register/cash_register.h"

namespace kv {

namespace {

// The list window: its frame's top-left corner, its text columns and rows.
constexpr int kListTop = 3;
constexpr int kListLeft = 17;
constexpr int kListWidth = 40;
constexpr int kListHeight = 17;

// The light-shade desk in blue on cyan: rows 1-23 patterned, row 24 blank.
void paintListDesk() {
  clearScreen();
  paintShade(1, 3, 2001);
}

}  // namespace

void showCustomerList() {
  paintListDesk();
  moveCursor(kListTop, kListLeft);
  viewTextFile(kListingFileName, kListWidth, kListHeight, makeAttribute(14, 1));
  restoreRegion(1, 1, 25, 80, registerScreenBuffer);
}

}  // namespace kv
