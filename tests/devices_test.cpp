// The shop directory's printer entries and serial ports, real: the ready test
// of each kind of entry, print jobs through a pipe read by `cat` and through a
// spool script, and the faults of real entries with their retry and give-up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

#include "screen/console.h"
#include "printing/printer_output.h"
#include "platform/devices.h"
#include "tests/test_support.h"
#include "tests/waiting.h"

namespace kv {
namespace {

using testing::ShopTest;

class DevicesTest : public ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    std::signal(SIGPIPE, SIG_IGN);  // as the program has it: a broken pipe is a write error
    setDeviceTimeoutTicks(4);
  }
  void TearDown() override {
    for (pid_t child : children_) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
    ShopTest::TearDown();
  }

 public:
  // Starts `sh -c command` in the shop directory; waited for by finish().
  pid_t start(const std::string& command) {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    children_.push_back(pid);
    return pid;
  }
  // Waits for a child started by start(); its exit status.
  int finish(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::erase(children_, pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Waits up to twenty seconds for printer 1 to be ready.
  bool becomesReady() {
    return testing::waitUntil([&] { return machine.printerReady(1); }, std::chrono::seconds(20),
                              std::chrono::milliseconds(10));
  }
  // A job of `count` numbered lines of 60 characters on printer 1; true when it printed whole.
  static bool printJob(int count, std::string& expected) {
    printer().beginJob(1);
    expected.clear();
    for (int n = 1; n <= count; ++n) {
      std::string line = "line " + std::to_string(n) + std::string(50, '.');
      printer().putText(line);
      expected += line + "\r\n";
      if (n % 100 == 0)
        printer().flush();
    }
    return printer().endJob();
  }
  static void writeScript(const std::string& name, const std::string& body) {
    writeFile(name, "#!/bin/sh\n" + body + "\n");
    ::chmod(name.c_str(), 0755);
  }

 private:
  std::vector<pid_t> children_;
};

TEST_F(DevicesTest, ReadyTestOfEachKindOfEntry) {
  struct Case {
    const char* what;
    std::function<void()> make;
    bool ready;
  };
  const Case cases[] = {
      {"a plain spool file", [] { writeFile("lpt1", "earlier lines\r\n"); }, true},
      {"a missing entry", [] {}, true},
      {"a directory", [] { ASSERT_EQ(mkdir("lpt1", 0755), 0); }, false},
      {"a named pipe with no reader", [] { ASSERT_EQ(mkfifo("lpt1", 0644), 0); }, false},
      {"a spool command", [] { writeScript("lpt1", "cat >/dev/null"); }, true},
      {"a link to a terminal-like device without printer status",
       [] { ASSERT_EQ(symlink("/dev/null", "lpt1"), 0); }, true},
      {"a link to a printer device that is not there",
       [] { ASSERT_EQ(symlink("/dev/usb/lp-unplugged", "lpt1"), 0); }, false},
      {"a link to a spool file not yet written", [] { ASSERT_EQ(symlink("spool.txt", "lpt1"), 0); },
       true},
      {"a link to a directory",
       [] {
         ASSERT_EQ(mkdir("spool", 0755), 0);
         ASSERT_EQ(symlink("spool", "lpt1"), 0);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all("lpt1");
    std::filesystem::remove_all("spool");
    c.make();
    EXPECT_EQ(machine.printerReady(1), c.ready);
  }
  EXPECT_FALSE(exists("spool.txt"));  // the test itself creates nothing
}

TEST_F(DevicesTest, TheReadyTestLeavesFilesUnchangedAndRunsNoCommand) {
  writeFile("lpt1", "earlier lines\r\n");
  EXPECT_TRUE(machine.printerReady(1));
  EXPECT_EQ(readFile("lpt1"), "earlier lines\r\n");
  EXPECT_TRUE(machine.printerReady(2));
  EXPECT_FALSE(exists("lpt2"));
  writeScript("lpt3", "touch ran");
  EXPECT_TRUE(machine.printerReady(3));
  EXPECT_FALSE(exists("ran"));
}

TEST_F(DevicesTest, UnwritableEntriesAreNotReady) {
  if (geteuid() == 0)
    GTEST_SKIP() << "permissions do not bind the superuser";
  writeFile("lpt1", "");
  ASSERT_EQ(chmod("lpt1", 0444), 0);
  EXPECT_FALSE(machine.printerReady(1));
}

// A reader that opens the pipe once sees the ready tests and the whole job as one
// stream: no end of file before the job ends, and nothing of the tests.
TEST_F(DevicesTest, APipeReadByCatGetsEachJobAsOneStream) {
  ASSERT_EQ(mkfifo("lpt1", 0644), 0);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    pid_t reader = start("exec cat lpt1 > got");
    ASSERT_TRUE(becomesReady());
    EXPECT_TRUE(machine.printerReady(1));  // tested again: still the same opening
    std::string expected;
    EXPECT_TRUE(printJob(300, expected));
    EXPECT_EQ(finish(reader), 0);
    EXPECT_EQ(readFile("got"), expected);
  }
  EXPECT_EQ(machine.printerFaults, 0);
}

TEST_F(DevicesTest, AFullPipeIsNotReady) {
  ASSERT_EQ(mkfifo("lpt1", 0644), 0);
  int readEnd = ::open("lpt1", O_RDONLY | O_NONBLOCK);
  EXPECT_TRUE(machine.printerReady(1));
  int fill = ::open("lpt1", O_WRONLY | O_NONBLOCK);
  std::string block(4096, 'x');
  while (::write(fill, block.data(), block.size()) > 0) {
  }
  EXPECT_FALSE(machine.printerReady(1));
  ::close(fill);
  ::close(readEnd);
}

TEST_F(DevicesTest, ASpoolScriptRunsOncePerJobAndNeverForNothing) {
  ASSERT_EQ(mkdir("runs", 0755), 0);
  writeScript("lpt1", "n=$(ls runs | wc -l); cat > runs/$n");
  std::string first, second;
  EXPECT_TRUE(machine.printerReady(1));
  EXPECT_TRUE(printJob(500, first));
  printer().beginJob(1);  // a job that prints nothing
  EXPECT_TRUE(printer().endJob());
  EXPECT_TRUE(machine.printerReady(1));
  EXPECT_TRUE(printJob(3, second));
  EXPECT_EQ(readFile("runs/0"), first);
  EXPECT_EQ(readFile("runs/1"), second);
  EXPECT_FALSE(exists("runs/2"));
}

TEST_F(DevicesTest, PrinterNumberTwoPrintsToLpt2) {
  printer().beginJob(2);
  printer().putText("second printer");
  EXPECT_TRUE(printer().endJob());
  EXPECT_EQ(readFile("lpt2"), "second printer\r\n");
  EXPECT_FALSE(exists("lpt1"));
}

// Each fault shows the printer error box; a key after the fault is put right
// completes the job with every line once; Esc gives the job up and the program
// goes on.
TEST_F(DevicesTest, FaultsShowTheBoxRetryCompletesEscGivesUp) {
  struct Case {
    const char* what;
    std::function<void(DevicesTest&)> make;
    std::function<void(DevicesTest&)> putRight;
    std::function<std::string(DevicesTest&)> printed;
  };
  static pid_t reader = -1;
  static int readEnd = -1;
  auto plainFile = [](DevicesTest&) {
    std::filesystem::remove_all("lpt1");
    writeFile("lpt1", "");
  };
  auto lpt1 = [](DevicesTest&) { return readFile("lpt1"); };
  const Case cases[] = {
      {"a pipe with no reader", [](DevicesTest&) { ASSERT_EQ(mkfifo("lpt1", 0644), 0); },
       [](DevicesTest& t) {
         reader = t.start("exec cat lpt1 > got");
         EXPECT_TRUE(t.becomesReady());
       },
       [](DevicesTest& t) {
         t.finish(reader);
         return readFile("got");
       }},
      {"a full pipe",
       [](DevicesTest&) {
         ASSERT_EQ(mkfifo("lpt1", 0644), 0);
         readEnd = ::open("lpt1", O_RDONLY | O_NONBLOCK);  // a reader that reads nothing
         ::fcntl(readEnd, F_SETFL, 0);                     // cat is to read it blocking
       },
       [](DevicesTest& t) {
         reader = t.start("exec cat <&" + std::to_string(readEnd) + " > got");
         ::close(readEnd);
       },
       [](DevicesTest& t) {
         t.finish(reader);
         return readFile("got");
       }},
      {"a dangling link",
       [](DevicesTest&) { ASSERT_EQ(symlink("/dev/usb/lp-unplugged", "lpt1"), 0); }, plainFile,
       lpt1},
      {"a directory", [](DevicesTest&) { ASSERT_EQ(mkdir("lpt1", 0755), 0); }, plainFile, lpt1},
      {"/dev/full", [](DevicesTest&) { ASSERT_EQ(symlink("/dev/full", "lpt1"), 0); }, plainFile,
       lpt1},
      {"a spool script exiting 1",
       [](DevicesTest&) {
         writeFile("fail", "");
         writeScript("lpt1", "cat > got; test ! -e fail");
       },
       [](DevicesTest&) { std::filesystem::remove("fail"); },
       [](DevicesTest&) { return readFile("got"); }},
  };
  for (const Case& c : cases) {
    for (bool retry : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (retry ? ", retried" : ", given up"));
      std::filesystem::remove_all("lpt1");
      std::filesystem::remove("got");
      machine.printerFaults = 0;
      c.make(*this);
      machine.type(retry ? " " : "\x1b");
      bool boxShown = false;
      machine.beforeNextKey = [&] {
        boxShown = rowText(10, 14, 38) == "Printer Is Not Responding";
        if (retry)
          c.putRight(*this);
      };
      std::string expected;
      EXPECT_EQ(printJob(1500, expected), retry);
      EXPECT_TRUE(boxShown);
      EXPECT_TRUE(machine.scriptEmpty());
      EXPECT_NE(rowText(10, 14, 38), "Printer Is Not Responding");  // the screen is put back
      if (retry) {
        EXPECT_EQ(c.printed(*this), expected);
      } else if (readEnd >= 0) {
        ::close(readEnd);
      }
      readEnd = -1;
    }
  }
}

TEST_F(DevicesTest, AReaderThatGoesAwayIsAFault) {
  ASSERT_EQ(mkfifo("lpt1", 0644), 0);
  pid_t head = start("exec head -c 10 lpt1 > got");
  ASSERT_TRUE(becomesReady());
  machine.type("\x1b");
  std::string expected;
  EXPECT_FALSE(printJob(3000, expected));
  EXPECT_EQ(finish(head), 0);
  EXPECT_GE(machine.printerFaults, 1);
}

// A printout given up stays under unprinted/ with exactly the bytes a plain
// lpt1 gets, whatever the entry; a printout that printed leaves nothing there.
TEST_F(DevicesTest, APrintoutGivenUpIsKeptWholeUnderUnprinted) {
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"a device that takes nothing", [] { ASSERT_EQ(symlink("/dev/full", "lpt1"), 0); }},
      {"a spool command that fails", [] { writeScript("lpt1", "cat > /dev/null; exit 1"); }},
      {"a pipe whose reader leaves", [] { ASSERT_EQ(mkfifo("lpt1", 0644), 0); }},
  };
  std::string printed;
  ASSERT_TRUE(printJob(1500, printed));
  EXPECT_EQ(readFile("lpt1"), printed);
  EXPECT_TRUE(std::filesystem::is_empty("unprinted"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all("lpt1");
    std::filesystem::remove_all("unprinted");
    c.make();
    pid_t head = -1;
    if (std::string(c.what).find("pipe") != std::string::npos) {
      head = start("exec head -c 500 lpt1 > /dev/null");
      ASSERT_TRUE(becomesReady());
    }
    machine.type("\x1b");
    std::string expected;
    EXPECT_FALSE(printJob(1500, expected));
    if (head > 0)
      finish(head);
    EXPECT_EQ(expected, printed);
    EXPECT_EQ(printer().keptPrintout(), "unprinted/printout.prn");
    EXPECT_EQ(readFile("unprinted/printout.prn"), printed);
  }
  // A second printout of the kind given up keeps the first.
  machine.type("\x1b");
  std::string expected;
  EXPECT_FALSE(printJob(2, expected));
  EXPECT_EQ(printer().keptPrintout(), "unprinted/printout-2.prn");
  EXPECT_EQ(readFile("unprinted/printout-2.prn"), expected);
  EXPECT_EQ(readFile("unprinted/printout.prn"), printed);
}

// What a failing spool command says on its standard error, its last line
// that is not blank, is shown under the printer box and logged with the entry.
TEST_F(DevicesTest, TheSpoolCommandsLastErrorLineIsShownAndLogged) {
  writeScript("lpt1",
              "cat > /dev/null; echo 'lp: Error - unable to connect' >&2;"
              " printf 'lp: The printer or class does not exist.\\n\\n' >&2; exit 1");
  std::string shown;
  int attribute = 0;
  machine.beforeNextKey = [&] {
    shown = presentedRowText(14, 11, 80);
    attribute = machine.presented[13 * 80 + 12] >> 8;
  };
  machine.type("\x1b");
  std::string expected;
  EXPECT_FALSE(printJob(10, expected));
  EXPECT_EQ(shown, " lp: The printer or class does not exist." + std::string(29, ' ')) << shown;
  EXPECT_EQ(attribute, 0x71);  // the box's colours: blue on white
  ASSERT_FALSE(machine.logLines.empty());
  EXPECT_EQ(machine.logLines.front(), "lpt1: lp: The printer or class does not exist.");
  EXPECT_EQ(machine.logLines.back(), "Printout given up, kept as unprinted/printout.prn");
}

// Esc at the box ends the spool command's whole process group: a child it
// started that would print later prints nothing. Every process of the command
// holds the pipe `held` open for writing: its reader sees the end of file
// once they have all ended.
TEST_F(DevicesTest, GivingUpEndsEverythingTheSpoolCommandStarted) {
  ASSERT_EQ(mkfifo("held", 0644), 0);
  int held = ::open("held", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(held, 0);
  writeScript("lpt1", "exec 3>held; cat > /dev/null; (sleep 1; touch printed) & sleep 30");
  machine.type("\x1b");
  std::string expected;
  EXPECT_FALSE(printJob(10, expected));
  auto allEnded = [&] {
    char byte;
    return ::read(held, &byte, 1) == 0;
  };
  EXPECT_TRUE(testing::waitUntil([&] { return allEnded() || exists("printed"); }))
      << "the spool command still runs";
  ::close(held);
  EXPECT_FALSE(exists("printed"));
}

// A reader that takes part of a job and leaves: the bytes left in the pipe
// are a fault, and a key gives the next reader the whole job again.
TEST_F(DevicesTest, BytesLeftInAPipeAreAFaultAndTheJobIsSentAgain) {
  ASSERT_EQ(mkfifo("lpt1", 0644), 0);
  pid_t head = start("exec head -c 500 lpt1 > part");
  ASSERT_TRUE(becomesReady());
  pid_t reader = -1;
  std::string shown;
  machine.beforeNextKey = [&] {
    shown = presentedRowText(14, 12, 80);
    reader = start("exec cat lpt1 > got");
    EXPECT_TRUE(becomesReady());
  };
  machine.type(" ");
  std::string expected;
  EXPECT_TRUE(printJob(20, expected));
  EXPECT_EQ(finish(head), 0);
  EXPECT_EQ(finish(reader), 0);
  std::string cause =
      "The pipe's reader left " + std::to_string(expected.size() - 500) + " bytes unread";
  EXPECT_EQ(shown.substr(0, cause.size()), cause) << shown;
  EXPECT_EQ(readFile("part"), expected.substr(0, 500));
  EXPECT_EQ(readFile("got"), expected);
}

// A spool command runs only when it is the owner's: owned by the user who runs
// the program or by root, and neither it nor the shop directory writable by
// group or others. A refused command never runs; the box and the log say why.
TEST_F(DevicesTest, ASpoolCommandRunsOnlyWhenItIsTheOwners) {
  struct Case {
    mode_t mode;
    uid_t owner;  // 0: root; kOther: another user; kSelf: the user running the tests
    mode_t shopMode;
    const char* refusal;  // "" when it runs
  };
  constexpr uid_t kSelf = static_cast<uid_t>(-2), kOther = 65534;
  const Case cases[] = {
      {0755, kSelf, 0700, ""},
      {0755, 0, 0700, ""},
      {0775, kSelf, 0700, "lpt1 is writable by its group: not run"},
      {0777, kSelf, 0700, "lpt1 is writable by others: not run"},
      {0777, 0, 0700, "lpt1 is writable by others: not run"},
      {0755, kOther, 0700, "lpt1 belongs to nobody: not used"},
      {0775, kOther, 0700, "lpt1 belongs to nobody: not used"},
      {0755, kSelf, 0770, "the shop directory is writable by its group: lpt1 not run"},
      {0755, kSelf, 01777, ""},  // sticky, as /tmp: nobody replaces another's file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.owner) + " " +
                 std::to_string(c.shopMode));
    if ((c.owner == 0 || c.owner == kOther) && geteuid() != 0) {
      std::cout << "skipped: giving a file to another owner needs the superuser\n";
      continue;
    }
    std::filesystem::remove_all("lpt1");
    std::filesystem::remove_all("unprinted");
    std::filesystem::remove("ran");
    writeScript("lpt1", "touch ran; cat > got");
    ASSERT_EQ(::chown("lpt1", c.owner == kSelf ? geteuid() : c.owner, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chmod("lpt1", c.mode), 0);
    ASSERT_EQ(::chmod(".", c.shopMode), 0);
    machine.logLines.clear();
    std::string shown;
    machine.beforeNextKey = [&] { shown = presentedRowText(14, 12, 80); };
    bool runs = std::string(c.refusal).empty();
    if (!runs)
      machine.type("\x1b");
    std::string expected;
    EXPECT_EQ(printJob(5, expected), runs);
    machine.beforeNextKey = nullptr;  // a run that printed left it waiting
    ASSERT_EQ(::chmod(".", 0700), 0);
    EXPECT_EQ(exists("ran"), runs);
    if (runs) {
      EXPECT_EQ(readFile("got"), expected);
      continue;
    }
    EXPECT_EQ(shown.substr(0, std::strlen(c.refusal)), c.refusal);
    ASSERT_FALSE(machine.logLines.empty());
    EXPECT_EQ(machine.logLines.front(), std::string("lpt1: ") + c.refusal);
    EXPECT_EQ(readFile("unprinted/printout.prn"), expected);
  }
  // A link to a command outside the shop directory: the folders it lies in
  // are checked up to /, and the shop directory where the link lies.
  std::filesystem::remove_all("lpt1");
  std::string outside = "/tmp/kvoutside-XXXXXX";
  ASSERT_NE(mkdtemp(outside.data()), nullptr);
  writeScript(outside + "/spool", "touch ran; cat > got");
  ASSERT_EQ(symlink((outside + "/spool").c_str(), "lpt1"), 0);
  struct Outside {
    mode_t folderMode, shopMode;
    std::string refusal;
  };
  const Outside outsideCases[] = {
      {0755, 0700, ""},
      {0775, 0700, "the folder " + outside + " of lpt1 is writable by its group: not run"},
      {0755, 0770, "the shop directory is writable by its group: lpt1 not run"},
  };
  for (const Outside& c : outsideCases) {
    SCOPED_TRACE(c.refusal);
    std::filesystem::remove("ran");
    ASSERT_EQ(::chmod(outside.c_str(), c.folderMode), 0);
    ASSERT_EQ(::chmod(".", c.shopMode), 0);
    bool runs = c.refusal.empty();
    std::string shown;
    machine.beforeNextKey = [&] { shown = presentedRowText(14, 12, 80); };
    if (!runs)
      machine.type("\x1b");
    std::string expected;
    EXPECT_EQ(printJob(5, expected), runs);
    machine.beforeNextKey = nullptr;
    ASSERT_EQ(::chmod(".", 0700), 0);
    EXPECT_EQ(exists("ran"), runs);
    // The box's line is cut at the screen's edge; the log has it whole.
    constexpr std::size_t kShown = 69;
    EXPECT_EQ(shown.substr(0, std::min(c.refusal.size(), kShown)), c.refusal.substr(0, kShown));
    if (!runs) {
      ASSERT_FALSE(machine.logLines.empty());
      EXPECT_EQ(machine.logLines.front(), "lpt1 -> " + outside + "/spool: " + c.refusal);
    }
    machine.logLines.clear();
  }
  std::filesystem::remove_all(outside);
}

TEST_F(DevicesTest, SerialPortFaultsNameTheDeviceAndTheCause) {
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string device;
    std::string cause;
  };
  const Case cases[] = {
      {"a dangling link, never another port",
       [] { ASSERT_EQ(symlink("/dev/ttyUSB-unplugged", "com1"), 0); },
       "com1 -> /dev/ttyUSB-unplugged", "No such file or directory"},
      {"a directory", [] { ASSERT_EQ(mkdir("com1", 0755), 0); }, "com1", "Is a directory"},
      {"a pipe with no reader", [] { ASSERT_EQ(mkfifo("com1", 0644), 0); }, "com1",
       "No such device or address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all("com1");
    c.make();
    DeviceOutcome out = sendToSerialPort("1", std::string("\x01\x00", 2));
    EXPECT_EQ(out.kind, DeviceOutcome::kFault);
    EXPECT_EQ(out.device, c.device);
    EXPECT_EQ(out.cause, c.cause);
  }
  // The pulse goes to a port or a pipe, never into a plain file.
  std::filesystem::remove_all("com1");
  writeFile("com1", "");
  DeviceOutcome out = sendToSerialPort("1", "xy");
  EXPECT_EQ(out.kind, DeviceOutcome::kFault);
  EXPECT_EQ(out.cause, "com1 is not a serial port: not used");
  EXPECT_EQ(readFile("com1"), "");
}

// An executable com1 is the drawer command: run once per opening with the
// pulse on its standard input; its status is checked, and a failure's cause is
// its last error line. A command that is not the owner's never runs.
TEST_F(DevicesTest, ADrawerCommandRunsOncePerOpening) {
  struct Case {
    const char* script;
    mode_t mode;
    DeviceOutcome::Kind kind;
    const char* cause;
  };
  const Case cases[] = {
      {"touch ran; cat >> pulses", 0755, DeviceOutcome::kDone, ""},
      {"touch ran; cat > /dev/null; echo 'lp: No such queue' >&2; exit 2", 0755,
       DeviceOutcome::kFault, "lp: No such queue"},
      {"touch ran; exit 3", 0755, DeviceOutcome::kFault, "The drawer command ended with status 3"},
      {"touch ran", 0775, DeviceOutcome::kFault, "com1 is writable by its group: not run"},
      {"touch ran", 0777, DeviceOutcome::kFault, "com1 is writable by others: not run"},
  };
  const std::string pulse("\x01\x00", 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    std::filesystem::remove("ran");
    writeScript("com1", c.script);
    ASSERT_EQ(::chmod("com1", c.mode), 0);
    DeviceOutcome out = sendToSerialPort("1", pulse);
    EXPECT_EQ(out.kind, c.kind);
    EXPECT_EQ(out.cause, c.cause);
    EXPECT_EQ(exists("ran"), c.mode == 0755);
  }
  writeScript("com1", "cat >> pulses");
  EXPECT_EQ(sendToSerialPort("1", pulse).kind, DeviceOutcome::kDone);
  EXPECT_EQ(readFile("pulses"), pulse + pulse);
}

TEST_F(DevicesTest, ASerialPortThatTakesNothingTimesOut) {
  ASSERT_EQ(mkfifo("com1", 0644), 0);
  int readEnd = ::open("com1", O_RDONLY | O_NONBLOCK);
  int fill = ::open("com1", O_WRONLY | O_NONBLOCK);
  std::string block(4096, 'x');
  while (::write(fill, block.data(), block.size()) > 0) {
  }
  DeviceOutcome out = sendToSerialPort("1", "xy");
  EXPECT_EQ(out.kind, DeviceOutcome::kFault);
  EXPECT_EQ(out.cause, "Device timeout");
  ::close(fill);
  ::close(readEnd);
}

}  // namespace
}  // namespace kv
