// The files the program makes are private as the shop's own files are: the
// configuration file's read and write bits from the moment they are made,
// unprinted/ the user's alone; the report's work file replaces an entry of
// its name and never writes through it; an unprinted/ of another user's is
// not used.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/startup.h"
#include "screen/console.h"
#include "printing/print_job.h"
#include "printing/printer_output.h"
#include "files/safe_file.h"
#include "records/customer_file.h"
#include "reports/report_data.h"
#include "tests/second_user.h"
#include "tests/test_support.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

mode_t modeOf(const std::string& name) {
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0)
    return 07777;
  return st.st_mode & 07777;
}

// The entries of a folder whose names start with `prefix`.
std::vector<std::string> entriesStartingWith(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) {
    std::string name = e.path().filename();
    if (name.starts_with(prefix))
      names.push_back(name);
  }
  return names;
}

class PrivateFilesTest : public testing::ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    previousUmask_ = ::umask(0);  // a file made wider than asked would show it
  }
  void TearDown() override {
    ::umask(previousUmask_);
    ShopTest::TearDown();
  }
  // Starts the till in a shop whose files have mode `mode`.
  void startShop(mode_t mode) {
    ::chmod(".", 0700);
    testing::writeStandardConfiguration();
    ::chmod("posdata.cfg", mode);
    ::chmod("POSMSG.DAT", mode);
    ASSERT_TRUE(runStartup());
    CustomerTable[1].code = "A1";
    CustomerTable[1].name = "Ann Lee";
    customerCount = 1;
  }
  // Shows report A and notes, while the viewer waits, the work file's mode.
  mode_t workFileModeWhileShown() {
    mode_t shown = 07777;
    machine.type("\x1b");
    machine.beforeNextKey = [&] { shown = modeOf("tempfile.dat"); };
    ReportParametersRecord p;
    p.customerCode = "A1";
    p.customerIndex = 1;
    customerReportToScreen(p);
    return shown;
  }

 private:
  mode_t previousUmask_ = 022;
};

// Every file the program makes has the configuration file's read and write
// bits, the lock 0600 and unprinted/ 0700 whatever they are; a file that is
// rewritten keeps its own mode.
TEST_F(PrivateFilesTest, TheFilesTheProgramMakesHaveTheShopsMode) {
  for (mode_t shop : {mode_t{0600}, mode_t{0640}}) {
    SCOPED_TRACE(shop);
    resetStartup();
    for (const auto& e : fs::directory_iterator("."))
      fs::remove_all(e.path());
    startShop(shop);
    for (const char* made : {"custfile.dat", "salefile.dat", "invfile.dat", "listfile.dat"})
      EXPECT_EQ(modeOf(made), shop) << made;
    EXPECT_EQ(modeOf("kassavander.lock"), 0600u);
    EXPECT_EQ(workFileModeWhileShown(), shop);

    // A printout to a plain lpt1, made by the first one, and its copy while it is made.
    printer().beginJob(1, "report");
    EXPECT_EQ(modeOf("unprinted"), 0700u);
    EXPECT_EQ(modeOf("unprinted/report.prn"), shop);
    printer().putText("a line");
    ASSERT_TRUE(printer().endJob());
    EXPECT_EQ(modeOf("lpt1"), shop);
    EXPECT_EQ(testing::ShopTest::printedLines(), std::vector<std::string>{"a line"});

    // Rewritten files keep their modes, the configuration file too.
    ::chmod("invfile.dat", 0604);
    ::chmod("custfile.dat", 0640);
    replaceFile("invfile.dat", "1001\r\n");
    saveCustomers();
    replaceFile("posdata.cfg", readFile("posdata.cfg"));
    EXPECT_EQ(modeOf("invfile.dat"), 0604u);
    EXPECT_EQ(modeOf("custfile.dat"), 0640u);
    EXPECT_EQ(modeOf("posdata.cfg"), shop);
  }
}

// A temporary file is 0600 from its first moment, given its final mode
// before anything is in it: a reader who opens it early gets nothing.
TEST_F(PrivateFilesTest, ATemporaryFileIsNeverWiderThanItsFile) {
  startShop(0600);
  ScratchFileReplacement work("tempfile.dat");
  work.write("half a report");
  std::vector<std::string> temporaries = entriesStartingWith(".", ".tempfile.dat.tmp-");
  ASSERT_EQ(temporaries.size(), 1u);
  EXPECT_EQ(modeOf(temporaries[0]), 0600u);
  std::string made;
  int fd = createTemporaryFile("custfile.dat", made, 0640);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(modeOf(made), 0640u);
  ::close(fd);
  ::unlink(made.c_str());
  fd = createTemporaryFile("custfile.dat", made);  // no mode asked: the user's alone
  ASSERT_GE(fd, 0);
  EXPECT_EQ(modeOf(made), 0600u);
  ::close(fd);
  ::unlink(made.c_str());
}

// A work-file entry that another user made a link is refused with a box,
// never written through: what it points to stays as it was.
TEST_F(PrivateFilesTest, AWorkFileLinkOfAnotherUserIsRefusedNotFollowed) {
  testing::OtherUser other("kvtbworkfile");
  KV_NEED_OTHER_USER(other);
  startShop(0600);
  ::chmod(".", 01777);
  fs::create_directory("elsewhere");
  writeFile("elsewhere/private.txt", "the owner's own");
  ::chmod("elsewhere/private.txt", 0600);
  struct Case {
    const char* what;
    const char* link;
    const char* target;  // what it points to, as the shop directory sees it
  };
  const Case cases[] = {
      {"to the sales file", "salefile.dat", "salefile.dat"},
      {"to a private file elsewhere", "elsewhere/private.txt", "elsewhere/private.txt"},
      {"to a file not there", "elsewhere/made.txt", "elsewhere/made.txt"},
  };
  writeFile("salefile.dat", "\"A1\",\"03-15-1993\",20,1.2,21.2\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool had = exists(c.target);
    std::string before = had ? readFile(c.target) : "";
    ASSERT_EQ(other.run(std::string("ln -s ") + c.link + " tempfile.dat"), 0);
    std::string shown;
    machine.type("\x1b");
    machine.beforeNextKey = [&] {
      for (int row = 1; row <= 25; ++row)
        shown += rowText(row);
    };
    ReportParametersRecord p;
    p.customerCode = "A1";
    p.customerIndex = 1;
    customerReportToScreen(p);
    EXPECT_NE(shown.find("tempfile.dat belongs to kvtbworkfile: not used"), std::string::npos)
        << shown;
    EXPECT_TRUE(fs::is_symlink("tempfile.dat"));
    ::unlink("tempfile.dat");
    EXPECT_EQ(exists(c.target), had);
    if (had) {
      EXPECT_EQ(readFile(c.target), before);
    }
  }
}

// An unprinted/ of another user's (or a link of theirs to one) is not used:
// the printout prints all the same, without a copy, and a box says so.
TEST_F(PrivateFilesTest, AnUnprintedFolderOfAnotherUserIsNotUsed) {
  testing::OtherUser other("kvtbunprinted");
  KV_NEED_OTHER_USER(other);
  startShop(0600);
  ::chmod(".", 01777);
  struct Case {
    const char* what;
    const char* make;
  };
  const Case cases[] = {
      {"their folder", "mkdir -m 0777 unprinted"},
      {"their link to their folder", "mkdir -m 0777 theirs && ln -s theirs unprinted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(other.run(c.make), 0);
    machine.logLines.clear();
    std::vector<std::string> box;
    machine.type(" ");
    machine.beforeNextKey = [&] {
      for (int row = 9; row <= 14; ++row)
        box.push_back(rowText(row, 15, 64));
    };
    printer().beginJob(1, "invoice-1001");
    printer().putText("an invoice line");
    EXPECT_TRUE(printer().endJob());
    EXPECT_TRUE(machine.scriptEmpty());
    EXPECT_EQ(printedLines(), std::vector<std::string>{"an invoice line"});
    EXPECT_TRUE(fs::is_empty("unprinted"));
    std::string refusal = "unprinted belongs to " + other.name() + ": not used";
    ASSERT_EQ(box.size(), 6u);
    EXPECT_NE(box[0].find("Printout Not Kept"), std::string::npos) << box[0];
    EXPECT_EQ(box[2].substr(2, refusal.size() + 1), refusal + ".");
    EXPECT_EQ(box[3].substr(2, 40), "The printout prints without a kept copy:");
    ASSERT_FALSE(machine.logLines.empty());
    EXPECT_EQ(machine.logLines.back(), refusal + "; the printout is not kept");
    fs::remove("lpt1");
    fs::remove_all("unprinted");
    fs::remove_all("theirs");
  }
}

}  // namespace
}  // namespace kv
