// The export's rows whatever form a sales line stands in: a line in the
// register's form and one written by hand (read value by value) give the same
// row, a date that is not mm-dd-yyyy is a text cell, and each code keeps its
// own name however often it comes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "files/data_file.h"
#include "tests/program_run.h"
#include "tests/test_support.h"

namespace kv {
namespace {

class ExportRowsTest : public testing::ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    testing::writeStandardConfiguration();
    writeFile("invfile.dat", "1005\r\n");
  }
};

TEST_F(ExportRowsTest, EveryFormOfLineGivesItsOwnRow) {
  writeFile("custfile.dat", testing::fileLine({"A1", "Ann, Lee", "", "", "", "", "", "", ""}) +
                                testing::fileLine({"B2", "Bo", "", "", "", "", "", "", ""}));
  writeFile("salefile.dat", writeFormLine({"A1", "03-15-1993", 20.0, 1.2, 21.2}) +
                                "B2 , 03-16-1993 , 1.005 , 0 , 1.005\r\n" +
                                writeFormLine({"B2", "3-16-93", 2.675, 0.0, 2.675}) +
                                writeFormLine({"C3", "=03-17-1993", -0.001, 0.0, -0.001}) +
                                writeFormLine({"A1", "12-31-1999", 1e15, 0.0, 1e15}));
  testing::ProgramOutcome run = testing::runKassavander("export");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "code,name,date,total_sales,taxes,total,invoice\r\n"
            "A1,\"Ann, Lee\",1993-03-15,20.00,1.20,21.20,\r\n"
            "B2,Bo,1993-03-16,1.01,0.00,1.01,\r\n"
            "B2,Bo,3-16-93,2.68,0.00,2.68,\r\n"
            "C3,,'=03-17-1993,-0.00,0.00,-0.00,\r\n"
            "A1,\"Ann, Lee\",1999-12-31,1000000000000000.00,0.00,1000000000000000.00,\r\n");
}

// An export of many rows (written while the next are made) to a full disk
// fails, saying so, with no more written after the fault.
TEST_F(ExportRowsTest, AWriteErrorPartWayIsSaidAndFails) {
  writeFile("custfile.dat", "");
  std::string sales;
  for (int k = 0; k < 40'000; ++k)
    sales += writeFormLine({"A" + std::to_string(k % 50), "03-15-1993", 1.0 * k, 0.0, 1.0 * k});
  writeFile("salefile.dat", sales);
  std::string err = std::filesystem::current_path().string() + ".err";
  int status =
      std::system((KV_BINARY_DIR "/kassavander export </dev/null >/dev/full 2>" + err).c_str());
  std::string said = testing::takeOutsideFile(err);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_NE(said.find("Write error"), std::string::npos) << said;
}

}  // namespace
}  // namespace kv
