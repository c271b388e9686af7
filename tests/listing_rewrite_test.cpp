// The customer listing written at every start: a file that already holds
// it is left as it is; a changed table replaces it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "records/customer_file.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::fileLine;
using testing::ShopTest;

class ListingRewriteTest : public ShopTest {
 protected:
  static ino_t inodeOf(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 ? st.st_ino : 0;
  }
};

TEST_F(ListingRewriteTest, AnUnchangedListingIsNotReplacedAChangedOneIs) {
  writeFile("custfile.dat",
            fileLine({"A1", "Ann", "1 Elm", "Dayton", "OH", "45402", "555-1", "", "XT"}));
  loadCustomers();
  writeCustomerListing();
  std::string first = readFile("listfile.dat");
  ino_t inode = inodeOf("listfile.dat");
  ASSERT_NE(inode, 0u);

  writeCustomerListing();
  EXPECT_EQ(inodeOf("listfile.dat"), inode);
  EXPECT_EQ(readFile("listfile.dat"), first);

  // The same length but other text, and a shorter file: both are replaced.
  std::string altered = first;
  altered[altered.size() - 3] = 'X';
  for (const std::string& stale : {altered, first.substr(0, first.size() - 1)}) {
    writeFile("listfile.dat", stale);
    writeCustomerListing();
    EXPECT_EQ(readFile("listfile.dat"), first);
  }

  CustomerTable[1].name = "Bob";
  writeCustomerListing();
  EXPECT_NE(readFile("listfile.dat").find("Bob"), std::string::npos);
}

// A listing of many pieces is compared to its end: a byte changed far in
// replaces it, an unchanged one stays.
TEST_F(ListingRewriteTest, ALongListingIsComparedToItsEnd) {
  std::string customers;
  for (int k = 1; k <= 400; ++k) {
    std::string n = std::to_string(k);
    customers += fileLine(
        {"C" + n, "Customer " + n, n + " Elm", "Dayton", "OH", "45402", "555-1", "", "XT"});
  }
  writeFile("custfile.dat", customers);
  loadCustomers();
  writeCustomerListing();
  std::string first = readFile("listfile.dat");
  ASSERT_GT(first.size(), 30000u);
  ino_t inode = inodeOf("listfile.dat");
  writeCustomerListing();
  EXPECT_EQ(inodeOf("listfile.dat"), inode);

  for (std::size_t at : {first.size() / 2, first.size() - 3}) {
    std::string altered = first;
    altered[at] = 'X';
    writeFile("listfile.dat", altered);
    writeCustomerListing();
    EXPECT_EQ(readFile("listfile.dat"), first) << "changed at " << at;
  }
  writeFile("listfile.dat", first + "X");
  writeCustomerListing();
  EXPECT_EQ(readFile("listfile.dat"), first);
}

}  // namespace
}  // namespace kv
