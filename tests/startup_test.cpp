// Start-up: configuration and message files, first-run files, the desk.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <set>

#include "app/program.h"
#include "app/startup.h"
#include "screen/console.h"
#include "files/data_file.h"
#include "numbers/errors.h"
#include "files/safe_file.h"
#include "screen/screen.h"
#include "records/customer_file.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::fileLine;
using testing::ShopTest;
using testing::writeStandardConfiguration;

// These tests use the current directory as the shop directory. A test that starts twice in one
// process calls resetStartup or resetProgram in between, so that the second start does not build
// on the state of the first.
class StartupTest : public ShopTest {
 protected:
  // The names of the shop directory's entries.
  // The shop directory's entries but the lock file, which holds no data.
  static std::set<std::string> entries() {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator("."))
      names.insert(e.path().filename());
    // A start between two calls can create the lock file, which would make the sets differ
    // although no data file was added.
    names.erase("kassavander.lock");
    return names;
  }
  // Runs the start-up and gives the fatal error's text, or "" when none.
  static std::string startupError() {
    // A start that returns false because nothing is configured gives "" as well, so "" means only
    // that no FatalError was thrown.
    try {
      runStartup();
    } catch (const FatalError& e) {
      return e.what();
    }
    return "";
  }
};

// Customers beyond the table and text after a character 26 are kept but not
// loaded: a box says so before the title screen, and a key goes on.
TEST_F(StartupTest, LinesKeptUnusedAreNamedInANoticeBeforeTheTitle) {
  writeStandardConfiguration();
  std::string file;
  // C1 to C603 are three more than the 600 the table holds. With the one line after character 26
  // they make the 4 lines the notice counts.
  for (int i = 1; i <= 603; ++i)
    file += fileLine({"C" + std::to_string(i), "N", "", "", "", "", "", "", ""});
  // B2 is a well-formed customer line, so only its place after character 26 keeps it from being
  // loaded.
  writeFile("custfile.dat", file + "\x1a" + fileLine({"B2", "N", "", "", "", "", "", "", ""}));
  std::string before = readFile("custfile.dat");
  // No key has been typed, so the exception comes when the notice asks for one. The screen stays
  // as drawn for the checks below.
  EXPECT_THROW(runStartup(), ScriptExhausted);  // the notice waits for a key
  // The columns are counted from 1 and both ends are included: a text of 10 characters is read
  // from column 14 to column 23.
  auto textAt = [](int row, const std::string& text) {
    return rowText(row, 14, 13 + static_cast<int>(text.size())) == text;
  };
  EXPECT_EQ(rowText(8, 13, 26), " Customer File");
  EXPECT_TRUE(textAt(10, "custfile.dat holds 4 line(s) that are not loaded:"));
  EXPECT_TRUE(textAt(11, "  3 customer(s) beyond the first 600"));
  EXPECT_TRUE(textAt(12, "  1 line(s) after character 26"));
  EXPECT_TRUE(textAt(13, "They are kept in the file as they are and are safe."));
  EXPECT_TRUE(textAt(15, "Press Any Key To Continue.."));
  EXPECT_EQ(attributeAt(10, 14), makeAttribute(15, 4));

  // The first start was broken off by the exception, so its state has to go before the second.
  // This time one key is ready, and the empty script afterwards shows that the notice took it.
  resetProgram();
  machine.type(" ");
  ASSERT_TRUE(runStartup());
  EXPECT_TRUE(machine.scriptEmpty());
  EXPECT_EQ(rowText(10), std::string(80, '\xB0'));  // the desk again, for the title screen
  EXPECT_EQ(readFile("custfile.dat"), before);
}

TEST_F(StartupTest, NoNoticeWhenEveryLineIsLoaded) {
  writeStandardConfiguration();
  // Nothing but a line end follows character 26 here, and that does not count as a kept line.
  writeFile("custfile.dat", fileLine({"A1", "N", "", "", "", "", "", "", ""}) + "\x1a\r\n");
  ASSERT_TRUE(runStartup());  // no key is asked for
  EXPECT_EQ(customerCount, 1);
}

// A missing configuration is no fatal error: the start returns false and leaves its message on the
// screen.
TEST_F(StartupTest, NotConfiguredShowsTheMessageAndTouchesNoFile) {
  EXPECT_FALSE(runStartup());
  EXPECT_EQ(rowText(5, 10, 69), " POS System Is Not Configured, Type TILLCONF To Configure...");
  EXPECT_EQ(attributeAt(5, 10), 15);
  EXPECT_TRUE(std::filesystem::is_empty("."));  // not even the lock file
}

TEST_F(StartupTest, FirstStartCreatesTheDataFiles) {
  writeStandardConfiguration();
  ASSERT_TRUE(runStartup());
  EXPECT_EQ(readFile("custfile.dat"), "");
  EXPECT_EQ(readFile("salefile.dat"), "");
  EXPECT_EQ(readFile("invfile.dat"), "1000\r\n");
  const std::string rule(79, '-');
  EXPECT_EQ(
      readFile("listfile.dat"),
      rule + "\r\n Code       Name             Phone           Address                ZipCode\r\n" +
          rule + "\r\n\r\n");
  EXPECT_EQ(customerCount, 0);
}

// Each data file is looked at by itself: the missing customer file is created while the sales file
// beside it keeps its line.
TEST_F(StartupTest, AnExistingSalesFileIsKept) {
  writeStandardConfiguration();
  writeFile("salefile.dat", "\"A1\",\"01-02-1993\",5,0,5\r\n");
  ASSERT_TRUE(runStartup());
  EXPECT_EQ(readFile("salefile.dat"), "\"A1\",\"01-02-1993\",5,0,5\r\n");
  EXPECT_EQ(readFile("custfile.dat"), "");
}

TEST_F(StartupTest, ElevenLinesAndOneLineGiveTheSameConfiguration) {
  // The same eleven values, once one to a line and once separated by commas. The quotes keep the
  // comma inside the address from splitting it, and .06 reads the same as 0.06.
  for (const char* cfg : {"Shop\r\n\"1 Long Road, Unit "
                          "2\"\r\nTown\r\nST\r\n12345\r\n555\r\n1000\r\ny\r\n1\r\n1\r\n0.06\r\n",
                          "Shop,\"1 Long Road, Unit 2\",Town,ST,12345,555,1000,y,1,1,.06\r\n"}) {
    writeFile("posdata.cfg", cfg);
    writeFile("POSMSG.DAT", "Thanks, and come again\r\n");
    ASSERT_TRUE(runStartup());
    EXPECT_EQ(ShopConfig.shopAddress, "1 Long Road, Unit 2");
    EXPECT_EQ(ShopConfig.firstInvoiceNumber, 1000);
    EXPECT_EQ(ShopConfig.cashDrawer, "y");
    EXPECT_EQ(ShopConfig.drawerPort, "1");
    EXPECT_EQ(ShopConfig.printerPort, 1);
    EXPECT_DOUBLE_EQ(ShopConfig.taxRate, 0.06);
    EXPECT_EQ(shopLine2, "1 Long Road, Unit 2, Town ST  12345");
    EXPECT_EQ(invoiceMessage, "Thanks");  // an unquoted comma cuts the message
    // Without this the second round could pass on values left from the first.
    resetStartup();
  }
}

TEST_F(StartupTest, StartDateAndDesk) {
  writeStandardConfiguration();
  // One-digit months and days are padded: 1993, 3, 5 must give 03-05-1993.
  machine.clock = DateTime{1993, 3, 5, 23, 59, 58};
  ASSERT_TRUE(runStartup());
  EXPECT_EQ(startDate, "03-05-1993");
  // The shade fills the desk down to row 23, and row 24 below it is blank.
  EXPECT_EQ(rowText(1), std::string(80, '\xB0'));
  EXPECT_EQ(rowText(23), std::string(80, '\xB0'));
  EXPECT_EQ(attributeAt(23, 80), 0x10);
  EXPECT_EQ(rowText(24), std::string(80, ' '));
}

struct FatalCase {
  const char* name;
  const char* config;   // nullptr: the standard one
  const char* message;  // nullptr: no message file
  const char* expected;
};

class StartupFatalTest : public StartupTest, public ::testing::WithParamInterface<FatalCase> {};

// The entries are taken after the test has written its own files, so a difference can only come
// from the start.
TEST_P(StartupFatalTest, StopsWithAClearReportAndCreatesNothing) {
  const FatalCase& c = GetParam();
  writeFile("posdata.cfg", c.config);
  if (c.message)
    writeFile("POSMSG.DAT", c.message);
  auto before = entries();
  EXPECT_EQ(startupError(), c.expected);
  EXPECT_EQ(entries(), before);
}

// Eleven values in order: 1000 is value 7, the printer port value 10 and the tax rate value 11.
// The cases below each spoil one of these, or leave out the last.
constexpr const char* kGood = "S,A,C,ST,Z,P,1000,N,1,1,0.06\r\n";

// 40000 is a number but too large for its field, so it is reported as an overflow, while lpt and
// six are no numbers and give a type mismatch.
INSTANTIATE_TEST_SUITE_P(
    Startup,
    StartupFatalTest,
    ::testing::Values(FatalCase{"MissingMessage", kGood, nullptr, "File not found in POSMSG.DAT"},
                      FatalCase{"EmptyMessage", kGood, "", "Input past end of file in POSMSG.DAT"},
                      FatalCase{"TenValues", "S,A,C,ST,Z,P,1000,N,1,1\r\n", "m\r\n",
                                "Input past end of file in posdata.cfg"},
                      FatalCase{"InvoiceOverflow", "S,A,C,ST,Z,P,40000,N,1,1,0.06\r\n", "m\r\n",
                                "Overflow in posdata.cfg (value 7, first invoice number)"},
                      FatalCase{"PrinterNotANumber", "S,A,C,ST,Z,P,1000,N,1,lpt,0.06\r\n", "m\r\n",
                                "Type mismatch in posdata.cfg (value 10, printer port)"},
                      FatalCase{"TaxNotANumber", "S,A,C,ST,Z,P,1000,N,1,1,six\r\n", "m\r\n",
                                "Type mismatch in posdata.cfg (value 11, tax rate)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The line has three values where a customer has nine, so reading the record runs into the end of
// the file.
TEST_F(StartupTest, TornCustomerFileStopsBeforeTheListingIsWritten) {
  writeStandardConfiguration();
  writeFile("custfile.dat", "\"A1\",\"Ann\",\"x\"\r\n");
  auto before = entries();
  EXPECT_EQ(startupError(), "Input past end of file in custfile.dat");
  EXPECT_EQ(entries(), before);
  EXPECT_EQ(readFile("custfile.dat"), "\"A1\",\"Ann\",\"x\"\r\n");
}

TEST_F(StartupTest, ASecondProgramOnTheShopIsRefused) {
  writeStandardConfiguration();
  ASSERT_TRUE(runStartup());
  // This text would be lost if the second start wrote the sales file anew.
  writeFile("salefile.dat", "kept");
  // A configuration replaced by rename, as tillconf writes it, keeps the lock.
  replaceFile("posdata.cfg", readFile("posdata.cfg"));
  auto before = entries();
  pid_t child = fork();
  // The child is a copy of a program already started, so it drops that state first. It leaves by
  // _exit so that it never runs the rest of the test or its clean-up. Its status tells the
  // outcome: 7 for the expected refusal, 8 for another fatal error, 0 for no fatal error.
  if (child == 0) {
    // A second program on the same shop directory while the first one runs.
    resetStartup();
    try {
      runStartup();
    } catch (const FatalError& e) {
      _exit(e.error == "Kassavander (or tillconf) is already running in this shop directory" ? 7
                                                                                             : 8);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_EQ(readFile("salefile.dat"), "kept");
  EXPECT_EQ(entries(), before);  // the second start creates nothing
}

TEST_F(StartupTest, TemporaryFilesOfAKilledProgramAreRemoved) {
  writeStandardConfiguration();
  // A child that ends at once supplies the process id of a program that is gone. It must be waited
  // for, since an ended child keeps its id until then.
  pid_t gone = fork();
  if (gone == 0)
    _exit(0);
  waitpid(gone, nullptr, 0);
  std::string stale =
      ".custfile.dat.tmp-" + std::to_string(gone);  // as earlier versions named them
  std::string staleNow = ".invfile.dat.tmp-" + std::to_string(gone) + "-00ff00ff00ff00ff";
  // This name carries the test's own process id, which is still running, so the file counts as
  // being written and must stay.
  std::string live = ".posdata.cfg.tmp-" + std::to_string(getpid());
  std::string planted = ".salefile.dat.tmp-" + std::to_string(gone) + "-0123456789abcdef";
  std::string folder = ".listfile.dat.tmp-" + std::to_string(gone);
  writeFile(stale, "half a customer file");
  writeFile(staleNow, "half an invoice file");
  writeFile(live, "being written");
  writeFile("notes.tmp-1", "not ours");
  writeFile("victim", "precious");
  std::filesystem::create_symlink("victim", planted);  // only regular files are removed
  std::filesystem::create_directory(folder);
  ASSERT_TRUE(runStartup());
  EXPECT_FALSE(exists(stale));
  EXPECT_FALSE(exists(staleNow));
  EXPECT_TRUE(exists(live));
  EXPECT_TRUE(exists("notes.tmp-1"));
  // The link itself must still be there, not just the file it names.
  EXPECT_TRUE(std::filesystem::is_symlink(planted));
  EXPECT_EQ(readFile("victim"), "precious");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

// The shop's data kept as links into another directory: a killed save left
// its temporary file there, beside the link's target.
TEST_F(StartupTest, TemporaryFilesBesideLinkTargetsAreRemoved) {
  writeStandardConfiguration();
  std::filesystem::create_directory("data-disk");
  writeFile("data-disk/custfile.dat", "");
  // The start has to follow this link to find the folder where the temporary file was left.
  std::filesystem::create_symlink("data-disk/custfile.dat", "custfile.dat");
  pid_t gone = fork();
  if (gone == 0)
    _exit(0);
  waitpid(gone, nullptr, 0);
  std::string stale = "data-disk/.custfile.dat.tmp-" + std::to_string(gone) + "-00000000deadbeef";
  writeFile(stale, "half a customer file");
  // Clearing the other folder must touch temporary files alone.
  writeFile("data-disk/other.txt", "kept");
  ASSERT_TRUE(runStartup());
  EXPECT_FALSE(exists(stale));
  EXPECT_TRUE(exists("data-disk/other.txt"));
  EXPECT_TRUE(std::filesystem::is_symlink("custfile.dat"));
}

TEST_F(StartupTest, TheLockGoesWithTheProgram) {
  writeStandardConfiguration();
  pid_t child = fork();
  if (child == 0) {
    try {
      runStartup();
    } catch (...) {
      _exit(3);
    }
    // SIGKILL lets no destructor or exit handler run, so the lock can only be given up by the
    // system when the process ends.
    kill(getpid(), SIGKILL);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child whose start threw leaves with status 3 instead, and the check below would then prove
  // nothing.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(runStartup());
}

}  // namespace
}  // namespace kv
