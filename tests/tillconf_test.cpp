// The configuration program: what it writes is what the start-up reads.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "app/startup.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::ShopTest;

class TillconfTest : public ShopTest {
 protected:
  // Runs tillconf in the shop directory with arguments (and input); its exit status.
  static int tillconf(const std::string& arguments, const std::string& input = "") {
    std::string command =
        "printf '" + input + "' | " KV_BINARY_DIR "/tillconf " + arguments + " >tillconf.out 2>&1";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(TillconfTest, WrittenValuesReadBackExactly) {
  ASSERT_EQ(tillconf("--batch --name='Bits & Bytes' --address='4 High St, Unit 2' --city=Leeds "
                     "--state=WY --zip=LS1 --phone='0113 555' --first-invoice=-5 --drawer=y "
                     "--drawer-port=2 --printer=3 --tax-rate=0.0725 --message='Thanks, see you'"),
            0);
  ASSERT_TRUE(runStartup());
  EXPECT_EQ(ShopConfig.shopName, "Bits & Bytes");
  EXPECT_EQ(ShopConfig.shopAddress, "4 High St, Unit 2");
  EXPECT_EQ(ShopConfig.shopCity, "Leeds");
  EXPECT_EQ(ShopConfig.shopZip, "LS1");
  EXPECT_EQ(ShopConfig.shopPhone, "0113 555");
  EXPECT_EQ(ShopConfig.firstInvoiceNumber, -5);
  EXPECT_EQ(ShopConfig.cashDrawer, "Y");
  EXPECT_EQ(ShopConfig.drawerPort, "2");
  EXPECT_EQ(ShopConfig.printerPort, 3);
  EXPECT_DOUBLE_EQ(ShopConfig.taxRate, 0.0725);
  EXPECT_EQ(invoiceMessage, "Thanks, see you");
  EXPECT_EQ(readFile("invfile.dat"), "-5\r\n");
}

TEST_F(TillconfTest, RefusalsWriteNothing) {
  for (const char* bad : {"--first-invoice=40000", "--printer=one", "--tax-rate=six",
                          "--drawer=maybe", "--name='Say \"hi\"'"}) {
    EXPECT_EQ(tillconf(std::string("--batch ") + bad), 2) << bad;
    EXPECT_FALSE(exists("posdata.cfg")) << bad;
    EXPECT_NE(readFile("tillconf.out").find("refused"), std::string::npos) << bad;
  }
}

TEST_F(TillconfTest, DefaultsComeFromTheExistingFiles) {
  testing::writeStandardConfiguration("0.05", "Y");
  ASSERT_EQ(tillconf("--batch --city=Shelbyville"), 0);
  ASSERT_TRUE(runStartup());
  EXPECT_EQ(ShopConfig.shopName, "Corner Computer Shop");
  EXPECT_EQ(ShopConfig.shopCity, "Shelbyville");
  EXPECT_EQ(ShopConfig.cashDrawer, "Y");
  EXPECT_DOUBLE_EQ(ShopConfig.taxRate, 0.05);
  EXPECT_EQ(invoiceMessage, "Thank you for shopping with us");
}

TEST_F(TillconfTest, QuestionsTakeDefaultsAndExplainRefusals) {
  testing::writeStandardConfiguration();
  // Enter keeps the shop name; a bad invoice number is asked again.
  std::string answers = "\\nNew Address\\n\\n\\n\\n\\nabc\\n2000\\n\\n\\n\\n\\n\\n";
  ASSERT_EQ(tillconf("", answers), 0);
  std::string out = readFile("tillconf.out");
  EXPECT_NE(out.find("Shop name [Corner Computer Shop]: "), std::string::npos);
  EXPECT_NE(out.find("Refused: a whole number is needed"), std::string::npos);
  ASSERT_TRUE(runStartup());
  EXPECT_EQ(ShopConfig.shopName, "Corner Computer Shop");
  EXPECT_EQ(ShopConfig.shopAddress, "New Address");
  EXPECT_EQ(ShopConfig.firstInvoiceNumber, 2000);
}

}  // namespace
}  // namespace kv
