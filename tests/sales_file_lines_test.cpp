// The sales file's lines: one rule for their ends in every reading, and an
// unfinished last line set aside at start-up, never joined to the next sale.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "app/main_menu.h"
#include "app/startup.h"
#include "files/data_file.h"
#include "records/customer_file.h"
#include "register/cash_register.h"
#include "records/sales_file.h"
#include "reports/report_selection.h"
#include "tests/program_run.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::runKassavander;

// Whole records with no line end of their own, so each test can add the end it needs. C3's amounts
// are negative, which makes its row easy to find and its absence from a total easy to see.
const std::string kRecords[] = {
    "\"A1\",\"03-15-1993\",20,1.2,21.2",
    "\"B2\",\"03-20-1993\",1234.5,0,1234.5",
    "\"C3\",\"03-21-1993\",-12.5,0,-12.5",
};

// The customer and the keys of one sale of 10.00 with taxes, paid exactly.
const std::string kCustomer = "\"C100\",\"Ann Lee\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n";
// The 10.60 paid near the end has to match the price of 10 plus the .6 of tax that the sale record
// later shows. Another tax rate in the standard configuration would change both these keys and
// that record.
const std::string kSaleKeys = "c100\r1\rCable\r10\r\r\r\r\r\r\r\r\rYY10.60\r ";

class SalesFileLinesTest : public testing::ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    testing::writeStandardConfiguration();
    writeFile("custfile.dat", kCustomer);
    writeFile("invfile.dat", "1005\r\n");
    machine.printerReadyOverride = true;
  }

  // The bytes the menu's report C of the whole file prints, dated today as
  // the real program dates it.
  std::string menuReportC() {
    std::time_t seconds = std::time(nullptr);
    std::tm local{};
    localtime_r(&seconds, &local);
    // tm_year counts from 1900 and tm_mon from 0, so March 1993 would arrive as 93 and 2. The date
    // has to be today's because the program's own report is compared with this one as a whole.
    machine.clock = DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, 9, 0, 0};
    resetReportSelection();
    // The last case's output goes first, so what is read back below is this report alone.
    std::remove("lpt1");
    machine.type("C0\r");
    runReportSelection(menuScreenBuffer);
    return readFile("lpt1");
  }

  // The codes of the export's rows, its heading left out.
  static std::vector<std::string> exportedCodes(const std::string& csv) {
    std::vector<std::string> codes;
    // Here at is the line end before a row, so the row starts at at + 2 and its code runs to the
    // next comma. In "H\r\nA1,x" at is 1 and the comma is at 5, which gives 5 - 1 - 2 = 2
    // characters, "A1". The line end that closes the file starts no row, hence the size check.
    for (std::size_t at = csv.find("\r\n"); at != std::string::npos && at + 2 < csv.size();
         at = csv.find("\r\n", at + 2))
      codes.push_back(csv.substr(at + 2, csv.find(',', at + 2) - at - 2));
    return codes;
  }
};

// The first case's printout becomes the reference for the others, and within each case the
// program's report must equal the menu's. The "mixed" case makes one file of A1 CR, B2 LF, C3 CR
// LF, so a reader that settles on one kind of line end fails here.
TEST_F(SalesFileLinesTest, EveryLineEndReadsTheSameInTheMenuTheReportAndTheExport) {
  const std::vector<std::string> allCodes = {"A1", "B2", "C3"};
  struct Case {
    const char* name;
    std::string ends[3];
  } cases[] = {
      {"CR LF", {"\r\n", "\r\n", "\r\n"}},
      {"LF", {"\n", "\n", "\n"}},
      {"lone CR", {"\r", "\r", "\r"}},
      {"mixed", {"\r", "\n", "\r\n"}},
      {"mixed, lone CR last", {"\n", "\r\n", "\r"}},
  };
  ASSERT_TRUE(runStartup());  // the till runs in the shop
  std::string reference;
  for (const Case& c : cases) {
    std::string file;
    for (int k = 0; k < 3; ++k)
      file += kRecords[k] + c.ends[k];
    writeFile("salefile.dat", file);
    std::string printed = menuReportC();
    // The last record must really be in the printout before it can serve as the reference.
    // Otherwise reports that all stop early could agree with each other.
    ASSERT_NE(printed.find("03-21-1993        -$12.50"), std::string::npos) << c.name << printed;
    if (reference.empty())
      reference = printed;
    EXPECT_EQ(printed, reference) << c.name;

    testing::ProgramOutcome report = runKassavander("report C");
    EXPECT_EQ(report.status, 0) << c.name << report.err;
    EXPECT_EQ(report.err, "") << c.name;
    EXPECT_EQ(report.out, printed) << c.name;

    testing::ProgramOutcome exported = runKassavander("export");
    EXPECT_EQ(exported.status, 0) << c.name << exported.err;
    EXPECT_EQ(exportedCodes(exported.out), allCodes) << c.name << exported.out;
  }
}

TEST_F(SalesFileLinesTest, ATornLastLineIsSetAsideAtStartAndTheNextSaleStandsOnItsOwn) {
  const std::string whole = kRecords[0] + "\r\n" + kRecords[1] + "\r\n";
  const std::string fragment = "\"C3\",\"03-2";
  writeFile("salefile.dat", whole + fragment);
  // One key for the box that start-up shows about the torn line. The script must be empty
  // afterwards, or the key would go to the register instead.
  machine.type(" ");
  ASSERT_TRUE(runStartup());
  EXPECT_TRUE(machine.scriptEmpty()) << "the box waits for a key";
  EXPECT_EQ(readFile("salefile.dat"), whole);
  EXPECT_EQ(readFile("salefile-torn.dat"), "03-15-1993 09:30:00 " + fragment + "\r\n");
  ASSERT_FALSE(machine.logLines.empty());
  EXPECT_NE(machine.logLines.back().find("salefile-torn.dat"), std::string::npos);

  loadCustomers();
  machine.type(kSaleKeys);
  runCashRegister();
  ASSERT_TRUE(machine.scriptEmpty());
  std::string sale = "\"C100\",\"03-15-1993\",10,.6,10.6\r\n";
  EXPECT_EQ(readFile("salefile.dat"), whole + sale);

  testing::ProgramOutcome report = runKassavander("report C");
  EXPECT_EQ(report.status, 0) << report.err;
  // 20 + 1234.5 + 10 = 1264.50 in sales and 1.2 + 0 + .6 = 1.80 in taxes, so nothing of the torn
  // C3 line is counted.
  EXPECT_NE(report.out.find("Totals:          $1,264.50          $1.80"), std::string::npos)
      << report.out;
  testing::ProgramOutcome exported = runKassavander("export");
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exportedCodes(exported.out), (std::vector<std::string>{"A1", "B2", "C100"}));
}

// Five fields make a record whole even with no line end, so that tail stays, while the same line
// with four fields is moved out. An end mark (character 26) bounds the text: only the fragment
// before it is cut, and the mark and whatever follows it stay.
TEST_F(SalesFileLinesTest, OnlyAnUnfinishedLineThatIsNoWholeRecordIsSetAside) {
  const std::string whole = kRecords[0] + "\r\n";
  struct Case {
    std::string tail;       // after the whole record
    std::string setAside;   // what goes to the torn-lines file
    std::string salesFile;  // what the sales file holds afterwards
  } cases[] = {
      {"", "", whole},
      {"\x1a", "", whole + "\x1a"},
      {"\"B2\",\"03-20-1993\",5,0,5", "", whole + "\"B2\",\"03-20-1993\",5,0,5"},
      {"\"B2\",\"03-20-1993\",5,0", "\"B2\",\"03-20-1993\",5,0", whole},
      {"\"B2\",\"03-2\x1a", "\"B2\",\"03-2", whole + "\x1a"},
      {"\"B2\",\"03-2\x1a\"kept\"", "\"B2\",\"03-2", whole + "\x1a\"kept\""},
      {"\"B2", "\"B2", whole},
  };
  for (const Case& c : cases) {
    // Each case needs its own torn-lines file, or the exact comparison below would also see the
    // lines of earlier cases.
    std::remove("salefile-torn.dat");
    writeFile("salefile.dat", whole + c.tail);
    EXPECT_EQ(setAsideTornSalesLine("found"), c.setAside) << c.tail;
    EXPECT_EQ(readFile("salefile.dat"), c.salesFile) << c.tail;
    EXPECT_EQ(readFile("salefile-torn.dat"), c.setAside.empty() ? "" : "found " + c.setAside + "\r\n")
        << c.tail;
  }
}

// Unlike start-up, the commands leave the sales file byte for byte as it was. The note about the
// last line goes to the error stream and the exit status stays 0, so the output itself can still
// be used.
TEST_F(SalesFileLinesTest, TheCommandsLeaveAnUnfinishedLineOutAndSaySo) {
  writeFile("salefile.dat", kRecords[0] + "\r\n\"B2\",\"03-20-1993\",99");
  for (const char* command : {"report C", "export"}) {
    testing::ProgramOutcome run = runKassavander(command);
    EXPECT_EQ(run.status, 0) << command << run.err;
    EXPECT_EQ(run.out.find("777"), std::string::npos) << command << run.out;
    EXPECT_NE(run.err.find("salefile.dat: the last line has no line end"), std::string::npos)
        << command << run.err;
  }
  EXPECT_EQ(readFile("salefile.dat"), kRecords[0] + "\r\n\"B2\",\"03-20-1993\",99");
}

}  // namespace
}  // namespace kv
