// Report C from the command line over a sales file of several blocks (laid
// out on worker threads): the same bytes whatever form the lines stand in,
// an end-of-file mark ending the report where it stands, the month's filter
// and the totals as the one pass makes them.
#include <gtest/gtest.h>

#include <string>

#include "files/data_file.h"
#include "tests/program_run.h"
#include "tests/test_support.h"

namespace kv {
namespace {

class ReportBlocksTest : public testing::ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    testing::writeStandardConfiguration();
    writeFile("invfile.dat", "1005\r\n");
    writeFile("custfile.dat", "");
  }

  // Sales lines of about 2.5 MB (several blocks): varied amounts, a few
  // refunds and amounts too wide for their columns, months 1 to 12 of '93.
  static std::string salesLines(int from, int to) {
    std::string lines;
    for (int k = from; k < to; ++k) {
      double amount = (k % 500 == 0 ? 123456789.125 : 0.005 * k) * (k % 97 == 0 ? -1 : 1);
      char date[16];
      std::snprintf(date, sizeof date, "%02d-15-1993", k % 12 + 1);
      lines += writeFormLine({"A" + std::to_string(k % 31), std::string(date), amount,
                              k % 3 == 0 ? 0.0 : amount * 0.0725, amount * 1.0725});
    }
    return lines;
  }

  std::string reportOf(const std::string& sales, const std::string& options = "") {
    writeFile("salefile.dat", sales);
    testing::ProgramOutcome run = testing::runKassavander("report C" + options);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
  }
};

TEST_F(ReportBlocksTest, ALineByHandDeepInTheFileGivesTheSameReport) {
  std::string head = salesLines(0, 40'000), tail = salesLines(40'001, 60'000);
  std::string report = reportOf(head + writeFormLine({"B7", "03-15-1993", 12.5, 0.0, 12.5}) + tail);
  EXPECT_GT(report.size(), 2u << 20);
  EXPECT_TRUE(report == reportOf(head + "B7 , 03-15-1993 , 12.5 , 0 , 12.5\r\n" + tail))
      << "the line read value by value changes the report";
  EXPECT_TRUE(
      reportOf(head + writeFormLine({"B7", "03-15-1993", 12.5, 0.0, 12.5}) + tail,
               " --month=3 --year=93") ==
      reportOf(head + "B7 , 03-15-1993 , 12.5 , 0 , 12.5\r\n" + tail, " --month=3 --year=93"));
}

// The blocks' totals are added a block at a time while their cents stay
// exact; past 2 to the 53rd cents the total goes on as the one pass adds it,
// amount by amount, from the middle of a block on.
TEST_F(ReportBlocksTest, TotalsPastExactCentsAddUpAsTheOnePassAddsThem) {
  std::string lines;
  for (int k = 0; k < 30'000; ++k) {
    double amount = k / 10 == 1'000 ? 9.99e12 + k : 1.25 + 0.01 * (k % 7);
    lines += writeFormLine({"A1", "05-15-1993", amount, 0.0, amount});
  }
  std::string report = reportOf(writeFormLine({"B7", "03-15-1993", 12.5, 0.0, 12.5}) + lines);
  EXPECT_TRUE(report == reportOf("B7 , 03-15-1993 , 12.5 , 0 , 12.5\r\n" + lines))
      << "the totals differ from the one pass's";
  EXPECT_NE(report.find("Totals: "), std::string::npos);
}

TEST_F(ReportBlocksTest, AnEndOfFileMarkEndsTheReportWhereItStands) {
  std::string head = salesLines(0, 45'000);
  EXPECT_TRUE(reportOf(head + "\x1a" + salesLines(45'000, 50'000)) == reportOf(head))
      << "the sales after the mark are reported";
}

}  // namespace
}  // namespace kv
