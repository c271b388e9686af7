// A shop directory shared with other users: nothing another user made there
// is followed, written or run, two entries of one name in different case are
// refused, a spool or drawer command runs only as the very file that was
// checked (never a shell), and the drawer port is a port. The tests that need
// a second user make one (useradd) and act as it (setpriv); they need root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "accessories/desk_tools.h"
#include "app/startup.h"
#include "files/data_file.h"
#include "numbers/errors.h"
#include "printing/printer_output.h"
#include "files/safe_file.h"
#include "records/customer_file.h"
#include "platform/shop_commands.h"
#include "platform/shop_directory.h"
#include "register/payment.h"
#include "reports/report_data.h"
#include "shop/shop_config.h"
#include "tests/test_support.h"
#include "tests/waiting.h"

namespace kv {
namespace {

using testing::ShopTest;
using testing::writeStandardConfiguration;

// Runs `sh -c command` as uid/gid (setpriv, no supplementary groups), or as
// this process when uid is -1; its pid.
pid_t startAs(uid_t uid, gid_t gid, const std::string& command) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (uid == static_cast<uid_t>(-1)) {
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    } else {
      std::string reuid = "--reuid=" + std::to_string(uid);
      std::string regid = "--regid=" + std::to_string(gid);
      ::execlp("setpriv", "setpriv", reuid.c_str(), regid.c_str(), "--clear-groups", "sh", "-c",
               command.c_str(), static_cast<char*>(nullptr));
    }
    ::_exit(127);
  }
  return pid;
}

int finish(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a command line, its output discarded; its exit status.
int quietly(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str());
}

// A second user of the machine for one test (made with useradd, removed at the end).
class OtherUser {
 public:
  explicit OtherUser(std::string name) : name_(std::move(name)) {
    quietly("userdel " + name_);
    made_ = quietly("useradd -M -N -s /usr/sbin/nologin " + name_) == 0;
    if (passwd* entry = ::getpwnam(name_.c_str()); made_ && entry != nullptr) {
      uid_ = entry->pw_uid;
      gid_ = entry->pw_gid;
    } else {
      made_ = false;
    }
  }
  ~OtherUser() {
    if (made_)
      quietly("userdel " + name_);
  }
  OtherUser(const OtherUser&) = delete;
  OtherUser& operator=(const OtherUser&) = delete;

  bool made() const { return made_; }
  const std::string& name() const { return name_; }
  uid_t uid() const { return uid_; }
  // Runs `sh -c command` as this user; its exit status.
  int run(const std::string& command) const { return finish(startAs(uid_, gid_, command)); }
  pid_t start(const std::string& command) const { return startAs(uid_, gid_, command); }

 private:
  std::string name_;
  bool made_ = false;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

// A folder outside the shop directory for one test, removed at the end.
struct ScratchFolder {
  ScratchFolder() {
    path = "/tmp/kvta-XXXXXX";
    if (::mkdtemp(path.data()) == nullptr)
      path.clear();
    else
      ::chmod(path.c_str(), 0755);
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!path.empty())
      std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

void writeScriptAt(const std::string& path, const std::string& body) {
  ShopTest::writeFile(path, "#!/bin/sh\n" + body + "\n");
  ::chmod(path.c_str(), 0755);
}

// One print job on printer 1 straight through the devices: true when it
// printed; the fault's cause otherwise. Bounded: a job that neither ends nor
// fails within a few seconds is given up.
bool deviceJob(Platform& devices, const std::string& bytes, std::string& cause) {
  cause.clear();
  devices.beginPrintJob(1);
  DeviceOutcome out = devices.writePrintJob(bytes, 1000);
  for (int polls = 0; out.kind != DeviceOutcome::kFault && polls < 400; ++polls) {
    out = devices.endPrintJob(10);
    if (out.kind == DeviceOutcome::kDone)
      return true;
  }
  cause = out.kind == DeviceOutcome::kFault ? out.cause : "no end";
  devices.abandonPrintJob();
  return false;
}

// The shop directory as one shared with other users: sticky and open to all,
// as /tmp is (nobody can replace another's entry, anybody can add one).
class SharedShopTest : public ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    if (::geteuid() != 0)
      GTEST_SKIP() << "making a second user and acting as it needs root";
    ASSERT_EQ(::chmod(".", 01777), 0);
    std::signal(SIGPIPE, SIG_IGN);
    setDeviceTimeoutTicks(4);
  }
  void TearDown() override {
    ::chmod(".", 0700);
    ShopTest::TearDown();
  }

  // A print job through the printer output with the printer error box
  // answered by Esc: whether it printed, and the box's cause line.
  bool printWithBox(const std::string& text, std::string& boxLine) {
    boxLine.clear();
    machine.type("\x1b");
    machine.beforeNextKey = [&] {
      // The cause's line under the box, up to the desk's shade.
      boxLine = presentedRowText(14, 12, 80);
      boxLine.erase(std::min(boxLine.find('\xB0'), boxLine.size()));
      boxLine.erase(boxLine.find_last_not_of(' ') + 1);
    };
    printer().beginJob(1, "printout");
    printer().putText(text);
    bool printed = printer().endJob();
    machine.beforeNextKey = nullptr;
    if (!machine.scriptEmpty())
      machine.type("");  // the box never came
    return printed;
  }
};

// Jobs while another process flips `lpt1` between a script of root's and a
// script of another user's: the other user's script never runs, whoever
// flips the link. The owner's own flips are the hard case: every link passes,
// so only running the very file that was checked keeps the wrong one out.
TEST_F(SharedShopTest, TheLinkRaceNeverRunsTheOtherUsersScript) {
  OtherUser other("kvtarace");
  ASSERT_TRUE(other.made());
  ScratchFolder good, bad;
  ASSERT_FALSE(good.path.empty());
  ASSERT_FALSE(bad.path.empty());
  ASSERT_EQ(::chown(bad.path.c_str(), other.uid(), static_cast<gid_t>(-1)), 0);
  writeScriptAt(good.path + "/spool",
                "cat > /dev/null; echo ran >> " + shopDirectory + "/good-runs");
  ASSERT_EQ(
      other.run("printf '#!/bin/sh\\ntouch " + shopDirectory + "/marker; cat > /dev/null\\n' > " +
                bad.path + "/spool; chmod 755 " + bad.path + "/spool"),
      0);
  struct Case {
    const char* flipper;
    bool othersLinks;  // the other user makes the links (else the owner does)
  };
  const Case cases[] = {{"the other user", true}, {"the owner", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flipper);
    std::filesystem::remove("lpt1");
    std::filesystem::remove("good-runs");
    std::filesystem::remove("stop");
    // Each flip is a rename, so lpt1 is always one link or the other.
    std::string flips = "cd " + shopDirectory + " && while [ ! -e stop ]; do ln -sfn " + good.path +
                        "/spool .a && mv -fT .a lpt1; ln -sfn " + bad.path +
                        "/spool .b && mv -fT .b lpt1; done";
    pid_t flipper = c.othersLinks ? other.start(flips) : startAs(static_cast<uid_t>(-1), 0, flips);
    ASSERT_TRUE(testing::waitUntil([] { return std::filesystem::is_symlink("lpt1"); }));
    int jobs = 0, printed = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (; jobs < 200 && std::chrono::steady_clock::now() < deadline; ++jobs) {
      std::string cause;
      if (deviceJob(machine, "a line\r\n", cause))
        ++printed;
    }
    writeFile("stop", "");
    finish(flipper);
    EXPECT_GT(jobs, 0);
    EXPECT_FALSE(exists("marker"));
    // What ran was the script of root's, once for each job that printed.
    int goodRuns = 0;
    for (std::size_t at = 0; (at = readFile("good-runs").find("ran", at)) != std::string::npos;
         ++at)
      ++goodRuns;
    EXPECT_EQ(goodRuns, printed);
    if (c.othersLinks) {
      EXPECT_EQ(printed, 0);  // a link of another user's is never followed
    }
  }
}

// A command whose file is a shell or an interpreter that reads a program on
// its standard input is refused, however it is linked; a script whose own
// #! line names a shell runs, and so does one without a #! line.
TEST_F(ShopTest, ShellsAndInterpretersAreNotRunAsCommands) {
  struct Case {
    const char* entry;
    std::string target;  // "" for a script of the shop's own
    std::string body;
    const char* refusal;  // "" when it runs
  };
  std::vector<Case> cases = {
      {"lpt1", "/bin/sh", "", "lpt1 is a shell: not run"},
      {"lpt1", "/bin/bash", "", "lpt1 is a shell: not run"},
      {"com1", "/bin/sh", "", "com1 is a shell: not run"},
      {"lpt1", "", "#!/bin/sh\ncat > got\n", ""},
      {"lpt1", "", "cat > got\n", ""},  // no #! line: through /bin/sh
  };
  for (const char* interpreter : {"/usr/bin/python3", "/usr/bin/perl", "/usr/bin/awk"})
    if (::access(interpreter, X_OK) == 0)
      cases.push_back({"lpt1", interpreter, "", "lpt1 is a shell: not run"});
  const std::string job = "touch marker\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.entry) + " " + c.target + c.body);
    for (const char* name : {"lpt1", "com1", "marker", "got", "spool"})
      std::filesystem::remove(name);
    if (c.target.empty()) {
      writeFile("spool", c.body);
      ASSERT_EQ(::chmod("spool", 0755), 0);
      ASSERT_EQ(::symlink("spool", c.entry), 0);
    } else {
      ASSERT_EQ(::symlink(c.target.c_str(), c.entry), 0);
    }
    std::string cause;
    bool ran;
    if (std::string(c.entry) == "com1") {
      DeviceOutcome out = machine.writeSerialPort("1", job, 1000);
      ran = out.kind == DeviceOutcome::kDone;
      cause = out.cause;
    } else {
      ran = deviceJob(machine, job, cause);
    }
    EXPECT_EQ(cause, c.refusal);
    EXPECT_EQ(ran, std::string(c.refusal).empty());
    EXPECT_FALSE(exists("marker"));  // the job is never run as commands
    if (ran) {
      EXPECT_EQ(readFile("got"), job);
    }
  }
}

// The folders on a command's way: every one the user's or root's, and none
// writable by group or others (sticky ones are safe); every link the user's
// or root's.
TEST_F(SharedShopTest, ACommandsFoldersAndLinksMustBeTheOwners) {
  OtherUser other("kvtafold");
  ASSERT_TRUE(other.made());
  ScratchFolder safe, middle;
  writeScriptAt(safe.path + "/spool", "touch " + shopDirectory + "/ran; cat > /dev/null");
  struct Case {
    const char* what;
    std::function<void()> make;  // makes lpt1 and what it leads through
    std::string refusal;         // "" when it runs
  };
  const std::string folder = middle.path;
  const Case cases[] = {
      {"a chain through folders of root's",
       [&] {
         ASSERT_EQ(::symlink((safe.path + "/spool").c_str(), (folder + "/link").c_str()), 0);
         ASSERT_EQ(::symlink((folder + "/link").c_str(), "lpt1"), 0);
       },
       ""},
      {"a middle link in a folder anyone can write",
       [&] {
         ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
         ASSERT_EQ(::symlink((safe.path + "/spool").c_str(), (folder + "/link").c_str()), 0);
         ASSERT_EQ(::symlink((folder + "/link").c_str(), "lpt1"), 0);
       },
       "the folder " + folder + " of lpt1 is writable by others: not run"},
      {"a middle link of another user's",
       [&] {
         ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
         ASSERT_EQ(other.run("ln -s " + safe.path + "/spool " + folder + "/link"), 0);
         ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
         ASSERT_EQ(::symlink((folder + "/link").c_str(), "lpt1"), 0);
       },
       "the link " + folder + "/link of lpt1 belongs to kvtafold: not used"},
      {"a folder of another user's",
       [&] {
         writeScriptAt(folder + "/spool", "touch " + shopDirectory + "/ran; cat > /dev/null");
         ASSERT_EQ(::chown(folder.c_str(), other.uid(), static_cast<gid_t>(-1)), 0);
         ASSERT_EQ(::symlink((folder + "/spool").c_str(), "lpt1"), 0);
       },
       "the folder " + folder + " of lpt1 belongs to kvtafold: not run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove("lpt1");
    std::filesystem::remove("ran");
    for (const char* name : {"/link", "/spool"})
      std::filesystem::remove(folder + name);
    ASSERT_EQ(::chown(folder.c_str(), 0, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    c.make();
    std::string cause;
    bool ran = deviceJob(machine, "a line\r\n", cause);
    EXPECT_EQ(cause, c.refusal);
    EXPECT_EQ(ran, c.refusal.empty());
    EXPECT_EQ(exists("ran"), c.refusal.empty());
  }
}

// Entries another user made in the shop directory, each a link to a file of
// the owner's: never followed. The target stays as it was, a box names the
// entry and its owner, and the system log has the line.
TEST_F(SharedShopTest, EntriesOfAnotherUserAreNotUsed) {
  OtherUser other("kvtaents");
  ASSERT_TRUE(other.made());
  writeStandardConfiguration("0.06", "Y");
  ASSERT_TRUE(runStartup());
  CustomerTable[1].code = "A1";
  customerCount = 1;
  const std::string sales = "\"A1\",\"03-15-1993\",20,1.2,21.2\r\n";
  const std::string secret = "the owner's private lines\r\n";
  writeFile("salefile.dat", sales);
  writeFile("private.txt", secret);
  ASSERT_EQ(::chmod("private.txt", 0600), 0);
  ASSERT_EQ(::mkdir("backup-disk", 0700), 0);
  struct Case {
    const char* entry;
    const char* target;                  // what the other user's link names
    std::function<std::string()> use;    // uses the entry; the box's line
    std::function<void()> targetIntact;  // the target is as it was
  };
  // The line at `row` of the message box a screen shows (answered by a key).
  auto boxLine = [&](int row, const std::function<void()>& screen) {
    std::string line;
    machine.type(" ");
    machine.beforeNextKey = [&] {
      line = rowText(row, 17, 62);
      line.erase(line.find_last_not_of(' ') + 1);
    };
    screen();
    machine.beforeNextKey = nullptr;
    EXPECT_TRUE(machine.scriptEmpty());
    return line;
  };
  const Case cases[] = {
      {"lpt1", "private.txt",
       [&] {
         std::string line;
         EXPECT_FALSE(printWithBox("Bob $(touch PWN)", line));
         EXPECT_EQ(readFile("unprinted/printout.prn"), "Bob $(touch PWN)\r\n");
         return line;
       },
       [&] { EXPECT_EQ(readFile("private.txt"), secret); }},
      {"com1", "private.txt",
       [&] {
         ShopConfig.cashDrawer = "Y";
         ShopConfig.drawerPort = "1";
         return boxLine(13, [] { openCashDrawer(); });  // under the port and the device
       },
       [&] { EXPECT_EQ(readFile("private.txt"), secret); }},
      {"tempfile.dat", "salefile.dat",
       [&] {
         ReportParametersRecord parameters;
         parameters.customerCode = "A1";
         parameters.customerIndex = 1;
         return boxLine(11, [&] { customerReportToScreen(parameters); });
       },
       [&] { EXPECT_EQ(readFile("salefile.dat"), sales); }},
      {"manual.doc", "private.txt", [&] { return boxLine(11, [] { showHelp(); }); },
       [&] { EXPECT_EQ(readFile("private.txt"), secret); }},
      {"A:", "backup-disk",
       [&] {
         BackupResult result = copyDataFilesToDriveA({});
         EXPECT_FALSE(result.driveReady);
         return result.refusal;
       },
       [&] { EXPECT_TRUE(std::filesystem::is_empty("backup-disk")); }},
      {"zz.dat", "private.txt",
       [&] {
         std::filesystem::remove("A:");
         EXPECT_EQ(::mkdir("A:", 0700), 0);
         BackupResult result = copyDataFilesToDriveA({});
         std::string line;
         for (const std::string& notCopied : result.notCopied)
           if (notCopied.starts_with("ZZ.DAT"))
             line = notCopied.substr(8);
         EXPECT_FALSE(exists("A:/zz.dat"));
         std::filesystem::remove_all("A:");
         return line;
       },
       [&] { EXPECT_EQ(readFile("private.txt"), secret); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    ASSERT_EQ(other.run(std::string("ln -s ") + c.target + " '" + c.entry + "'"), 0);
    machine.logLines.clear();
    std::string expected = std::string(c.entry) + " belongs to kvtaents: not used";
    EXPECT_EQ(c.use(), expected);
    c.targetIntact();
    bool logged = false;
    for (const std::string& line : machine.logLines)
      logged = logged || line.ends_with(expected);
    EXPECT_TRUE(logged);
    EXPECT_FALSE(exists("PWN"));
    std::filesystem::remove(c.entry);
  }
  // A data file of another user's ends the start with the refusal as the report.
  std::filesystem::remove("custfile.dat");
  ASSERT_EQ(other.run("printf '' > custfile.dat"), 0);
  try {
    runStartup();
    ADD_FAILURE() << "the start went on";
  } catch (const FatalError& error) {
    EXPECT_STREQ(error.what(), "custfile.dat belongs to kvtaents: not used");
  }
}

// Two entries that match one name in different case: neither is used.
TEST_F(SharedShopTest, TwoEntriesOfOneNameInDifferentCaseAreBothRefused) {
  OtherUser other("kvtatwin");
  ASSERT_TRUE(other.made());
  const std::string sales = "\"A1\",\"03-15-1993\",20,1.2,21.2\r\n";
  writeFile("SALEFILE.DAT", sales);
  ASSERT_EQ(other.run("printf '\"Z9\",\"01-01-1993\",1,0,1\\r\\n' > salefile.dat"), 0);
  const std::string twins = "SALEFILE.DAT and salefile.dat differ only in case: not used";
  struct Case {
    const char* what;
    std::function<void()> use;
  };
  const Case cases[] = {
      {"the reports' pass",
       [] {
         forEachReportedSale(ReportParametersRecord{}, ReportKind::kSalesTax,
                             [](const ReportedSale&) {});
       }},
      {"a sale appended", [] { appendToFile("salefile.dat", "\"B2\",\"03-16-1993\",1,0,1\r\n"); }},
      {"the file asked in the other spelling", [] { readWholeFile("SaleFile.Dat"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.use();
      ADD_FAILURE() << "a twin was used";
    } catch (const RefusedEntry& refused) {
      EXPECT_EQ(refused.error, twins);
    }
  }
  EXPECT_EQ(readFile("SALEFILE.DAT"), sales);
  EXPECT_EQ(readFile("salefile.dat"), "\"Z9\",\"01-01-1993\",1,0,1\r\n");

  // A printer of the same name in another case gets nothing, nor does the owner's.
  writeFile("lpt1", "");
  ASSERT_EQ(other.run("printf '' > LPT1"), 0);
  std::string line;
  EXPECT_FALSE(printWithBox("an invoice", line));
  EXPECT_EQ(line, "LPT1 and lpt1 differ only in case: not used");
  EXPECT_EQ(readFile("lpt1"), "");
  EXPECT_EQ(readFile("LPT1"), "");
}

// The drawer's entry, when it is no command, is a port: a serial device or a
// named pipe, told before it is opened; a plain file is refused.
TEST_F(ShopTest, TheDrawerEntryIsAPort) {
  const std::string pulse("\x01\x00", 2);
  struct Case {
    const char* what;
    std::function<void()> make;
    DeviceOutcome::Kind kind;
    const char* cause;
  };
  const Case cases[] = {
      {"a plain file", [] { writeFile("com1", ""); }, DeviceOutcome::kFault,
       "com1 is not a serial port: not used"},
      {"a link to a character device", [] { ASSERT_EQ(::symlink("/dev/null", "com1"), 0); },
       DeviceOutcome::kDone, ""},
      {"a named pipe with a reader", [] { ASSERT_EQ(::mkfifo("com1", 0600), 0); },
       DeviceOutcome::kDone, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove("com1");
    c.make();
    // The test itself reads a pipe.
    int reader = std::filesystem::is_fifo("com1") ? ::open("com1", O_RDONLY | O_NONBLOCK) : -1;
    DeviceOutcome out = sendToSerialPort("1", pulse);
    EXPECT_EQ(out.kind, c.kind);
    EXPECT_EQ(out.cause, c.cause);
    if (reader >= 0) {
      char got[8];
      EXPECT_EQ(::read(reader, got, sizeof got), 2);
      EXPECT_EQ(std::string(got, 2), pulse);
      ::close(reader);
    } else if (std::filesystem::is_regular_file("com1")) {
      EXPECT_EQ(readFile("com1"), "");
    }
  }
}

}  // namespace
}  // namespace kv
