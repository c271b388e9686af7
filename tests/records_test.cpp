// The records: the one lookup of a customer by code, posdata.cfg written
// and read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/config_file.h"
#include "records/customer_file.h"
#include "records/sales_file.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::ShopTest;

class RecordsTest : public ShopTest {};

// Only the code and the name vary; the other seven of the nine fields are fillers no test looks
// at.
std::string customerLine(const std::string& code, const std::string& name) {
  return testing::fileLine({code, name, "Ad", "C", "S", "Z", "P", "W", "T"});
}

TEST_F(RecordsTest, TheLookupByCodeFindsTheLastOfEqualCodesThenTheKeptLines) {
  std::string file;
  // Even lines share one code and odd ones have their own (C1, TWICE, C3, ...), so the last slot,
  // 600, holds a TWICE and half the table, 300 slots, matches.
  for (int i = 1; i <= kCustomerCapacity; ++i)
    file += customerLine(i % 2 == 0 ? "TWICE" : "C" + std::to_string(i), "N" + std::to_string(i));
  // These two come after the table is full, so they get no slot and customerCount stays at the
  // capacity.
  file += customerLine("KEPT", "Beyond") + customerLine("KEPT", "Beyond again");
  writeFile("custfile.dat", file);
  loadCustomers();
  ASSERT_EQ(customerCount, kCustomerCapacity);

  std::vector<std::string> met;
  // The callback is given every match, the returned slot's included, from the lowest slot up: N2
  // comes first.
  int slot = customerSlotWithCode("TWICE", [&](const Customer& c) { met.push_back(c.name); });
  EXPECT_EQ(slot, kCustomerCapacity);
  EXPECT_EQ(met.size(), static_cast<std::size_t>(kCustomerCapacity / 2));
  EXPECT_EQ(met.front(), "N2");
  EXPECT_EQ(customerWithCode("TWICE")->name, "N600");
  // Slot 0 means not in the table, yet customerWithCode still finds such a customer, again the
  // last of equal codes.
  EXPECT_EQ(customerSlotWithCode("KEPT"), 0);
  EXPECT_EQ(customerWithCode("KEPT")->name, "Beyond again");
  // Codes match by exact case.
  EXPECT_EQ(customerSlotWithCode("twice"), 0);
  EXPECT_FALSE(customerWithCode("NOBODY"));
}

TEST_F(RecordsTest, TheConfigurationWrittenReadsBackAsTheProgramAndTillconfReadIt) {
  // Values go by position: index 4 is the zip, 6 the first invoice number, 9 the printer port, 10
  // the tax rate. The comma and quotes in the first would shift the rest if they split it.
  std::vector<ConfigurationValue> values = {
      {"Shop, \"Ltd\""}, {"1 Main"}, {"Town"}, {"ST"}, {"12345"}, {"555"}, {"1000", true},
      {"Y"},             {"2"},      {"3", true}, {"0.075", true}};
  writeConfiguration(values);
  readConfiguration();
  EXPECT_EQ(ShopConfig.shopZip, "12345");
  EXPECT_EQ(ShopConfig.firstInvoiceNumber, 1000);
  EXPECT_EQ(ShopConfig.printerPort, 3);
  EXPECT_DOUBLE_EQ(ShopConfig.taxRate, 0.075);
  // This reader gives the values as text, so the numbers are compared as strings.
  ConfigurationTexts texts = readConfigurationTexts();
  EXPECT_FALSE(texts.unreadable);
  ASSERT_EQ(texts.values.size(), 11u);
  EXPECT_EQ(texts.values[6], "1000");
  EXPECT_EQ(texts.values[10], "0.075");

  // A file that ends early gives the values up to there.
  writeFile("posdata.cfg", "\"Only\"\r\n\"Two\"\r\n");
  EXPECT_EQ(readConfigurationTexts().values, (std::vector<std::string>{"Only", "Two"}));
}

TEST_F(RecordsTest, TheInvoiceNumberWrittenIsTheOneReadAndTaken) {
  EXPECT_FALSE(issuedInvoiceNumber());
  // The lowest 16-bit number still counts as issued, since having none is an empty result and not
  // a special number.
  writeLastInvoiceNumber(-32768);
  EXPECT_EQ(issuedInvoiceNumber(), -32768);
  writeLastInvoiceNumber(41);
  EXPECT_EQ(lastInvoiceNumber(), 41);
  // Taking the next number also records it, so 42 is then the issued one.
  EXPECT_EQ(nextInvoiceNumber(), 42);
  EXPECT_EQ(issuedInvoiceNumber(), 42);
  writeFile("invfile.dat", "not a number\r\n");
  EXPECT_FALSE(issuedInvoiceNumber());
}

}  // namespace
}  // namespace kv
