// One printout at a time on a printer: every print job, the till's and the
// command line's, takes its printer's turn (a lock on byte N of
// kassavander.lock) before the printer test and holds it to its end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <filesystem>
#include <string>
#include <thread>

#include "app/main_menu.h"
#include "app/startup.h"
#include "files/data_file.h"
#include "platform/batch_platform.h"
#include "records/config_file.h"
#include "reports/printed_reports.h"
#include "reports/report_selection.h"
#include "tests/test_support.h"
#include "tests/waiting.h"

namespace kv {
namespace {

// Holds printer `number`'s turn as another program would.
class TurnHolder {
 public:
  explicit TurnHolder(int number) {
    fd_ = ::open("kassavander.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    struct flock byte {};
    byte.l_type = F_WRLCK;
    byte.l_whence = SEEK_SET;
    byte.l_start = number;
    byte.l_len = 1;
    held_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &byte) == 0;
  }
  ~TurnHolder() { release(); }
  bool held() const { return held_; }
  void release() {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool held_ = false;
};

std::string manySales(int count) {
  std::string sales;
  for (int k = 1; k <= count; ++k)
    sales += writeFormLine({"A" + std::to_string(k), "03-15-1993", 10.0, 0.6, 10.6});
  return sales;
}

// How often `part` stands in `text`.
int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

class PrinterTurnsTest : public testing::ShopTest {
 protected:
  // A hook for the key after the next `skip` keys of the script.
  std::function<void()> onKey(int skip, std::function<void()> action) {
    return [this, skip, action] {
      if (skip == 0)
        action();
      else
        machine.beforeNextKey = onKey(skip - 1, action);
    };
  }

  void SetUp() override {
    ShopTest::SetUp();
    testing::writeStandardConfiguration();
    writeFile("custfile.dat", "");
    writeFile("invfile.dat", "1005\r\n");
    writeFile("salefile.dat", manySales(3));
  }
};

// Two report C runs at once on a named pipe read by one reader: each whole,
// one after the other.
TEST_F(PrinterTurnsTest, TwoCommandLineReportsOnOnePipeDoNotInterleave) {
  writeFile("salefile.dat", manySales(20000));  // each report fills the pipe many times
  ASSERT_EQ(::mkfifo("lpt1", 0600), 0);
  // Opened for reading and writing: a reader present for both jobs, and no
  // end of file between them.
  int reader = ::open("lpt1", O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::string printed;
  std::atomic<bool> done{false};
  std::thread drain([&] {
    char buffer[65536];
    while (!done) {
      struct pollfd p {
        reader, POLLIN, 0
      };
      if (::poll(&p, 1, 50) == 1) {
        ssize_t n = ::read(reader, buffer, sizeof buffer);
        if (n > 0)
          printed.append(buffer, static_cast<std::size_t>(n));
      }
    }
  });
  std::string program = KV_BINARY_DIR "/kassavander report C --printer";
  std::string both = "(" + program + " 2>&1 & " + program + " 2>&1; wait) >" +
                     std::filesystem::current_path().string() + ".out </dev/null";
  int status = std::system(both.c_str());
  done = true;
  drain.join();
  ::close(reader);
  EXPECT_EQ(status, 0);
  std::string messages = testing::ShopTest::readFile(shopDirectory + ".out");
  std::filesystem::remove(shopDirectory + ".out");
  EXPECT_EQ(messages, "");

  ASSERT_EQ(countOf(printed, "SALES TAX REPORT"), 2) << printed.size();
  std::size_t second = printed.find("SALES TAX REPORT", 3);
  std::string first = printed.substr(0, second - 2);  // the second report begins with an empty line
  // Each line right after the one before it: all in a row.
  EXPECT_EQ(countOf(first, "\r\n       03-15-1993         $10.00          $0.60 \r\n"), 20000);
  EXPECT_TRUE(first.ends_with("END OF REPORT\r\n\r\n")) << first.substr(first.size() - 200);
  EXPECT_EQ(printed.substr(second - 2), first);

  struct stat st;
  ASSERT_EQ(::stat("kassavander.lock", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The till's report while another printout holds the printer: a box says it
// waits; when the turn comes the report prints whole.
TEST_F(PrinterTurnsTest, TheTillWaitsForTheTurnWithABoxAndThenPrints) {
  ASSERT_TRUE(runStartup());
  machine.printerReadyOverride = true;
  TurnHolder other(1);
  ASSERT_TRUE(other.held());
  std::string boxLine;
  std::int64_t ticksAtRelease = 0;
  machine.type("C0\r");
  machine.passTicks(40);
  machine.beforeNextKey = onKey(3, [&] {
    boxLine = presentedRowText(10, 19, 60);
    ticksAtRelease = machine.tickCount;
    other.release();
  });
  machine.type(" ");
  runReportSelection(menuScreenBuffer);
  EXPECT_EQ(boxLine, "Printer busy: waiting for another printout");
  EXPECT_GE(ticksAtRelease, 40);
  std::string printed = readFile("lpt1");
  EXPECT_EQ(countOf(printed, "03-15-1993         $10.00"), 3);
  EXPECT_TRUE(printed.ends_with("END OF REPORT\r\n\r\n"));
  EXPECT_FALSE(exists("unprinted/report-c.prn"));
}

// Esc at the wait gives the printout up as at a printer fault: nothing
// printed, the printout kept whole for later, and the turn given back.
TEST_F(PrinterTurnsTest, EscAtTheWaitGivesThePrintoutUpAndKeepsIt) {
  ASSERT_TRUE(runStartup());
  machine.printerReadyOverride = true;
  TurnHolder other(1);
  ASSERT_TRUE(other.held());
  machine.type("C0\r");
  machine.passTicks(5);
  machine.type("\x1b");
  runReportSelection(menuScreenBuffer);
  EXPECT_EQ(readFile("lpt1"), "");
  std::string kept;
  for (const auto& entry : std::filesystem::directory_iterator("unprinted"))
    kept = readFile(entry.path().string());
  EXPECT_TRUE(kept.ends_with("END OF REPORT\r\n\r\n")) << kept;
  EXPECT_EQ(countOf(kept, "03-15-1993         $10.00"), 3);
  other.release();
  TurnHolder after(1);
  EXPECT_TRUE(after.held()) << "the turn is given back";
}

// The command line waits for the turn up to its limit, then gives the job up
// and says why.
TEST_F(PrinterTurnsTest, TheCommandLineGivesUpAfterItsWaitAndSaysSo) {
  TurnHolder other(1);
  ASSERT_TRUE(other.held());
  readConfiguration();
  BatchPlatform batch(BatchPlatform::PrintTo::printer);
  batch.setPrinterTurnWaitMilliseconds(200);
  setPlatform(&batch);
  salesTaxReport(ReportParametersRecord{});
  setPlatform(&machine);
  ASSERT_FALSE(batch.faults().empty());
  EXPECT_NE(batch.faults().front().find("lpt1: Printer busy"), std::string::npos)
      << batch.faults().front();
  EXPECT_EQ(readFile("lpt1"), "");
  EXPECT_EQ(BatchPlatform::kPrinterTurnWaitMilliseconds, 600000);
}

}  // namespace
}  // namespace kv
