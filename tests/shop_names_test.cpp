// The shop's names are matched without regard to case by letters A-Z alone,
// in every locale: a Turkish locale lower-cases 'I' to a dotless i, and the
// shop's SALEFILE.DAT must still be its salefile.dat.
#include <gtest/gtest.h>

#include "platform/ascii.h"
#include "platform/shop_directory.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::ShopTest;

TEST(ShopNamesTest, NamesCompareByTheirAsciiLettersAlone) {
  const struct {
    const char* a;
    const char* b;
    int order;  // of a against b
  } cases[] = {
      {"SALEFILE.DAT", "salefile.dat", 0}, {"LPT1", "lpt1", 0},   {"lpt1", "lpt2", -1},
      {"COM1", "com", 1},                  {"a", "B", -1},        {"\x8E", "\x84", 1},  // Ä, ä stay apart
      {"", "", 0},
  };
  for (const auto& c : cases) {
    int order = compareIgnoringAsciiCase(c.a, c.b);
    EXPECT_EQ((order > 0) - (order < 0), c.order) << c.a << " / " << c.b;
    EXPECT_EQ(sameIgnoringAsciiCase(c.a, c.b), c.order == 0) << c.a << " / " << c.b;
  }
}

class ShopNamesInALocaleTest : public ShopTest {};

TEST_F(ShopNamesInALocaleTest, UpperCaseFilesAreFoundInATurkishLocale) {
  writeFile("SALEFILE.DAT", "");
  writeFile("CUSTFILE.DAT", "");
  testing::ProcessLocale turkish("tr_TR.ISO-8859-9");
  if (!turkish.active())
    GTEST_SKIP() << "no tr_TR.ISO-8859-9 locale could be made (package locales)";
  for (const char* name : {"salefile.dat", "custfile.dat"}) {
    ShopEntry entry(name);
    EXPECT_TRUE(entry.found()) << name;
    EXPECT_EQ(entry.refusal(), "") << name;
  }
}

}  // namespace
}  // namespace kv
