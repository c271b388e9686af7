// The customer file, the table and the listing.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include "numbers/errors.h"
#include "records/customer_file.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::ShopTest;

// Bytes go into custfile.dat, loadCustomers fills CustomerTable from row 1 up to customerCount,
// and the tests then look at the listing, the table or the file that saveCustomers writes. Lines
// that do not become rows are held apart, counted by keptCustomerLines, and a save puts them back
// after the table. The table and its count are shared state, so a test loads its own file before
// it changes or saves anything.
class CustomerFileTest : public ShopTest {};

// The parameters are not in file order: phone comes third here but is the seventh value of the
// line, and address is the third value. record("A1") gives A1, N, Ad, C, S, Z, P, W, T, quoted and
// ended by CR LF.
std::string record(const std::string& code,
                   const std::string& name = "N",
                   const std::string& phone = "P",
                   const std::string& address = "Ad",
                   const std::string& zip = "Z") {
  return "\"" + code + "\",\"" + name + "\",\"" + address + "\",\"C\",\"S\",\"" + zip + "\",\"" +
         phone + "\",\"W\",\"T\"\r\n";
}

std::string listingBody() {
  std::string listing = ShopTest::readFile("listfile.dat");
  std::size_t heading = 0;
  // Each pass steps over one CR LF, so four passes leave heading at the first customer line. The
  // listing must hold at least four line ends.
  for (int i = 0; i < 4; ++i)
    heading = listing.find("\r\n", heading) + 2;
  return listing.substr(heading);
}

TEST_F(CustomerFileTest, ListingGroupsByFirstCapitalLetter) {
  writeFile("custfile.dat", record("B2") + record("A7") + record("b5") + record("A1"));
  loadCustomers();
  ASSERT_EQ(customerCount, 4);
  writeCustomerListing();
  std::string body = listingBody();
  // A7 comes first because it precedes A1 in the file: groups are in letter order, but a group
  // keeps the file's order. b5 belongs to no group and is left out.
  EXPECT_EQ(body.substr(0, 4), "  A7");
  EXPECT_NE(body.find("  A1"), std::string::npos);
  EXPECT_LT(body.find("  A1"), body.find("  B2"));
  EXPECT_EQ(body.find("b5"), std::string::npos);
}

TEST_F(CustomerFileTest, ListingLineColumnsAndALongNameSplittingIt) {
  writeFile("custfile.dat", record("A100", "Ann", "555-1", "1 Road", "12345") +
                                record("B100", std::string(30, 'n'), "555-2", "2 Road", "999"));
  loadCustomers();
  writeCustomerListing();
  std::string body = listingBody();
  // "  A100  Ann" ends at column 11, so 18 blanks put the phone at column 30; 5 characters and 9
  // blanks then put the address at 44, and 6 and 20 put the zip at 70.
  std::string first = "  A100  Ann" + std::string(18, ' ') + "555-1" + std::string(9, ' ') +
                      "1 Road" + std::string(20, ' ') + "12345\r\n";
  EXPECT_EQ(body.substr(0, first.size()), first);
  // The 30-character name reaches column 38: the phone starts at column 30 of a new line.
  std::string second = "  B100  " + std::string(30, 'n') + "\r\n" + std::string(29, ' ') + "555-2" +
                       std::string(9, ' ') + "2 Road" + std::string(20, ' ') + "999\r\n";
  EXPECT_EQ(body.substr(first.size()), second);
}

TEST_F(CustomerFileTest, SaveAndLoadKeepCommasInsideValues) {
  // Loading an empty file first leaves no kept lines that the save would add after the one row.
  writeFile("custfile.dat", "");
  loadCustomers();
  CustomerTable[1] = Customer{"A1", "Smith, John", "1 Road, Flat 2", "C", "S", "Z", "H", "W", "PC"};
  customerCount = 1;
  saveCustomers();
  EXPECT_EQ(readFile("custfile.dat"),
            "\"A1\",\"Smith, John\",\"1 Road, Flat 2\",\"C\",\"S\",\"Z\",\"H\",\"W\",\"PC\"\r\n");
  loadCustomers();
  ASSERT_EQ(customerCount, 1);
  EXPECT_EQ(CustomerTable[1].name, "Smith, John");
  EXPECT_EQ(CustomerTable[1].address, "1 Road, Flat 2");
}

TEST_F(CustomerFileTest, MoreThanSixHundredCustomersAreNeverLost) {
  std::string file;
  for (int i = 1; i <= 605; ++i)
    file += record("C" + std::to_string(i));
  writeFile("custfile.dat", file);
  loadCustomers();
  EXPECT_EQ(customerCount, 600);
  EXPECT_EQ(CustomerTable[600].code, "C600");
  CustomerTable[1].name = "Changed";
  saveCustomers();
  std::string saved = readFile("custfile.dat");
  // The changed record is six bytes longer than the old one, so both texts are cut after their own
  // first record before the rest is compared.
  EXPECT_EQ(saved.substr(0, record("C1", "Changed").size()), record("C1", "Changed"));
  EXPECT_EQ(saved.substr(record("C1", "Changed").size()),
            file.substr(record("C1").size()));  // every other line, the five beyond included
}

// A character 26 (the end mark of files from older programs): what follows
// it is not loaded but is kept and written back on every save; a mark with
// only line ends after it is cut off.
TEST_F(CustomerFileTest, TextAfterCharacter26IsKeptThroughEverySave) {
  struct Case {
    std::string file;
    std::string savedTail;  // what the save writes after the table
    int kept;
  };
  // The fourth case counts two kept lines, B2 and the one that is no record; the blank line at its
  // end is not counted but is still written back.
  const Case cases[] = {
      {record("A1") + "\x1a", "", 0},
      {record("A1") + "\x1a\r\n\x1a", "", 0},
      {record("A1") + "\x1a" + record("B2"), "\x1a" + record("B2"), 1},
      {record("A1") + "\x1a" + record("B2") + "\x1a not a record\r\n\r\n",
       "\x1a" + record("B2") + "\x1a not a record\r\n\r\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    writeFile("custfile.dat", c.file);
    loadCustomers();
    EXPECT_EQ(customerCount, 1);
    EXPECT_EQ(keptCustomerLines(), c.kept);
    Customer added;
    added.code = "C3";
    added.name = "Added";
    // The new row is saved ahead of the mark, so the next load still finds it.
    CustomerTable[++customerCount] = added;
    saveCustomers();
    std::string table = record("A1") + customerFileLine(added);
    EXPECT_EQ(readFile("custfile.dat"), table + c.savedTail);
    loadCustomers();  // and again: nothing after the mark is lost
    saveCustomers();
    EXPECT_EQ(readFile("custfile.dat"), table + c.savedTail);
  }
}

TEST_F(CustomerFileTest, KeptCustomersAreFoundByCode) {
  std::string file;
  for (int i = 1; i <= 601; ++i)
    file += record("C" + std::to_string(i), "Name " + std::to_string(i));
  // Three lines are kept for different reasons: C601 is past the table's 600 rows, while B2 and
  // junk follow the mark.
  writeFile("custfile.dat", file + "\x1a" + record("B2", "After the mark") + "junk\r\n");
  loadCustomers();
  EXPECT_EQ(keptCustomerLines(), 3);
  ASSERT_TRUE(keptCustomerWithCode("C601").has_value());
  EXPECT_EQ(keptCustomerWithCode("C601")->name, "Name 601");
  ASSERT_TRUE(keptCustomerWithCode("B2").has_value());
  EXPECT_EQ(keptCustomerWithCode("B2")->name, "After the mark");
  // A line of one bare word still counts as a code, with its other values empty.
  EXPECT_EQ(keptCustomerWithCode("junk")->name, "");
  EXPECT_FALSE(keptCustomerWithCode("C600").has_value());  // loaded, not kept
  EXPECT_FALSE(keptCustomerWithCode("X9").has_value());
}

TEST_F(CustomerFileTest, AKilledSaveLeavesTheOldOrTheNewFileWhole) {
  std::string oldFile;
  // Names of 200 characters make the file larger than 60,000 bytes, which gives the kill a better
  // chance to land in the middle of a save.
  for (int i = 1; i <= 300; ++i)
    oldFile += record("O" + std::to_string(i), std::string(200, 'o'));
  writeFile("custfile.dat", oldFile);
  loadCustomers();
  for (int k = 1; k <= customerCount; ++k)
    CustomerTable[k].name = std::string(200, 'x');
  std::string newFile;
  for (int k = 1; k <= customerCount; ++k)
    newFile += customerFileLine(CustomerTable[k]);
  for (int delayMicros : {0, 50, 200, 1000, 3000}) {
    pid_t child = fork();
    if (child == 0) {
      // The child saves without end and never returns into the test; only the signal stops it.
      for (;;)
        saveCustomers();
    }
    usleep(delayMicros);
    kill(child, SIGKILL);
    // The parent waits until the child is gone, so nothing can still be writing when the file is
    // read.
    waitpid(child, nullptr, 0);
    std::string now = readFile("custfile.dat");
    // With a short delay the first save may not have finished, so the old file is as valid as the
    // new one.
    EXPECT_TRUE(now == oldFile || now == newFile) << "torn after " << delayMicros << " us";
  }
}

}  // namespace
}  // namespace kv
