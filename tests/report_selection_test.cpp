// The report generator's menu: its windows, the period, the customer code,
// the output choice, and which report each path produces.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/main_menu.h"
#include "app/program.h"
#include "app/startup.h"
#include "screen/console.h"
#include "files/data_file.h"
#include "screen/screen.h"
#include "records/customer_file.h"
#include "reports/report_selection.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::ShopTest;

// The two phone fields and the last field stay empty, so a record differs from the others only in
// its code and name.
std::string customer(const std::string& code, const std::string& name) {
  return customerFileLine({code, name, "1 Elm St", "Salem", "OR", "97301", "", "", ""});
}

// One date per line of salefile.dat, in the same order and without repeats, so a date found in a
// printout points to exactly one sale.
const std::vector<std::string> kSaleDates = {"03-15-1993", "05-02-1993", "05-20-1993", "12-01-1992",
                                             "05-09-1993"};

class ReportSelectionTest : public ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    testing::writeStandardConfiguration();
    // D1 is there twice on purpose: the report case for d1 expects the second record's name, so
    // the order of these two lines matters.
    writeFile("custfile.dat", customer("A1", "Ann Lee") + customer("D1", "Dup First") +
                                  customer("D1", "Dup Second"));
    // The third number is the tax. Only the sales of 03-15-1993 and 05-20-1993 carry one, which is
    // what separates the taxable report from the non-taxable one. May 1993 holds three sales, one
    // for each customer, so the month alone never picks out a customer.
    writeFile("salefile.dat", writeFormLine({"A1", "03-15-1993", 20.0, 1.2, 21.2}) +
                                  writeFormLine({"A1", "05-02-1993", 10.0, 0.0, 10.0}) +
                                  writeFormLine({"B2", "05-20-1993", 30.0, 0.5, 30.5}) +
                                  writeFormLine({"B2", "12-01-1992", 7.0, 0.0, 7.0}) +
                                  writeFormLine({"D1", "05-09-1993", 3.0, 0.0, 3.0}));
    ASSERT_TRUE(runStartup());
    machine.printerReadyOverride = true;
    // printedDates() searches the whole printout, so a current date printed on it that equalled a
    // sale's date would count as that sale.
    machine.clock = DateTime{1994, 7, 4, 10, 0, 0};  // no sale's date
  }

  // Runs the selection until the scripted keys run out.
  void runUntilKeysRunOut(const std::string& keys) {
    machine.type(keys);
    machine.idlePollLimit = 0;
    // The exception leaves the screen as it stood when the selection asked for one more key. It
    // also proves that the selection was still waiting: a normal return fails the check.
    EXPECT_THROW(runReportSelection(menuScreenBuffer), ScriptExhausted) << keys;
  }

  // The sale dates the printed report shows.
  std::vector<std::string> printedDates() {
    // Dates come back in the order of kSaleDates, whatever their order on paper, so expected lists
    // must follow that order too. A date printed twice is still listed once.
    std::string printed = readFile("lpt1");
    std::vector<std::string> dates;
    for (const std::string& date : kSaleDates)
      if (printed.find(date) != std::string::npos)
        dates.push_back(date);
    return dates;
  }
};

// ---- the windows ----------------------------------------------------------------

struct ScreenText {
  int row;
  int column;
  std::string text;
  int attribute;  // of the text's first cell
};

struct WaitingCase {
  const char* keys;
  std::vector<ScreenText> texts;
  // A row of 0 means that the cursor is not checked for this case.
  int cursorRow;
  int cursorColumn;
};

TEST_F(ReportSelectionTest, EachStepShowsItsWindowAndWaitsInItsField) {
  // Each window is located by the \xC9 cell at its top left corner, one row above and one column
  // left of its title. The keys of a case run from the menu onwards, so "a0\ra1\r" passes the
  // month and the code before it reaches the output choice.
  const WaitingCase cases[] = {
      {"",
       {{1, 6, "S", 0x30},
        {1, 25, "R", 0x30},
        {1, 40, "U", 0x30},
        {1, 72, "H", 0x30},
        {7, 21, "\xC9", 0x30},
        {8, 22, "    ] REPORT SELECTION [", 0x30},
        {10, 25, "-[A] Sales By Customer", 0x30},
        {11, 25, "-[B] Total Taxable Sales", 0x30},
        {12, 25, "-[C] Sales Tax Report", 0x30},
        {13, 25, "-[D] Non-Taxable Sales", 0x30},
        {10, 27, "A", 0x3E},
        {13, 27, "D", 0x3E},
        {14, 30, "[ESC to Exit]", 0x30}},
       0,
       0},
      {"b",
       {{9, 44, "\xC9", 0x20},
        {10, 45, "    ] ENTER REPORT INFO [", 0x20},
        {12, 49, "Enter Month Number..", 0x20},
        {13, 49, "[0] For Yearly Report..", 0x20},
        {14, 56, "    ", 0x0F}},
       14,
       57},
      // A month of 13 is asked again in the blanked field.
      {"b13\r", {{14, 56, "    ", 0x0F}}, 14, 57},
      {"b5\r9",
       {{11, 40, "\xC9", 0x70}, {12, 41, "Enter Year LAST (2) Digits:", 0x70}, {14, 53, "9", 0x20}},
       14,
       54},
      {"a0\r",
       {{11, 46, "\xC9", 0x40},
        {12, 47, "   ] ENTER CUSTOMER CODE [", 0x40},
        {14, 51, "Enter Customer Code..", 0x40},
        {15, 51, "For Report Search....", 0x40},
        {16, 58, "      ", 0x0F}},
       16,
       59},
      // An empty code is asked again.
      {"a0\r\r", {{16, 58, "      ", 0x0F}}, 16, 59},
      {"a0\ra1\r",
       {{10, 28, "\xC9", 0x4F},
        {11, 29, "   Customer Listing Output", 0x40},
        {13, 33, "[P]rinter or [S]creen", 0x4F}},
       0,
       0},
      // Esc and other keys leave the output choice waiting.
      {"a0\ra1\r\x1bq\r", {{13, 33, "[P]rinter or [S]creen", 0x4F}}, 0, 0},
      {"a0\rzz\r",
       {{5, 12, "\xC9", 0x31},
        {6, 13, "  Customer Code Not Found", 0x30},
        {8, 14, "    Any Key To Continue", 0x3E}},
       0,
       0},
  };
  for (const WaitingCase& c : cases) {
    // The previous case was cut off by an exception in the middle of a step, so the program is
    // reset and started again before the next keys.
    resetProgram();
    ASSERT_TRUE(runStartup());
    runUntilKeysRunOut(c.keys);
    for (const ScreenText& t : c.texts) {
      // rowText() takes the last column inclusive: "[ESC to Exit]" has 13 characters, so from
      // column 30 it ends at 42.
      int last = t.column + static_cast<int>(t.text.size()) - 1;
      EXPECT_EQ(rowText(t.row, t.column, last), t.text) << c.keys << " at row " << t.row;
      EXPECT_EQ(attributeAt(t.row, t.column), t.attribute) << c.keys << " at row " << t.row;
    }
    if (c.cursorRow != 0) {
      EXPECT_EQ(cursorRow(), c.cursorRow) << c.keys;
      EXPECT_EQ(cursorColumn(), c.cursorColumn) << c.keys;
    }
    EXPECT_FALSE(exists("lpt1")) << c.keys;
  }
}

// ---- the reports each path produces -------------------------------------------------

struct ReportCase {
  const char* keys;
  const char* title;  // heading line 2 begins with it
  // In the order of kSaleDates; empty when the report has a heading but no sales.
  std::vector<std::string> dates;
  // The shop's name on the reports for all customers, the customer's name on the individual one.
  const char* nameLine;  // heading line 4
};

TEST_F(ReportSelectionTest, EachPathPrintsItsReportForThePeriod) {
  // In the first case month 13 is refused, then 5 and 93 select May 1993, where only 05-20 has
  // tax. Month 0 skips the year question and takes in 1992 as well as 1993. Month -1 is not asked
  // again and gives a report without sales. In the "xE9\r" case those keys choose nothing at the
  // menu, and Esc and q choose nothing at the output question.
  const ReportCase cases[] = {
      {"b13\r5\r93\r", "TOTAL TAXABLE SALES REPORT", {"05-20-1993"}, "    Corner Computer Shop"},
      {"c0\r", "SALES TAX REPORT", kSaleDates, "    Corner Computer Shop"},
      {"C-1\r", "SALES TAX REPORT", {}, "    Corner Computer Shop"},
      {"d12\r92\r", "TOTAL NON TAXABLE SALES REPORT", {"12-01-1992"}, "    Corner Computer Shop"},
      {"xE9\ra0\ra1\r\x1bqp",
       "INDIVIDUAL CUSTOMER SALES REPORT",
       {"03-15-1993", "05-02-1993"},
       "    Ann Lee"},
      {"A5\r93\rA1\rP", "INDIVIDUAL CUSTOMER SALES REPORT", {"05-02-1993"}, "    Ann Lee"},
      {"a0\rd1\rp", "INDIVIDUAL CUSTOMER SALES REPORT", {"05-09-1993"}, "    Dup Second"},
  };
  for (const ReportCase& c : cases) {
    // Without this, the printout of the case before could be read as this one's.
    std::remove("lpt1");
    machine.type(c.keys);
    runReportSelection(menuScreenBuffer);
    EXPECT_TRUE(machine.scriptEmpty()) << c.keys;
    std::string printed = readFile("lpt1");
    // Position 0 means that the printout opens with an empty line and then the title.
    EXPECT_EQ(printed.find(std::string("\r\n") + c.title), 0u) << c.keys;
    EXPECT_NE(printed.find(std::string("-\r\n") + c.nameLine + "\r\n"), std::string::npos)
        << c.keys;
    EXPECT_EQ(printedDates(), c.dates) << c.keys;
  }
}

TEST_F(ReportSelectionTest, AReportRestoresTheMenuScreen) {
  setColor(14, 4);
  putTextAt(5, 5, "the menu screen");
  // The selection restores the screen from this buffer, so the caller must fill it after drawing
  // and before the call.
  saveRegion(1, 1, 25, 80, menuScreenBuffer);
  ScreenCells before = screenMemory();
  machine.type("c0\r");
  runReportSelection(menuScreenBuffer);
  EXPECT_EQ(screenMemory(), before);
}

TEST_F(ReportSelectionTest, ScreenOutputShowsTheReportAndDeletesTheWorkFile) {
  // The s sends the report to the screen, and Esc leaves it.
  machine.type("a0\ra1\rs\x1b");
  runReportSelection(menuScreenBuffer);
  EXPECT_TRUE(machine.scriptEmpty());
  EXPECT_FALSE(exists("tempfile.dat"));
  EXPECT_FALSE(exists("lpt1"));
}

TEST_F(ReportSelectionTest, EscAndAnUnknownCodeLeaveWithoutAReport) {
  machine.type("\x1b");
  runReportSelection(menuScreenBuffer);
  EXPECT_EQ(rowText(14, 30, 42), "[ESC to Exit]");  // Esc returns at once, nothing restored
  // The x answers the not-found box, after which the selection returns instead of asking for
  // another code.
  machine.type("a0\rzz\rx");
  runReportSelection(menuScreenBuffer);
  EXPECT_TRUE(machine.scriptEmpty());
  EXPECT_FALSE(exists("lpt1"));
  EXPECT_FALSE(exists("tempfile.dat"));
}

TEST_F(ReportSelectionTest, TheMainMenuKeyROpensTheReports) {
  // This key is used up by the title screen, before the menu's keys are typed.
  machine.type("x");
  showTitleScreen();
  // The last Esc is for the main menu, which has control again once the report is printed.
  machine.type("rc0\r\x1b");
  runMainMenu();
  EXPECT_EQ(readFile("lpt1").find("\r\nSALES TAX REPORT"), 0u);
}

}  // namespace
}  // namespace kv
