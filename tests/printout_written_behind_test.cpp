// A printout of several batches from a command without the screen, whose
// batches are written (to the kept copy, then to the printer) while the next
// ones are made: the printer gets every byte once and in order, and a printer
// that fails part way gives the job up with the fault said and every byte in
// the kept copy.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "files/data_file.h"
#include "tests/program_run.h"
#include "tests/test_support.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

class PrintoutWrittenBehindTest : public testing::ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    testing::writeStandardConfiguration();
    writeFile("invfile.dat", "1005\r\n");
    writeFile("custfile.dat", "");
    // About 3.5 MB of report: more than three batches.
    std::string sales;
    for (int k = 0; k < 70'000; ++k)
      sales += writeFormLine({"A" + std::to_string(k % 97), "03-15-1993", 10.0 + k * 0.01,
                              k % 3 == 0 ? 0.0 : 0.0725 * (10.0 + k * 0.01), 20.0 + k});
    writeFile("salefile.dat", sales);
    testing::ProgramOutcome shown = testing::runKassavander("report C");
    ASSERT_EQ(shown.status, 0) << shown.err;
    report = shown.out;
    ASSERT_GT(report.size(), 3u << 20);
  }
  std::string report;
};

TEST_F(PrintoutWrittenBehindTest, APlainFileGetsEveryByteOnceAndNoCopyStays) {
  writeFile("lpt1", "before\r\n");
  testing::ProgramOutcome printed = testing::runKassavander("report C --printer");
  EXPECT_EQ(printed.status, 0) << printed.err;
  EXPECT_EQ(printed.err, "");
  EXPECT_TRUE(readFile("lpt1") == "before\r\n" + report) << "the printout differs";
  EXPECT_TRUE(fs::is_empty("unprinted"));
}

TEST_F(PrintoutWrittenBehindTest, APrinterThatStopsPartWayKeepsTheWholeJob) {
  writeFile("lpt1", "#!/bin/sh\nhead -c 1500000 >/dev/null\nexit 3\n");
  ::chmod("lpt1", 0755);
  testing::ProgramOutcome printed = testing::runKassavander("report C --printer");
  EXPECT_EQ(printed.status, 1);
  EXPECT_NE(printed.err.find("kassavander: lpt1"), std::string::npos) << printed.err;
  ASSERT_TRUE(fs::exists("unprinted/sales-tax-report.prn")) << printed.err;
  EXPECT_TRUE(readFile("unprinted/sales-tax-report.prn") == report) << "the kept copy differs";
}

}  // namespace
}  // namespace kv
