// The customer entry form and the customer edit screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>

#include "app/main_menu.h"
#include "app/startup.h"
#include "screen/console.h"
#include "numbers/errors.h"
#include "screen/screen.h"
#include "records/customer_file.h"
#include "customers/customer_screens.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::ShopTest;

// addCustomer and editCustomer run on scripted keys, and the tests compare the screen cells,
// CustomerTable and custfile.dat with what those keys should give. A test loads its starting
// customers through useCustomerFile, types keys and calls the screen; ScriptExhausted means that
// the screen was still waiting, which leaves it open to inspection at that prompt. A form is a
// code and eight values, then a yes or no question, and the file must stay as it was until the
// answer is yes.
constexpr int kLabelAttribute = 0x71;   // blue on white
constexpr int kBoxAttribute = 0x07;     // white on black
constexpr int kTypedAttribute = 0x0E;   // yellow on black
constexpr int kWindowAttribute = 0x70;  // the window's inside
constexpr char kShade = '\xB0';

using testing::fileLine;

// The values are in the file's order, which is also the order in which the forms ask for them.
const std::string kAnnLine =
    fileLine({"A12", "Ann Lee", "1 Elm St", "Dayton", "OH", "45402", "555-0101", "555-0102", "XT"});
const std::string kBenLine =
    fileLine({"B7", "Ben Ode", "9 Oak Rd", "Ames", "IA", "50010", "555-0201", "", "AT"});

// The keys that type a code and the eight other values, each ended by Enter.
std::string formKeys(const std::string& code, std::initializer_list<std::string> values) {
  // The code and the values are one line of keys each. Fewer than eight values would leave the
  // form waiting in a field, or let a following "y" be typed into it.
  std::string keys = code + "\r";
  for (const std::string& value : values)
    keys += value + "\r";
  return keys;
}

// The code is typed in lower case while kCarlLine holds C3, so a test that compares the two also
// checks the change to upper case.
const std::string kCarlKeys =
    formKeys("c3",
             {"Carl Roe", "4 Pine Ave", "Salem", "OR", "97301", "555-0301", "555-0302", "386"});
const std::string kCarlLine = fileLine(
    {"C3", "Carl Roe", "4 Pine Ave", "Salem", "OR", "97301", "555-0301", "555-0302", "386"});

// Enter on each of the edit screen's eight values.
const std::string kKeepAll(8, '\r');

class CustomerScreensTest : public ShopTest {
 protected:
  // Writes the customer file and loads it into the table.
  void useCustomerFile(const std::string& contents) {
    // The load must follow the write, because the screens work on the table and not on the file.
    writeFile("custfile.dat", contents);
    loadCustomers();
  }
  // The row of the screen at the refusal message.
  static std::string messageRow() { return rowText(23, 11, 73); }
};

// The text is 63 characters long and fills columns 11 to 73, the range messageRow reads.
const std::string kQuoteMessage =
    " Double quotes (\") and Ctrl+Z cannot be stored - type it again ";

// ---- the entry form ----------------------------------------------------

TEST_F(CustomerScreensTest, EntryFormCells) {
  useCustomerFile(kAnnLine);
  // No key is typed, so the form stops at its first field with its boxes still empty.
  EXPECT_THROW(addCustomer(), ScriptExhausted);  // waiting at the code
  EXPECT_EQ(rowText(1, 1, 80), std::string(80, kShade));
  EXPECT_EQ(attributeAt(1, 1), 0x10);
  EXPECT_EQ(rowText(23, 1, 80), std::string(80, kShade));
  EXPECT_EQ(rowText(24, 1, 80), std::string(80, ' '));
  EXPECT_EQ(rowText(3, 4, 4), "\xC9");
  EXPECT_EQ(rowText(19, 75, 75), "\xBC");
  EXPECT_EQ(rowText(4, 5, 53), "                        ] CUSTOMER ENTRY SCREEN [");
  struct Field {
    int row, labelColumn;
    std::string label;
    int boxColumn, boxWidth;
  };
  // Nine fields in two columns: a box starts at column 15 on the left and at 58 on the right,
  // whatever the length of its label.
  const Field fields[] = {
      {7, 6, "Code: ", 15, 7},
      {9, 6, "Name: ", 15, 25},
      {11, 6, "Address: ", 15, 20},
      {13, 6, "City: ", 15, 20},
      {15, 6, "State: ", 15, 20},
      {17, 6, "Zip Code: ", 15, 20},
      {7, 43, "Home Phone: ", 58, 15},
      {9, 43, "Work Phone: ", 58, 15},
      {11, 43, "Computer Type: ", 58, 15},
  };
  for (const Field& f : fields) {
    SCOPED_TRACE(f.label);
    // Both ends of a range are included, hence the minus one: "Code: " has 6 characters from
    // column 6 and ends at 11.
    int labelEnd = f.labelColumn + static_cast<int>(f.label.size()) - 1;
    EXPECT_EQ(rowText(f.row, f.labelColumn, labelEnd), f.label);
    EXPECT_EQ(attributeAt(f.row, f.labelColumn), kLabelAttribute);
    int boxEnd = f.boxColumn + f.boxWidth - 1;
    EXPECT_EQ(rowText(f.row, f.boxColumn, boxEnd), std::string(f.boxWidth, ' '));
    EXPECT_EQ(attributeAt(f.row, f.boxColumn), kBoxAttribute);
    EXPECT_EQ(attributeAt(f.row, boxEnd), kBoxAttribute);
    // The cell after the box must have the window's colours again, which shows that the box is not
    // too wide. The code's box covers columns 15 to 21, so column 22 is tested.
    EXPECT_EQ(attributeAt(f.row, boxEnd + 1), kWindowAttribute);
  }
  EXPECT_EQ(cursorRow(), 7);
  // Typing starts one column inside the box, at 16 for a box at 15.
  EXPECT_EQ(cursorColumn(), 16);
}

TEST_F(CustomerScreensTest, EntryEchoesInYellowAndAsksUnderTheWindow) {
  useCustomerFile("");
  // These keys fill the form but do not answer the question, so the screen stops there with
  // nothing stored yet.
  machine.type(kCarlKeys);
  EXPECT_THROW(addCustomer(), ScriptExhausted);  // waiting at the question
  EXPECT_EQ(rowText(9, 16, 23), "Carl Roe");
  EXPECT_EQ(attributeAt(9, 16), kTypedAttribute);
  EXPECT_EQ(rowText(11, 59, 61), "386");
  EXPECT_EQ(rowText(21, 30, 53), " Is This Correct? (y/n) ");
  EXPECT_EQ(attributeAt(21, 30), 0x74);
  EXPECT_EQ(customerCount, 0);
  EXPECT_EQ(readFile("custfile.dat"), "");
}

TEST_F(CustomerScreensTest, LowerCaseCodeIsStoredUpperAndSavedAsTheLastLine) {
  useCustomerFile(kAnnLine + kBenLine);
  // The code is already in use and is still accepted as a new row. Quotes around a whole value are
  // taken off and the comma inside it is kept; a quote within a value is refused, as
  // CustomerQuoteTest shows.
  machine.type(formKeys("a12", {"ann lee", "", "x", "", "", "", "", "\"pc, jr\""}) + "Y");
  EXPECT_TRUE(addCustomer());
  EXPECT_EQ(customerCount, 3);
  EXPECT_EQ(CustomerTable[3].code, "A12");
  EXPECT_EQ(CustomerTable[3].name, "ann lee");
  EXPECT_EQ(readFile("custfile.dat"),
            kAnnLine + kBenLine + fileLine({"A12", "ann lee", "", "x", "", "", "", "", "pc, jr"}));
  EXPECT_TRUE(machine.scriptEmpty());
}

TEST_F(CustomerScreensTest, EnterOnAnEmptyCodeAbandonsTheEntry) {
  useCustomerFile(kAnnLine);
  machine.type("\r");
  EXPECT_FALSE(addCustomer());
  EXPECT_EQ(customerCount, 1);
  EXPECT_EQ(readFile("custfile.dat"), kAnnLine);
  // The row after the last customer must stay blank, so an abandoned entry leaves nothing behind
  // in the table.
  EXPECT_EQ(CustomerTable[2].code, "");
  EXPECT_TRUE(machine.scriptEmpty());
}

TEST_F(CustomerScreensTest, NoRedrawsAnEmptyFormAndNothingIsStored) {
  useCustomerFile(kAnnLine);
  machine.type(kCarlKeys + "n");
  EXPECT_THROW(addCustomer(), ScriptExhausted);  // waiting at the code again
  EXPECT_EQ(rowText(7, 15, 21), std::string(7, ' '));
  EXPECT_EQ(rowText(9, 15, 39), std::string(25, ' '));
  EXPECT_EQ(rowText(11, 58, 72), std::string(15, ' '));
  // The question is painted over with the background shade, so no old question stands under the
  // new form.
  EXPECT_EQ(rowText(21, 30, 53), std::string(24, kShade));
  EXPECT_EQ(customerCount, 1);
  EXPECT_EQ(readFile("custfile.dat"), kAnnLine);
}

TEST_F(CustomerScreensTest, NoThenYesAddsExactlyOneCustomer) {
  useCustomerFile(kAnnLine);
  // The first form is answered with N and must leave no trace: neither Z9 nor any of its values
  // may reach the file.
  machine.type(formKeys("z9", {"Zed", "", "", "", "", "", "", ""}) + "N" + kCarlKeys + "Y");
  EXPECT_TRUE(addCustomer());
  EXPECT_EQ(customerCount, 2);
  EXPECT_EQ(readFile("custfile.dat"), kAnnLine + kCarlLine);
}

TEST_F(CustomerScreensTest, OtherKeysAtTheQuestionAreIgnoredAndLowerCaseYConfirms) {
  useCustomerFile("");
  // None of these keys counts as yes or no, and Esc and Enter do not leave the question either.
  machine.type(kCarlKeys + "q7 \x1b\r");
  // The extended key is queued between the two calls of type, so it arrives after the ignored keys
  // and before the "y".
  machine.pressExtended(72);
  machine.type("y");
  EXPECT_TRUE(addCustomer());
  EXPECT_EQ(readFile("custfile.dat"), kCarlLine);
  EXPECT_TRUE(machine.scriptEmpty());
}

TEST_F(CustomerScreensTest, TwoCustomersMayShareACode) {
  useCustomerFile(kAnnLine);
  machine.type(formKeys("A12", {"Other Ann", "", "", "", "", "", "", ""}) + "y");
  EXPECT_TRUE(addCustomer());
  // The second A12 becomes a new line, and the first one is not overwritten.
  EXPECT_EQ(readFile("custfile.dat"),
            kAnnLine + fileLine({"A12", "Other Ann", "", "", "", "", "", "", ""}));
}

// A value with a double quote, refused in the field it was typed in.
struct RefusedValue {
  // This text also becomes the test's name, with its blanks turned into underscores.
  const char* what;
  std::string keysBefore;  // the fields typed before it
  std::string refused;     // as typed
  // Where the refused value was typed; the test expects this box to be blank again.
  int row, boxColumn, boxWidth;
  int blankTo;            // the last window column before the next label or the border
  std::string keysAfter;  // its accepted value and the rest of the form
  std::string savedLine;
};

// googletest finds this function through the namespace of RefusedValue, so it must stay beside the
// struct. Without it a failure would show the parameter as raw bytes.
void PrintTo(const RefusedValue& c, std::ostream* os) {
  *os << c.what;
}

// The second base supplies GetParam; the first keeps the helpers and the set-up of the other
// screen tests.
class CustomerQuoteTest : public CustomerScreensTest,
                          public ::testing::WithParamInterface<RefusedValue> {};

TEST_P(CustomerQuoteTest, EntryRefusesADoubleQuoteAndAsksTheFieldAgain) {
  const RefusedValue& c = GetParam();
  useCustomerFile(kAnnLine);
  machine.type(c.keysBefore + c.refused + "\r");
  // The refusal does not end the form: it waits again in the same field, and the values accepted
  // before it stay.
  EXPECT_THROW(addCustomer(), ScriptExhausted);  // waiting at the same field
  EXPECT_EQ(messageRow(), kQuoteMessage);
  EXPECT_EQ(attributeAt(23, 12), 0x4F);
  EXPECT_EQ(rowText(c.row, c.boxColumn, c.boxColumn + c.boxWidth - 1),
            std::string(c.boxWidth, ' '));
  int afterBox = c.boxColumn + c.boxWidth;
  // A refused text can be longer than its box, so the cells behind the box are checked too. The
  // long name has 36 characters for a box of 25 from column 15; columns 40 to 42 must be blank,
  // and the next label starts at 43.
  EXPECT_EQ(rowText(c.row, afterBox, c.blankTo),
            std::string(c.blankTo - afterBox + 1, ' '));  // nothing left past the box
  EXPECT_EQ(cursorRow(), c.row);
  EXPECT_EQ(cursorColumn(), c.boxColumn + 1);
  EXPECT_EQ(readFile("custfile.dat"), kAnnLine);

  // The first call ended in an exception, so the form is typed from the start again, this time
  // with a value that is accepted.
  machine.type(c.keysBefore + c.refused + "\r" + c.keysAfter + "y");
  EXPECT_TRUE(addCustomer());
  // Once the field is accepted, the message gives way to the background shade.
  EXPECT_EQ(messageRow(), std::string(63, kShade));
  EXPECT_EQ(readFile("custfile.dat"), kAnnLine + c.savedLine);
}

// The cases cover the first field, a value wider than its box and the last field. For the last
// one, the keys before it are the code, the name and six empty values, which leaves the computer
// type as the ninth field.
INSTANTIATE_TEST_SUITE_P(
    CustomerFields,
    CustomerQuoteTest,
    ::testing::Values(
        RefusedValue{"code", "", "A\"1", 7, 15, 7, 42,
                     formKeys("a1", {"N", "", "", "", "", "", "", ""}),
                     fileLine({"A1", "N", "", "", "", "", "", "", ""})},
        RefusedValue{"long name", "k1\r", "Robert \"Bobby\" Smithson-Whitfield Jr", 9, 15, 25, 42,
                     formKeys("Robert Smithson", {"", "", "", "", "", "", ""}),
                     fileLine({"K1", "Robert Smithson", "", "", "", "", "", "", ""})},
        RefusedValue{"computer type", "k2\rN\r\r\r\r\r\r\r", "5.25\" drive for the old XT", 11, 58,
                     15, 74, "PC\r", fileLine({"K2", "N", "", "", "", "", "", "", "PC"})}),
    // Character 26, which would mark the end of the customer file, is a control
    // character: refused on its key (stored_text_test).
    [](const auto& info) {
      // googletest allows only letters, digits and underscores in such a name, so "long name"
      // becomes long_name.
      std::string name = info.param.what;
      for (char& ch : name)
        if (ch == ' ')
          ch = '_';
      return name;
    });

TEST_F(CustomerScreensTest, A601stCustomerIsRefusedBeforeTheFormIsTyped) {
  useCustomerFile("");
  // The table is filled directly, as typing 600 forms would be slow; the save below makes the file
  // agree with it.
  for (int k = 1; k <= kCustomerCapacity; ++k)
    CustomerTable[k] = Customer{"C" + std::to_string(k), "N", "", "", "", "", "", "", ""};
  customerCount = kCustomerCapacity;
  saveCustomers();
  const std::string before = readFile("custfile.dat");
  // A single key is enough, because the box needs one key and no form may follow it.
  machine.type("x");
  EXPECT_FALSE(addCustomer());
  EXPECT_EQ(rowText(13, 22, 58), "Customer file is full (600 customers)");
  EXPECT_EQ(rowText(15, 22, 34), "Press any key");
  EXPECT_TRUE(machine.scriptEmpty());  // the one key closed the box; nothing was typed
  EXPECT_EQ(customerCount, kCustomerCapacity);
  // Row 0 is not used, so 600 customers need 601 elements. The refusal must not make the table
  // grow.
  EXPECT_EQ(CustomerTable.size(), static_cast<std::size_t>(kCustomerCapacity + 1));
  EXPECT_EQ(readFile("custfile.dat"), before);
}

// ---- Ctrl+C in a field ----------------------------------------------------

struct BreakCase {
  // The text is used as the test's name unchanged, so it must hold only letters, digits and
  // underscores.
  const char* what;
  // Selects the screen: true runs editCustomer, false addCustomer.
  bool edit;
  std::string keys;
};

class CustomerBreakTest : public CustomerScreensTest,
                          public ::testing::WithParamInterface<BreakCase> {};

TEST_P(CustomerBreakTest, CtrlCEndsWithBreakAndLeavesTheFileAsItWas) {
  useCustomerFile(kAnnLine + kBenLine);
  machine.type(GetParam().keys);
  try {
    if (GetParam().edit) {
      editCustomer();
    } else {
      addCustomer();
    }
    // Reached only when the screen returns normally. If it waits for more keys instead,
    // ScriptExhausted is not caught here and fails the test too.
    ADD_FAILURE() << "no break";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.error, "*Break*");
  }
  EXPECT_EQ(customerCount, 2);
  // A half-typed customer must not be left in the row after the last one.
  EXPECT_EQ(CustomerTable[3].code, "");
  EXPECT_EQ(readFile("custfile.dat"), kAnnLine + kBenLine);
}

// The second case drops the final Enter of the keys, so Ctrl+C arrives while the last value is
// still being typed. The third breaks in the second form after a no, and the fourth after a new
// name has been accepted but before the question.
INSTANTIATE_TEST_SUITE_P(
    CustomerScreens,
    CustomerBreakTest,
    ::testing::Values(BreakCase{"entry_code", false, "c3\x03"},
                      BreakCase{"entry_last_value", false,
                                kCarlKeys.substr(0, kCarlKeys.size() - 1) + "\x03"},
                      BreakCase{"entry_after_no", false, kCarlKeys + "nc3\rCarl\x03"},
                      BreakCase{"edit_after_a_change", true, "a12\rBob\r\x03"}),
    [](const auto& info) { return std::string(info.param.what); });

// ---- the edit screen -----------------------------------------------------

TEST_F(CustomerScreensTest, EditFindsALowerCaseCodeAndShowsItsValues) {
  // Ann is in the second row, so the search has to go past Ben to find her.
  useCustomerFile(kBenLine + kAnnLine);
  machine.type("a12\r");
  EXPECT_THROW(editCustomer(), ScriptExhausted);  // waiting at the name
  EXPECT_EQ(rowText(4, 5, 52), "                        ] CUSTOMER EDIT SCREEN [");
  // The code on the screen stays in lower case although it matched A12.
  EXPECT_EQ(rowText(7, 16, 18), "a12");  // shown as typed
  EXPECT_EQ(rowText(9, 16, 22), "Ann Lee");
  EXPECT_EQ(attributeAt(9, 16), kTypedAttribute);
  // The name takes columns 16 to 22, and the rest of its box, up to 39, must be blank.
  EXPECT_EQ(rowText(9, 23, 39), std::string(17, ' '));
  EXPECT_EQ(rowText(17, 16, 20), "45402");
  EXPECT_EQ(rowText(7, 59, 66), "555-0101");
  EXPECT_EQ(rowText(11, 59, 60), "XT");
  EXPECT_EQ(rowText(9, 6, 11), "Name: ");
  EXPECT_EQ(attributeAt(9, 6), kLabelAttribute);
  EXPECT_EQ(cursorRow(), 9);
  EXPECT_EQ(cursorColumn(), 16);
}

TEST_F(CustomerScreensTest, EnterOnEveryValueRewritesTheSameFile) {
  const std::string file = kAnnLine + kBenLine;
  useCustomerFile(file);
  std::remove("custfile.dat");  // so that the rewrite shows
  // The code, eight times Enter to keep the values, then yes.
  machine.type("a12\r" + kKeepAll + "y");
  editCustomer();
  EXPECT_EQ(readFile("custfile.dat"), file);
  EXPECT_EQ(rowText(21, 30, 53), " Is This Correct? (y/n) ");
  EXPECT_EQ(attributeAt(21, 30), 0x74);
  EXPECT_TRUE(machine.scriptEmpty());
}

TEST_F(CustomerScreensTest, AValueCannotBeEmptiedButCanBeReplaced) {
  struct Case {
    std::string typed;
    std::string name;
  };
  // Enter alone and blanks alone both keep the stored name. Quotes around the value let it keep
  // its leading and trailing blanks, and the comma is stored with it.
  const Case cases[] = {
      {"", "Ann Lee"}, {"   ", "Ann Lee"}, {"bob", "bob"}, {"\"  Bo, b \"", "  Bo, b "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    useCustomerFile(kAnnLine);
    // The first Enter ends the typed name and the other seven keep the remaining values.
    machine.type("A12\r" + c.typed + "\r\r\r\r\r\r\r\rY");
    editCustomer();
    EXPECT_EQ(CustomerTable[1].name, c.name);
    EXPECT_EQ(readFile("custfile.dat"), fileLine({"A12", c.name, "1 Elm St", "Dayton", "OH",
                                                  "45402", "555-0101", "555-0102", "XT"}));
  }
}

TEST_F(CustomerScreensTest, NoShowsTheChangedValuesOnceTheCodeIsTypedAgain) {
  useCustomerFile(kAnnLine);
  // Bob replaces the name, six values are kept, and PS/2 replaces the last one before the question
  // is answered with no.
  machine.type("a12\rBob\r\r\r\r\r\r\rPS/2\rn");
  EXPECT_THROW(editCustomer(), ScriptExhausted);  // waiting at the code again
  EXPECT_EQ(rowText(9, 15, 39), std::string(25, ' '));
  EXPECT_EQ(rowText(21, 30, 53), std::string(24, kShade));
  EXPECT_EQ(readFile("custfile.dat"), kAnnLine);  // nothing saved before "Y"

  // The file is not loaded again here. A no leaves the changes in the table and only holds back
  // the save, so the same code now shows Bob and PS/2.
  machine.type("A12\r");
  EXPECT_THROW(editCustomer(), ScriptExhausted);
  EXPECT_EQ(rowText(9, 16, 39), "Bob" + std::string(21, ' '));
  EXPECT_EQ(rowText(11, 59, 62), "PS/2");
  EXPECT_EQ(rowText(11, 16, 23), "1 Elm St");
}

TEST_F(CustomerScreensTest, WithTwoCustomersOfOneCodeTheLastIsEdited) {
  const std::string other = fileLine({"A12", "Al", "", "", "", "", "", "", ""});
  useCustomerFile(kAnnLine + kBenLine + other);
  // The search ends at the last match: Al in the third row is changed, while Ann in the first
  // keeps her line.
  machine.type("a12\rAl Two\r" + std::string(7, '\r') + "y");
  editCustomer();
  EXPECT_EQ(readFile("custfile.dat"),
            kAnnLine + kBenLine + fileLine({"A12", "Al Two", "", "", "", "", "", "", ""}));
}

TEST_F(CustomerScreensTest, ALongStoredValueRunsPastItsField) {
  const std::string longName(40, 'n');
  useCustomerFile(fileLine({"L1", longName, "", "", "", "", "", "", ""}));
  machine.type("l1\r");
  EXPECT_THROW(editCustomer(), ScriptExhausted);
  // The 40 characters run from column 16 to 55, past the end of the box at 39 and over the label
  // of the work phone, and column 56 is blank again.
  EXPECT_EQ(rowText(9, 16, 56), longName + " ");
  EXPECT_EQ(attributeAt(9, 55), kTypedAttribute);
  EXPECT_EQ(rowText(9, 58, 72), std::string(15, ' '));  // the work phone's box is still blank
}

TEST_F(CustomerScreensTest, EditRefusesADoubleQuoteAndShowsTheStoredValueAgain) {
  useCustomerFile(kAnnLine);
  const std::string refused = "Ann \"Annie\" Lee of the Lower Farm";
  machine.type("a12\r" + refused + "\r");
  EXPECT_THROW(editCustomer(), ScriptExhausted);  // waiting at the name again
  EXPECT_EQ(messageRow(), kQuoteMessage);
  // The refused text is wiped and the stored name is drawn again. Typed from column 16, its 33
  // characters are longer than the box, so the check goes on to column 42.
  EXPECT_EQ(rowText(9, 15, 42), " Ann Lee" + std::string(20, ' '));
  // A refused value must not reach the table even for a moment, since the table is where the
  // screen reads the name it shows again.
  EXPECT_EQ(CustomerTable[1].name, "Ann Lee");

  // The earlier call ended in an exception, so the code and the refused value are typed again
  // before the accepted one.
  machine.type("a12\r" + refused + "\rAnnie\r" + std::string(7, '\r') + "y");
  editCustomer();
  EXPECT_EQ(messageRow(), std::string(63, kShade));
  EXPECT_EQ(readFile("custfile.dat"), fileLine({"A12", "Annie", "1 Elm St", "Dayton", "OH", "45402",
                                                "555-0101", "555-0102", "XT"}));
}

TEST_F(CustomerScreensTest, ACodeNotFoundShowsTheInvalidCodeBox) {
  // An empty code is treated as one that is not found, unlike in the entry form, where it ends the
  // entry without a message.
  for (const char* code : {"zz", ""}) {
    SCOPED_TRACE(code);
    useCustomerFile(kAnnLine);
    // The "k" closes the box, after which the screen returns without asking for any value.
    machine.type(std::string(code) + "\rk");
    editCustomer();
    EXPECT_EQ(rowText(11, 16, 16), "\xC9");
    EXPECT_EQ(rowText(17, 47, 47), "\xBC");
    EXPECT_EQ(rowText(12, 17, 42), "    ] INVALID CODE ERROR [");
    EXPECT_EQ(rowText(13, 17, 46), std::string(30, '\xCD'));
    EXPECT_EQ(rowText(14, 19, 44), "The Customer Code That Was");
    EXPECT_EQ(rowText(15, 19, 42), "Entered Is Not Found In ");
    EXPECT_EQ(rowText(16, 19, 44), "Data File. Press Any Key..");
    EXPECT_EQ(attributeAt(14, 19), 0x31);
    EXPECT_EQ(attributeAt(16, 46), 0x30);
    // The shadow lies one row below the box and one column to the right: the box spans columns 16
    // to 47, its shadow 17 to 48.
    EXPECT_EQ(rowText(18, 17, 48), std::string(32, '\xDF'));
    EXPECT_TRUE(machine.scriptEmpty());
    EXPECT_EQ(readFile("custfile.dat"), kAnnLine);
  }
}

// ---- from the main menu --------------------------------------------------

TEST_F(CustomerScreensTest, TheMainMenuRunsTheEntryAndEditScreens) {
  testing::writeStandardConfiguration();
  // The menu needs a started program, so the start-up runs here, which the other tests in this
  // group do without.
  ASSERT_TRUE(runStartup());
  machine.type("x");  // the title screen
  showTitleScreen();
  // "A" opens the entry form and "C" the edit screen, each taking its own keys up to the "y"; "E"
  // then leaves the menu so that runMainMenu returns. The edit finds C3 although it was added in
  // the same run.
  machine.type("A" + kCarlKeys + "y" + "C" + "c3\rCarl Roe Sr\r" + std::string(7, '\r') + "yE");
  runMainMenu();
  EXPECT_EQ(readFile("custfile.dat"), fileLine({"C3", "Carl Roe Sr", "4 Pine Ave", "Salem", "OR",
                                                "97301", "555-0301", "555-0302", "386"}));
}

}  // namespace
}  // namespace kv
