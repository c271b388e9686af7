// The commands tillconf writes for CUPS and the settings it changes one at a
// time: lp, lpstat and iconv named by a full path found where no other user
// can change them, a paused queue refused before anything is sent, the
// drawer kick of the model, printers.cfg, and the questions checked as they
// are answered.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "printing/printer_output.h"
#include "platform/program_search.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::ShopTest;
using testing::writeStandardConfiguration;

// What a run of a program or a command gave.
struct Outcome {
  int status = -1;
  std::string output;  // standard output and error together
};

class TillconfScriptsTest : public ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    ::signal(SIGPIPE, SIG_IGN);
    cups = shopDirectory + "/cups";
    // Fake CUPS client commands: lpstat knows the queue counter, paused while
    // the file "paused" exists, and speaks German unless LC_ALL is C; lp keeps
    // its arguments and the job.
    ::mkdir("cups", 0755);
    script("cups/lpstat",
           "[ \"$2\" = counter ] || { echo \"lpstat: Invalid destination name in list "
           "\\\"$2\\\".\" >&2; exit 1; }\n"
           "if [ \"$LC_ALL\" != C ]; then echo \"Drucker counter ist deaktiviert\"; exit 0; fi\n"
           "if [ -e paused ]; then\n"
           "  printf 'printer counter disabled since Sun 03 Jan 2027 -\\n\\treason unknown\\n'\n"
           "else\n"
           "  echo 'printer counter is idle.  enabled since Sun 03 Jan 2027'\nfi\n");
    script("cups/lp", "echo \"$@\" >> lp.args\ncat > lp.job\n");
    // The shop's own lp and lpstat, which must never run.
    script("lp", "echo lp >> shop-command-ran\ncat > /dev/null\n");
    script("lpstat", "echo lpstat >> shop-command-ran\n");
    // An empty entry and relative ones first, then the fake CUPS and the system.
    path = ":.:cups:" + cups + ":/usr/bin:/bin";
  }

  static void script(const std::string& name, const std::string& body) {
    writeFile(name, "#!/bin/sh\n" + body);
    ASSERT_EQ(::chmod(name.c_str(), 0755), 0);
  }

  // Runs `program` in the shop directory with arguments, PATH and input, no shell.
  Outcome run(const std::string& program,
              const std::vector<std::string>& arguments,
              const std::string& input = "",
              const std::string& locale = "C.UTF-8") const {
    writeFile("run.in", input);
    pid_t child = ::fork();
    if (child == 0) {
      int in = ::open("run.in", O_RDONLY);
      int out = ::open("run.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(out, 2);
      ::setenv("PATH", path.c_str(), 1);
      ::setenv("LC_ALL", locale.c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    Outcome result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile("run.out")};
    ::unlink("run.in");
    ::unlink("run.out");
    return result;
  }
  Outcome tillconf(const std::vector<std::string>& arguments,
                   const std::string& answers = "") const {
    return run(KV_BINARY_DIR "/tillconf", arguments, answers);
  }

  // The files of the shop directory (not the folders) and their contents.
  static std::map<std::string, std::string> files() {
    std::map<std::string, std::string> found;
    DIR* dir = ::opendir(".");
    while (dirent* e = ::readdir(dir)) {
      struct stat st;
      if (::lstat(e->d_name, &st) == 0 && S_ISREG(st.st_mode))
        found[e->d_name] = readFile(e->d_name);
    }
    ::closedir(dir);
    return found;
  }

  std::string cups;
  std::string path;
};

// ---- finding the programs ------------------------------------------------------

// A program is taken only where every entry on its way is the user's or
// root's and no folder (without the sticky bit) nor the file is writable by
// group or others.
TEST_F(TillconfScriptsTest, AProgramIsTakenOnlyWhereNoOtherUserCanChangeIt) {
  const std::string here = shopDirectory;
  for (const char* folder : {"good", "open", "group", "sticky", "wfile", "noexec", "links"})
    ASSERT_EQ(::mkdir(folder, 0755), 0);
  for (const char* file : {"good/lp", "open/lp", "group/lp", "sticky/lp", "wfile/lp"})
    script(file, "exit 0\n");
  writeFile("noexec/lp", "#!/bin/sh\n");
  ::chmod("open", 0777);
  ::chmod("group", 0775);
  ::chmod("sticky", 01777);
  ::chmod("wfile/lp", 0757);
  ASSERT_EQ(::symlink("../open/lp", "links/via-open"), 0);
  ASSERT_EQ(::symlink("../good/lp", "links/via-good"), 0);
  ASSERT_EQ(::symlink(here.c_str(), "open/shop"), 0);  // a folder link in an open folder
  ASSERT_EQ(::symlink("loop", "links/loop"), 0);
  struct Case {
    std::string path;
    std::string refused;  // "": taken
  };
  const Case cases[] = {
      {here + "/good/lp", ""},
      {here + "/sticky/lp", ""},
      {here + "/links/via-good", ""},
      {here + "/./good/../good/lp", ""},
      {here + "/open/lp", "the folder " + here + "/open is writable by others"},
      {here + "/group/lp", "the folder " + here + "/group is writable by its group"},
      {here + "/wfile/lp", here + "/wfile/lp is writable by others"},
      {here + "/links/via-open", "the folder " + here + "/open is writable by others"},
      {here + "/open/shop/good/lp", "the folder " + here + "/open is writable by others"},
      {here + "/noexec/lp", "is not executable"},
      {here + "/links/loop", "Too many levels of symbolic links"},
      {here + "/good", "is a folder"},
      {"good/lp", "is not an absolute path"},
  };
  for (const Case& c : cases) {
    std::string why = programRefusal(c.path);
    if (c.refused.empty())
      EXPECT_EQ(why, "") << c.path;
    else
      EXPECT_NE(why.find(c.refused), std::string::npos) << c.path << ": " << why;
  }
  if (::geteuid() == 0) {  // a file of another user's
    ASSERT_EQ(::chown("good/lp", 65534, 65534), 0);
    EXPECT_NE(programRefusal(here + "/good/lp").find("good/lp belongs to "), std::string::npos);
    ASSERT_EQ(::chown("good/lp", 0, 0), 0);
  }

  // The search takes the first folder that passes, never an empty or a
  // relative entry (the working directory).
  const struct {
    std::string searchPath;
    std::string found;
    std::string refused;
  } searches[] = {
      {":.:good:" + here + "/good", here + "/good/lp", ""},
      {here + "/open:" + here + "/good/", here + "/good/lp", ""},
      {here + "/open", "", "the folder " + here + "/open is writable by others"},
      {"::.", "", ""},
  };
  for (const auto& s : searches) {
    FoundProgram found = findProgram("lp", s.searchPath);
    EXPECT_EQ(found.path, s.found) << s.searchPath;
    EXPECT_EQ(found.refused, s.refused) << s.searchPath;
  }
}

// With an empty entry in PATH and an lp in the shop directory, tillconf and
// the commands it writes run the lp, lpstat and iconv of the full paths it
// found, never the shop's.
TEST_F(TillconfScriptsTest, AnEmptyPathEntryNeverRunsTheShopsLp) {
  writeStandardConfiguration();
  const struct {
    std::vector<std::string> options;
    const char* entry;
    const char* arguments;
  } cases[] = {
      {{"--printer-queue=counter"}, "lpt1", "-d counter -o raw\n"},
      {{"--text-queue=counter"}, "lpt1", "-d counter\n"},
      {{"--drawer=Y", "--drawer-queue=counter"}, "com1", "-d counter -o raw\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    ::unlink("lp.args");
    Outcome set = tillconf(c.options);
    ASSERT_EQ(set.status, 0) << set.output;
    std::string command = readFile(c.entry);
    EXPECT_NE(command.find(cups + "/lp -d 'counter'"), std::string::npos) << command;
    EXPECT_NE(command.find("LC_ALL=C " + cups + "/lpstat -p 'counter'"), std::string::npos);
    Outcome sent = run("./" + std::string(c.entry), {}, "JOB\r\n");
    EXPECT_EQ(sent.status, 0) << sent.output;
    EXPECT_EQ(readFile("lp.args"), c.arguments);
    EXPECT_FALSE(exists("shop-command-ran"));
  }
  // No lp where only its owner can change it: refused, nothing written.
  ::chmod("cups", 0777);
  ::unlink("lpt1");
  path = ":.:" + cups;
  Outcome refused = tillconf({"--printer-queue=counter"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.output,
            "tillconf: --printer-queue=counter refused: lpstat is not used: the "
            "folder " +
                cups +
                " is writable by others (and there is no other "
                "lpstat on PATH). Nothing written.\n");
  EXPECT_FALSE(exists("lpt1"));
  EXPECT_FALSE(exists("shop-command-ran"));
}

// ---- a paused queue ------------------------------------------------------------

// A paused queue makes each command fail with one line and send nothing,
// whatever the user's locale; the same queue enabled takes the job.
TEST_F(TillconfScriptsTest, APausedQueueIsAFaultAndNothingIsSent) {
  writeStandardConfiguration();
  const struct {
    std::vector<std::string> options;
    const char* entry;
  } cases[] = {
      {{"--printer-queue=counter"}, "lpt1"},
      {{"--text-queue=counter"}, "lpt1"},
      {{"--drawer=Y", "--drawer-queue=counter"}, "com1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.back());
    ASSERT_EQ(tillconf(c.options).status, 0);
    writeFile("paused", "");
    for (const char* locale : {"C.UTF-8", "de_DE.UTF-8"}) {
      ::unlink("lp.args");
      Outcome sent = run("./" + std::string(c.entry), {}, "JOB\r\n", locale);
      EXPECT_EQ(sent.status, 1) << locale;
      EXPECT_EQ(sent.output, "queue counter is paused: cupsenable counter\n") << locale;
      EXPECT_FALSE(exists("lp.args")) << locale;
    }
    ::unlink("paused");
    EXPECT_EQ(run("./" + std::string(c.entry), {}, "JOB\r\n").status, 0);
    EXPECT_TRUE(exists("lp.args"));
  }
}

// In the program, the paused queue's line is the printer fault's: logged with
// the entry, and the printout given up is kept.
TEST_F(TillconfScriptsTest, TheProgramShowsThePausedQueueAndKeepsThePrintout) {
  writeStandardConfiguration();
  ASSERT_EQ(tillconf({"--printer-queue=counter", "--drawer=Y", "--drawer-queue=counter"}).status,
            0);
  writeFile("paused", "");
  setDeviceTimeoutTicks(4);
  machine.type("\x1b");  // Esc at the printer box gives the job up
  printer().beginJob(1, "invoice-1001");
  printer().putText("INVOICE 1001");
  EXPECT_FALSE(printer().endJob());
  ASSERT_FALSE(machine.logLines.empty());
  EXPECT_EQ(machine.logLines.front(), "lpt1: queue counter is paused: cupsenable counter");
  EXPECT_EQ(readFile("unprinted/invoice-1001.prn"), "INVOICE 1001\r\n");
  DeviceOutcome drawer = sendToSerialPort("1", std::string("\x01\x00", 2));
  EXPECT_EQ(drawer.kind, DeviceOutcome::kFault);
  EXPECT_NE(drawer.cause.find("queue counter is paused: cupsenable counter"), std::string::npos)
      << drawer.cause;
  EXPECT_FALSE(exists("lp.args"));
}

// ---- the drawer kick -------------------------------------------------------------

TEST_F(TillconfScriptsTest, TheDrawerPulseSetsTheKickOfTheDrawerCommand) {
  writeStandardConfiguration();
  const struct {
    const char* pulse;
    std::string kick;
  } cases[] = {
      {"0,25,250", std::string("\x1bp\x00\x19\xfa", 5)},
      {"48,55,121", "\x1bp\x30\x37\x79"},
      {"1,0,255", std::string("\x1bp\x01\x00\xff", 5)},
      {"49,255,0", std::string("\x1bp\x31\xff\x00", 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pulse);
    Outcome set = tillconf(
        {"--drawer=Y", "--drawer-queue=counter", std::string("--drawer-pulse=") + c.pulse});
    ASSERT_EQ(set.status, 0) << set.output;
    EXPECT_NE(readFile("printers.cfg").find(std::string("drawer-pulse=") + c.pulse + "\r\n"),
              std::string::npos);
    ASSERT_EQ(run("./com1", {}, std::string("\x01\x00", 2)).status, 0);
    EXPECT_EQ(readFile("lp.job"), c.kick);
  }
  // The pulse alone: the drawer command tillconf wrote sends the new kick.
  ASSERT_EQ(tillconf({"--drawer-pulse=48,55,121"}).status, 0);
  ASSERT_EQ(run("./com1", {}).status, 0);
  EXPECT_EQ(readFile("lp.job"), "\x1bp\x30\x37\x79");
  // A pulse that cannot be read is never replaced by the default.
  writeFile("printers.cfg", "drawer-pulse=9,9,9\r\n");
  Outcome unknown = tillconf({"--drawer-queue=counter"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.output.find("give it with --drawer-pulse"), std::string::npos)
      << unknown.output;
  EXPECT_EQ(readFile("lp.job"), "\x1bp\x30\x37\x79");
  ASSERT_EQ(run("./com1", {}).status, 0);
  EXPECT_EQ(readFile("lp.job"), "\x1bp\x30\x37\x79");
  // The kick is only ever one of the model's.
  std::map<std::string, std::string> before = files();
  for (const char* bad :
       {"2,25,250", "0,256,250", "0,25,-1", "0,25", "0,25,250,0", "a,b,c", "0, 25, 250", ""}) {
    Outcome refused = tillconf({std::string("--drawer-pulse=") + bad});
    EXPECT_EQ(refused.status, 2) << bad;
    EXPECT_NE(refused.output.find("48,55,121"), std::string::npos) << refused.output;
  }
  EXPECT_EQ(files(), before);
}

// A command tillconf writes reads as the shop's files read, runs for those who
// read it, and is writable by its owner alone; no temporary file is left.
TEST_F(TillconfScriptsTest, ACommandTakesTheShopsReadBitsAndOnlyItsOwnerWrites) {
  const struct {
    mode_t config;   // posdata.cfg's mode
    mode_t command;  // the command's
  } cases[] = {{0600, 0700}, {0640, 0750}, {0660, 0750}, {0644, 0755}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    writeFile("posdata.cfg", "Shop,\"1 Road\",Town,ST,12345,555,1000,N,1,1,0.06\r\n");
    ASSERT_EQ(::chmod("posdata.cfg", c.config), 0);
    ::unlink("lpt1");
    Outcome written = tillconf({"--printer-queue=counter"});
    ASSERT_EQ(written.status, 0) << written.output;
    struct stat st {};
    ASSERT_EQ(::stat("lpt1", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.command);
    for (const auto& [name, contents] : files())
      EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
  }
}

// A wrong command line is refused with exit status 2 and one line that says
// why, before anything is read or written.
TEST_F(TillconfScriptsTest, AWrongCommandLineIsRefusedNamingWhy) {
  const struct {
    std::vector<std::string> words;
    std::string said;
  } cases[] = {
      {{"--frobnicate"}, "tillconf: unrecognized option '--frobnicate'\nTry 'tillconf --help'.\n"},
      {{"--tax-rate"}, "tillconf: option '--tax-rate' needs a value\nTry 'tillconf --help'.\n"},
      {{"--batch=yes"}, "tillconf: option '--batch' takes no value\nTry 'tillconf --help'.\n"},
      {{"--tax-rate=2"},
       "tillconf: --tax-rate refused: the tax rate is a fraction from 0 to below 1, got 2.\n"},
      {{"--batch", "shop"}, "tillconf: unexpected argument \"shop\". Try 'tillconf --help'.\n"},
  };
  std::map<std::string, std::string> before = files();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words.front());
    Outcome refused = tillconf(c.words);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.output, c.said);
  }
  EXPECT_EQ(files(), before);
  Outcome version = tillconf({"--version", "--frobnicate"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.output.starts_with("tillconf (Kassavander) ")) << version.output;
}

// ---- one setting at a time ---------------------------------------------------------

// In a shop that is set up, an option changes its own setting and nothing
// else: no question, no --batch, no other file rewritten.
TEST_F(TillconfScriptsTest, AnOptionChangesOnlyItsSetting) {
  // The configuration on one line, as another program may write it.
  const std::string config = "Shop,\"1 Road\",Town,ST,12345,555,1000,N,1,1,0.06\r\n";
  const std::string printers = "receipt-width=48\r\nreport-printer=2\r\ndrawer-pulse=0,25,250\r\n";
  const struct {
    const char* option;
    const char* file;  // the one file that changes
    std::string after;
  } cases[] = {
      {"--receipt-width=32", "printers.cfg",
       "receipt-width=32\r\nreport-printer=2\r\ndrawer-pulse=0,25,250\r\n"},
      {"--report-printer=3", "printers.cfg",
       "receipt-width=48\r\nreport-printer=3\r\ndrawer-pulse=0,25,250\r\n"},
      {"--tax-rate=0.08", "posdata.cfg",
       "\"Shop\"\r\n\"1 Road\"\r\n\"Town\"\r\n\"ST\"\r\n\"12345\"\r\n\"555\"\r\n1000\r\n\"N\"\r\n"
       "\"1\"\r\n1\r\n0.08\r\n"},
      {"--message=See you", "POSMSG.DAT", "\"See you\"\r\n"},
      {"--printer-queue=counter", "lpt1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    ::unlink("lpt1");
    writeFile("posdata.cfg", config);
    writeFile("POSMSG.DAT", "Thanks\r\n");
    writeFile("printers.cfg", printers);
    std::map<std::string, std::string> before = files();
    Outcome changed = tillconf({c.option});  // no answers: a question would fail
    ASSERT_EQ(changed.status, 0) << changed.output;
    EXPECT_EQ(changed.output.find('?'), std::string::npos) << changed.output;
    std::map<std::string, std::string> after = files();
    if (c.after.empty())
      EXPECT_NE(after[c.file].find("exec " + cups + "/lp -d 'counter' -o raw"), std::string::npos);
    else
      EXPECT_EQ(after[c.file], c.after);
    after.erase(c.file);
    before.erase(c.file);
    after.erase("kassavander.lock");  // the lock tillconf holds while it writes
    before.erase("kassavander.lock");
    EXPECT_EQ(after, before);
  }
  // A shop without printers.cfg gets one with the defaults beside the value.
  ::unlink("printers.cfg");
  ASSERT_EQ(tillconf({"--receipt-width=42"}).status, 0);
  EXPECT_EQ(readFile("printers.cfg"),
            "receipt-width=42\r\nreport-printer=0\r\ndrawer-pulse=0,25,250\r\n");
  // A printers.cfg that cannot be read is replaced only by every value.
  writeFile("printers.cfg", "receipt-width=99\r\n");
  Outcome damaged = tillconf({"--report-printer=2"});
  EXPECT_EQ(damaged.status, 1);
  EXPECT_NE(damaged.output.find("receipt-width=99"), std::string::npos) << damaged.output;
  EXPECT_EQ(readFile("printers.cfg"), "receipt-width=99\r\n");
  ASSERT_EQ(
      tillconf({"--receipt-width=80", "--report-printer=2", "--drawer-pulse=0,25,250"}).status, 0);
  EXPECT_EQ(readFile("printers.cfg"),
            "receipt-width=80\r\nreport-printer=2\r\ndrawer-pulse=0,25,250\r\n");
}

TEST_F(TillconfScriptsTest, AFolderWithoutAShopIsToldToSetItUpFirst) {
  for (const char* option : {"--receipt-width=48", "--printer-queue=counter", "--tax-rate=0.05"}) {
    Outcome refused = tillconf({option});
    EXPECT_EQ(refused.status, 1) << option;
    EXPECT_NE(refused.output.find("set the shop up first with tillconf without options"),
              std::string::npos)
        << refused.output;
    EXPECT_EQ(refused.output.find('\n'), refused.output.size() - 1) << refused.output;
    for (const char* file : {"posdata.cfg", "POSMSG.DAT", "printers.cfg", "lpt1"})
      EXPECT_FALSE(exists(file)) << option << ": " << file;
  }
}

// ---- the questions -------------------------------------------------------------

// A queue CUPS does not know is refused as soon as it is typed and asked
// again; the drawer's port is asked only of a shop with a drawer.
TEST_F(TillconfScriptsTest, TheQuestionsCheckEachAnswerAsItIsGiven) {
  writeStandardConfiguration();
  // Name to first invoice, drawer N, printer, a queue unknown, then counter,
  // tax rate and message.
  Outcome asked = tillconf({}, std::string(9, '\n') + "nosuch\ncounter\n\n\n");
  ASSERT_EQ(asked.status, 0) << asked.output;
  const std::string question =
      "CUPS queue the printer entry sends to (lpt1) [none; Enter leaves it]: ";
  EXPECT_NE(
      asked.output.find(question + "Refused: CUPS knows no queue nosuch (lpstat -p nosuch).\n" +
                        question + "Tax rate"),
      std::string::npos)
      << asked.output;
  EXPECT_EQ(asked.output.find("Serial port number of the drawer"), std::string::npos);
  EXPECT_NE(readFile("lpt1").find("-d 'counter' -o raw"), std::string::npos);
  // With a drawer, its port is asked; the queue of lpt1 is the default.
  Outcome withDrawer = tillconf({}, std::string(7, '\n') + "Y\n2\n\n\n\n\n");
  ASSERT_EQ(withDrawer.status, 0) << withDrawer.output;
  EXPECT_NE(withDrawer.output.find("Serial port number of the drawer (1..4, 1 for com1) [1]: "),
            std::string::npos);
  EXPECT_NE(withDrawer.output.find("(lpt1) [counter]: "), std::string::npos);
  EXPECT_NE(readFile("posdata.cfg").find("\"Y\"\r\n\"2\"\r\n"), std::string::npos);
}

// The commands an earlier tillconf wrote, which found lp on PATH, are known
// again: their queue is the default, and answering the questions writes them
// anew with the full paths; a command of the user's own is left alone.
TEST_F(TillconfScriptsTest, CommandsOfAnEarlierVersionAreWrittenAnew) {
  writeStandardConfiguration("0.06", "Y");
  const std::string older = "#!/bin/sh\nexec lp -d 'counter' -o raw\n";
  writeFile("lpt1", older);
  // Without an lp to name, the answers are written and the old command stays.
  path = ":.";
  Outcome kept = tillconf({}, "\n\nElsewhere\n" + std::string(11, '\n'));
  ASSERT_EQ(kept.status, 0) << kept.output;
  EXPECT_NE(kept.output.find("tillconf: lpt1 is left as it is"), std::string::npos) << kept.output;
  EXPECT_EQ(readFile("lpt1"), older);
  EXPECT_NE(readFile("posdata.cfg").find("Elsewhere"), std::string::npos);
  path = ":.:" + cups + ":/usr/bin:/bin";
  writeFile("com1",
            "#!/bin/sh\n# The receipt printer's drawer kick: ESC p 0 25 250.\n"
            "printf '\\033p\\000\\031\\372' | lp -d 'counter' -o raw\n");
  Outcome asked = tillconf({}, std::string(14, '\n'));
  ASSERT_EQ(asked.status, 0) << asked.output;
  EXPECT_NE(asked.output.find("(lpt1) [counter]: "), std::string::npos) << asked.output;
  EXPECT_NE(readFile("lpt1").find("exec " + cups + "/lp -d 'counter' -o raw\n"), std::string::npos);
  ASSERT_EQ(run("./com1", {}).status, 0);
  EXPECT_EQ(readFile("lp.job"), std::string("\x1bp\x00\x19\xfa", 5));
  EXPECT_FALSE(exists("shop-command-ran"));
  // Written anew, they are known as this version's.
  std::map<std::string, std::string> before = files();
  ASSERT_EQ(tillconf({}, std::string(14, '\n')).status, 0);
  EXPECT_EQ(files()["lpt1"], before["lpt1"]);
  EXPECT_EQ(files()["com1"], before["com1"]);
  // A command the user wrote stays as it is.
  const std::string own = "#!/bin/sh\nexec lp -d 'counter' -o raw -n 2\n";
  writeFile("lpt1", own);
  ASSERT_EQ(tillconf({}, std::string(14, '\n')).status, 0);
  EXPECT_EQ(readFile("lpt1"), own);
}

}  // namespace
}  // namespace kv
