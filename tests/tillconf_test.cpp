// The configuration program: what it writes is what the start-up reads, in
// the shop's character set; it refuses what the program would refuse, keeps
// a damaged configuration, takes the shop directory's lock, sets the next
// invoice number and writes the spool script of a CUPS queue.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "screen/console.h"
#include "numbers/errors.h"
#include "printing/printer_output.h"
#include "records/customer_file.h"
#include "customers/customer_screens.h"
#include "platform/key_decoder.h"
#include "register/cash_register.h"
#include "records/sales_file.h"
#include "tests/test_support.h"
#include "tests/waiting.h"

namespace kv {
namespace {

using testing::ShopTest;
using testing::writeStandardConfiguration;

const std::string kStandardConfig =
    "Corner Computer Shop\r\n12 Main Street\r\nSpringfield\r\nIL\r\n62701\r\n"
    "(217) 555-0100\r\n1000\r\nN\r\n1\r\n1\r\n0.06\r\n";

// Every value of the configuration as an option.
const std::vector<std::string> kAllValues = {
    "--name=Real Shop", "--address=2 Real Road", "--city=Realton",    "--state=RS",
    "--zip=99999",      "--phone=555",           "--first-invoice=7", "--drawer=N",
    "--drawer-port=1",  "--printer=1",           "--tax-rate=0.05"};

class TillconfTest : public ShopTest {
 protected:
  // Runs tillconf in the shop directory with arguments (no shell) and the
  // answers on its standard input, under a UTF-8 locale; its exit status.
  // Its output goes to tillconf.out.
  static int tillconf(const std::vector<std::string>& arguments,
                      const std::string& input = "",
                      const char* locale = "C.UTF-8") {
    int in[2];
    if (pipe(in) != 0)
      return -1;
    pid_t child = fork();
    if (child == 0) {
      int out = open("tillconf.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(in[0], 0);
      dup2(out, 1);
      dup2(out, 2);
      close(in[1]);
      setenv("LC_ALL", locale, 1);
      std::vector<char*> argv{const_cast<char*>(KV_BINARY_DIR "/tillconf")};
      for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    signal(SIGPIPE, SIG_IGN);
    [[maybe_unused]] ssize_t n = write(in[1], input.data(), input.size());
    close(in[1]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  static std::string output() { return readFile("tillconf.out"); }
  // True when the start-up reads the shop's files without a fatal error.
  static bool programStarts() {
    try {
      resetStartup();
      bool started = runStartup();
      resetStartup();
      return started;
    } catch (const FatalError&) {
      resetStartup();
      return false;
    }
  }
  // Types a text at the program's keyboard as a terminal sends it: Unicode
  // characters through the program's key decoder.
  void typeAtTerminal(const std::u32string& text) {
    KeyDecoder decoder{TerminalKeyCodes{}};
    for (char32_t c : text)
      for (const DecodedKey& key : decoder.feed(TerminalEvent::character(c)))
        if (!key.refused)
          machine.press(key.key);
  }
  // A second program on the shop directory, in a child process: 7 when
  // its start-up is refused because one runs already.
  static int secondProgram() {
    pid_t child = fork();
    if (child == 0) {
      resetStartup();
      try {
        runStartup();
      } catch (const FatalError& e) {
        _exit(e.error.find("already running") != std::string::npos ? 7 : 8);
      }
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(TillconfTest, WrittenValuesReadBackExactly) {
  ASSERT_EQ(tillconf({"--batch", "--name=Bits & Bytes", "--address=4 High St, Unit 2",
                      "--city=Leeds", "--state=WY", "--zip=LS1", "--phone=0113 555",
                      "--first-invoice=-5", "--drawer=y", "--drawer-port=2", "--printer=3",
                      "--tax-rate=0.0725", "--message=Thanks, see you"}),
            0);
  ASSERT_TRUE(runStartup());
  EXPECT_EQ(ShopConfig.shopName, "Bits & Bytes");
  EXPECT_EQ(ShopConfig.shopAddress, "4 High St, Unit 2");
  EXPECT_EQ(ShopConfig.shopCity, "Leeds");
  EXPECT_EQ(ShopConfig.shopZip, "LS1");
  EXPECT_EQ(ShopConfig.shopPhone, "0113 555");
  EXPECT_EQ(ShopConfig.firstInvoiceNumber, -5);
  EXPECT_EQ(ShopConfig.cashDrawer, "Y");
  EXPECT_EQ(ShopConfig.drawerPort, "2");
  EXPECT_EQ(ShopConfig.printerPort, 3);
  EXPECT_DOUBLE_EQ(ShopConfig.taxRate, 0.0725);
  EXPECT_EQ(invoiceMessage, "Thanks, see you");
  EXPECT_EQ(readFile("invfile.dat"), "-5\r\n");
}

// One value given to tillconf, and whether it is taken.
struct ValueCase {
  const char* option;
  const char* value;
  bool accepted;
};

// Every value tillconf accepts starts the program; every refused one
// writes nothing and says why in one line.
TEST_F(TillconfTest, WhatTillconfAcceptsTheProgramReads) {
  const ValueCase cases[] = {
      {"tax-rate", "0", true},
      {"tax-rate", "0.06", true},
      {"tax-rate", ".06", true},
      {"tax-rate", "6D-2", true},
      {"tax-rate", "6e-2", true},
      {"tax-rate", " 0.07 ", true},
      {"tax-rate", "0.999999", true},
      {"tax-rate", "0x0.1", false},
      {"tax-rate", "six", false},
      {"tax-rate", "inf", false},
      {"tax-rate", "nan", false},
      {"tax-rate", "1", false},
      {"tax-rate", "-0.01", false},
      {"tax-rate", "1e400", false},
      {"tax-rate", "0.06,7", false},
      {"tax-rate", "", false},
      {"drawer-port", "1", true},
      {"drawer-port", "4", true},
      {"drawer-port", "/dev/ttyUSB0", false},
      {"drawer-port", "0", false},
      {"drawer-port", "5", false},
      {"drawer-port", "", false},
      {"printer", "2", true},
      {"printer", "-32768", true},
      {"printer", "40000", false},
      {"printer", "one", false},
      {"printer", "1.5", false},
      {"first-invoice", "+7", true},
      {"first-invoice", "32767", true},
      {"first-invoice", "0x10", false},
      {"first-invoice", "-32769", false},
      {"drawer", "n", true},
      {"drawer", "maybe", false},
      {"name", "", true},
      {"name", "Caf\xc3\xa9, M\xc3\xbcller & Co", true},
      {"name", "Say \"hi\"", false},
      {"name", "Shop\x1b[D\x1b[DX", false},  // arrow keys typed at the question
      {"name", "Tab\there", false},
      {"name", "End\x1amark", false},
      {"name", "Euro \xe2\x82\xac", false},  // not in code page 437
      {"name", "\xff\xfe", false},           // not UTF-8
      {"message", "Line\nbreak", false},
  };
  for (const ValueCase& c : cases) {
    writeStandardConfiguration();
    std::string option = std::string("--") + c.option + "=" + c.value;
    int status = tillconf({"--batch", option});
    if (c.accepted) {
      EXPECT_EQ(status, 0) << option << ": " << output();
      EXPECT_TRUE(programStarts()) << option;
    } else {
      EXPECT_EQ(status, 2) << option;
      EXPECT_EQ(readFile("posdata.cfg"), kStandardConfig) << option;
      EXPECT_NE(output().find("refused"), std::string::npos) << option;
      EXPECT_EQ(output().find('\n'), output().size() - 1) << option << ": " << output();
    }
  }
}

TEST_F(TillconfTest, TextsAreStoredInTheShopsCharacterSet) {
  ASSERT_EQ(tillconf({"--batch", "--name=Caf\xc3\xa9 M\xc3\xbcller"}), 0);
  EXPECT_EQ(readFile("posdata.cfg").substr(0, 15),
            "\"\x43\x61\x66\x82\x20\x4D\x81\x6C\x6C\x65\x72\"\r\n");
  // The question shows the stored value as the terminal shows it.
  ASSERT_EQ(tillconf({}, std::string(14, '\n')), 0);
  EXPECT_EQ(output().rfind("Shop name [Caf\xc3\xa9 M\xc3\xbcller]: ", 0), 0u) << output();
  EXPECT_EQ(readFile("posdata.cfg").substr(0, 15),
            "\"\x43\x61\x66\x82\x20\x4D\x81\x6C\x6C\x65\x72\"\r\n");
}

TEST_F(TillconfTest, TheShopNamePrintsAsTheSameNameTypedInTheProgram) {
  ASSERT_EQ(
      tillconf({"--batch", "--name=Caf\xc3\xa9 M\xc3\xbcller", "--state=IL", "--tax-rate=0.06"}),
      0);
  ASSERT_TRUE(runStartup());
  typeAtTerminal(U"a12\rCaf\u00e9 M\u00fcller\r\r\r\r\r\r\r\rY");
  ASSERT_TRUE(addCustomer());
  machine.printerReadyOverride = true;
  machine.type("a12\r1\rPen\r2\r\r\r\rYY5\r ");
  runCashRegister();
  const std::string name = "Caf\x82 M\x81ller";
  std::vector<std::string> invoice = printedLines();
  ASSERT_GT(invoice.size(), 6u);
  EXPECT_EQ(invoice[1], std::string(33, ' ') + name + "   INVOICE:  1001 ");
  EXPECT_EQ(invoice[5].substr(0, 20), std::string(9, ' ') + name);
}

TEST_F(TillconfTest, RefusalsWriteNothing) {
  for (const char* bad : {"--first-invoice=40000", "--printer=one", "--tax-rate=six",
                          "--drawer=maybe", "--name=Say \"hi\""}) {
    EXPECT_EQ(tillconf({"--batch", bad}), 2) << bad;
    EXPECT_FALSE(exists("posdata.cfg")) << bad;
    EXPECT_NE(output().find("refused"), std::string::npos) << bad;
  }
}

TEST_F(TillconfTest, DefaultsComeFromTheExistingFiles) {
  writeStandardConfiguration("0.05", "Y");
  ASSERT_EQ(tillconf({"--batch", "--city=Shelbyville"}), 0);
  ASSERT_TRUE(runStartup());
  EXPECT_EQ(ShopConfig.shopName, "Corner Computer Shop");
  EXPECT_EQ(ShopConfig.shopCity, "Shelbyville");
  EXPECT_EQ(ShopConfig.cashDrawer, "Y");
  EXPECT_DOUBLE_EQ(ShopConfig.taxRate, 0.05);
  EXPECT_EQ(invoiceMessage, "Thank you for shopping with us");
}

TEST_F(TillconfTest, QuestionsTakeDefaultsAndExplainRefusals) {
  writeStandardConfiguration();
  // Enter keeps the shop name; an arrow key and a bad invoice number are
  // asked again; Enter at the queue leaves the printer entry alone.
  std::string answers = "\nNew\x1b[DAddress\nNew Address\n\n\n\n\nabc\n2000\n\n\n\n\n\n\n";
  ASSERT_EQ(tillconf({}, answers), 0);
  std::string out = output();
  EXPECT_NE(out.find("Shop name [Corner Computer Shop]: "), std::string::npos);
  EXPECT_NE(out.find("Refused: control characters"), std::string::npos);
  EXPECT_NE(out.find("Refused: a whole number is needed"), std::string::npos);
  EXPECT_EQ(out.find("Number of the next invoice"), std::string::npos);  // no invfile.dat
  ASSERT_TRUE(runStartup());
  EXPECT_EQ(ShopConfig.shopName, "Corner Computer Shop");
  EXPECT_EQ(ShopConfig.shopAddress, "New Address");
  EXPECT_EQ(ShopConfig.firstInvoiceNumber, 2000);
  EXPECT_FALSE(exists("lpt1"));
}

// ---- a damaged configuration ----------------------------------------------

struct DamageCase {
  const char* name;
  const char* config;
  const char* named;  // what the report names
};

TEST_F(TillconfTest, BatchNeverReplacesADamagedConfiguration) {
  const DamageCase cases[] = {
      {"value missing", "S,A,C,ST,Z,P,1000,N,1,1\r\n", "value 11"},
      {"tax rate not a number", "S,A,C,ST,Z,P,1000,N,1,1,six\r\n", "value 11"},
      {"invoice number too large", "S,A,C,ST,Z,P,40000,N,1,1,0.06\r\n", "value 7"},
      {"empty", "", "value 1 "},
  };
  for (const DamageCase& c : cases) {
    writeFile("posdata.cfg", c.config);
    writeFile("POSMSG.DAT", "Real message\r\n");
    EXPECT_EQ(tillconf({"--batch", "--city=X"}), 1) << c.name;
    EXPECT_NE(output().find(c.named), std::string::npos) << c.name << ": " << output();
    EXPECT_EQ(readFile("posdata.cfg"), c.config) << c.name;
    EXPECT_EQ(readFile("POSMSG.DAT"), "Real message\r\n") << c.name;
  }
  // Every value given: the damaged file may be replaced.
  std::vector<std::string> all = kAllValues;
  all.insert(all.begin(), "--batch");
  ASSERT_EQ(tillconf(all), 0) << output();
  ASSERT_TRUE(runStartup());
  EXPECT_EQ(ShopConfig.shopName, "Real Shop");
  EXPECT_EQ(invoiceMessage, "Real message");
}

TEST_F(TillconfTest, QuestionsOfferTheValuesThatCouldBeRead) {
  writeFile("posdata.cfg", "\"Caf\x82 Real\"\r\n\"2 Real Road\"\r\nRealton\r\n");
  writeFile("POSMSG.DAT", "Real message\r\n");
  // Enter on the three values read; Enter on the state is refused, then typed;
  // no drawer, so no drawer port.
  std::string answers = "\n\n\n\nRS\n99999\n555\n7\nN\n1\n\n0.05\n\n";
  ASSERT_EQ(tillconf({}, answers), 0) << output();
  std::string out = output();
  EXPECT_NE(out.find("values 4 to 11 are missing"), std::string::npos) << out;
  EXPECT_NE(out.find("City [Realton]: "), std::string::npos);
  EXPECT_NE(out.find("State [not readable, type it]: Refused"), std::string::npos) << out;
  ASSERT_TRUE(runStartup());
  EXPECT_EQ(ShopConfig.shopName, "Caf\x82 Real");
  EXPECT_EQ(ShopConfig.shopAddress, "2 Real Road");
  EXPECT_EQ(ShopConfig.shopState, "RS");
  EXPECT_DOUBLE_EQ(ShopConfig.taxRate, 0.05);
  EXPECT_EQ(invoiceMessage, "Real message");
}

// ---- the shop directory's lock ------------------------------------------------

TEST_F(TillconfTest, TillconfIsRefusedWhileTheProgramRuns) {
  writeStandardConfiguration();
  ASSERT_TRUE(runStartup());
  EXPECT_EQ(tillconf({"--batch", "--city=Elsewhere"}), 1);
  EXPECT_NE(output().find("running in this shop directory"), std::string::npos);
  EXPECT_EQ(output().find('\n'), output().size() - 1) << output();
  EXPECT_EQ(readFile("posdata.cfg"), kStandardConfig);
  EXPECT_EQ(tillconf({}, "Other\n"), 1);
  EXPECT_EQ(readFile("posdata.cfg"), kStandardConfig);
}

TEST_F(TillconfTest, AfterTillconfOneProgramAtATimeThroughEverySave) {
  ASSERT_EQ(tillconf({"--batch", "--name=Corner"}), 0);
  ASSERT_TRUE(runStartup());
  EXPECT_EQ(secondProgram(), 7);
  CustomerTable[1] = Customer{"A1", "Ann", "", "", "", "", "", "", ""};
  customerCount = 1;
  saveCustomers();
  EXPECT_EQ(secondProgram(), 7);
  EXPECT_EQ(nextInvoiceNumber(), 1001);
  EXPECT_EQ(secondProgram(), 7);
  EXPECT_EQ(tillconf({"--batch", "--name=Other"}), 1);
  resetStartup();
  EXPECT_EQ(secondProgram(), 0);
}

TEST_F(TillconfTest, TheProgramIsRefusedWhileTillconfAsks) {
  writeStandardConfiguration();
  ASSERT_TRUE(testing::programToRun(KV_BINARY_DIR "/tillconf"));
  FILE* answers = popen(KV_BINARY_DIR "/tillconf >tillconf.out 2>&1", "w");
  ASSERT_NE(answers, nullptr);
  ASSERT_TRUE(testing::waitUntil([&] { return output().find("Shop name") != std::string::npos; }));
  EXPECT_EQ(secondProgram(), 7);
  pclose(answers);  // no answer: tillconf ends and writes nothing
  EXPECT_EQ(readFile("posdata.cfg"), kStandardConfig);
  EXPECT_TRUE(programStarts());
}

// ---- the next invoice number ----------------------------------------------------

TEST_F(TillconfTest, NextInvoiceSetsTheNumberTheNextInvoiceGets) {
  writeStandardConfiguration();
  ASSERT_TRUE(runStartup());
  writeFile("invfile.dat", "32767\r\n");
  resetStartup();
  const struct {
    const char* value;
    const char* file;  // nullptr: refused
  } cases[] = {{"5000", "4999\r\n"},   {"1", "0\r\n"},     {"-32767", "-32768\r\n"},
               {"32767", "32766\r\n"}, {"32768", nullptr}, {"-32768", nullptr},
               {"1e3", nullptr},       {"", nullptr}};
  for (const auto& c : cases) {
    writeFile("invfile.dat", "32767\r\n");
    int status = tillconf({"--batch", std::string("--next-invoice=") + c.value});
    if (c.file == nullptr) {
      EXPECT_EQ(status, 2) << c.value;
      EXPECT_EQ(readFile("invfile.dat"), "32767\r\n") << c.value;
      continue;
    }
    EXPECT_EQ(status, 0) << c.value << output();
    EXPECT_EQ(readFile("invfile.dat"), c.file) << c.value;
    ASSERT_TRUE(runStartup());
    EXPECT_EQ(nextInvoiceNumber(), std::stoi(c.value));
    resetStartup();
  }
}

TEST_F(TillconfTest, FirstInvoiceInAShopWithInvoicesSaysItChangesNothing) {
  writeStandardConfiguration();
  writeFile("invfile.dat", "1234\r\n");
  ASSERT_EQ(tillconf({"--batch", "--first-invoice=5000"}), 0);
  EXPECT_NE(output().find("the next invoice is still 1235"), std::string::npos) << output();
  EXPECT_NE(output().find("--next-invoice=N"), std::string::npos);
  EXPECT_EQ(readFile("invfile.dat"), "1234\r\n");
  // The question of a shop with invoices sets the next number.
  ASSERT_EQ(tillconf({}, "\n\n\n\n\n\n\n5000\n\n\n\n\n\n\n"), 0) << output();
  EXPECT_NE(output().find("Number of the next invoice (-32767..32767) [1235]: "),
            std::string::npos);
  EXPECT_EQ(readFile("invfile.dat"), "4999\r\n");
  ASSERT_EQ(tillconf({}, std::string(14, '\n')), 0);
  EXPECT_EQ(readFile("invfile.dat"), "4999\r\n");
}

// ---- the spool script of a CUPS queue ----------------------------------------

// CUPS's client commands faked on PATH: lpstat knows the queues given; lp
// appends its arguments to lp.args and each job to lp.jobs, one job a line
// followed by a line end, and the last one to lp.job.
class FakeCups {
 public:
  explicit FakeCups(const std::vector<std::string>& queues, bool installed = true)
      : previousPath_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    mkdir("bin", 0755);
    unlink("bin/lpstat");
    unlink("bin/lp");
    if (installed) {
      std::string known;
      for (const std::string& q : queues)
        known += " " + q;
      ShopTest::writeFile("bin/lpstat",
                          "#!/bin/sh\nfor q in" + known +
                              "; do [ \"$2\" = \"$q\" ] && exit 0; done\n"
                              "echo \"lpstat: Invalid destination name\" >&2; exit 1\n");
      ShopTest::writeFile("bin/lp",
                          "#!/bin/sh\necho \"$@\" >> lp.args\ncat > lp.job\n"
                          "cat lp.job >> lp.jobs; echo >> lp.jobs\n");
      chmod("bin/lpstat", 0755);
      chmod("bin/lp", 0755);
    }
    char cwd[4096];
    std::string bin = std::string(getcwd(cwd, sizeof cwd)) + "/bin";
    // Without CUPS: only the fake directory (and the shell's own tools).
    setenv("PATH", (installed ? bin + ":" + previousPath_ : bin).c_str(), 1);
  }
  ~FakeCups() { setenv("PATH", previousPath_.c_str(), 1); }

 private:
  std::string previousPath_;
};

TEST_F(TillconfTest, PrinterQueueWritesASpoolScriptAsThePrinterEntry) {
  writeStandardConfiguration();
  FakeCups cups({"counter_2.front-desk"});
  ASSERT_EQ(tillconf({"--batch", "--printer=2", "--printer-queue=counter_2.front-desk"}), 0)
      << output();
  // lp by the full path it has on PATH.
  EXPECT_NE(readFile("lpt2").find("\nexec " + shopDirectory +
                                  "/bin/lp -d 'counter_2.front-desk' -o raw\n"),
            std::string::npos)
      << readFile("lpt2");
  struct stat st;
  ASSERT_EQ(stat("lpt2", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  std::string command = "printf 'LINE 1\\r\\nLINE 2\\r\\n' | ./lpt2";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(readFile("lp.args"), "-d counter_2.front-desk -o raw\n");
  EXPECT_EQ(readFile("lp.job"), "LINE 1\r\nLINE 2\r\n");
  // The question shows the queue of the script.
  ASSERT_EQ(tillconf({}, std::string(14, '\n')), 0);
  EXPECT_NE(output().find("(lpt2) [counter_2.front-desk]: "), std::string::npos) << output();
}

TEST_F(TillconfTest, PrinterQueueRefusesNamesAndEntriesItCannotUseSafely) {
  writeStandardConfiguration();
  FakeCups cups({"counter"});
  for (const char* bad : {"x;rm -rf .", "a b", "$(id)", "it's", "q\nq"}) {
    EXPECT_EQ(tillconf({"--batch", std::string("--printer-queue=") + bad}), 2) << bad;
    EXPECT_FALSE(exists("lpt1")) << bad;
  }
  // Printed output waiting in lpt1, or a link to a device, stays.
  writeFile("lpt1", "INVOICE 1001\r\n");
  EXPECT_EQ(tillconf({"--batch", "--printer-queue=counter"}), 1);
  EXPECT_EQ(readFile("lpt1"), "INVOICE 1001\r\n");
  EXPECT_EQ(readFile("posdata.cfg"), kStandardConfig);
  unlink("lpt1");
  ASSERT_EQ(symlink("/dev/null", "lpt1"), 0);
  EXPECT_EQ(tillconf({"--batch", "--printer-queue=counter"}), 1);
  EXPECT_EQ(readlink("lpt1", std::string(16, '\0').data(), 16), 9);
}

// A text queue gets each job in UTF-8 and without -o raw; a raw queue gets
// the code page 437 bytes as they are.
TEST_F(TillconfTest, ATextQueueGetsUtf8AndARawQueueCodePage437) {
  writeStandardConfiguration();
  FakeCups cups({"office", "counter"});
  const std::string job = "Caf\x82 M\x81ller \xAB\r\n";  // "Café Müller ½" in code page 437
  struct Case {
    const char* option;
    const char* arguments;
    std::string printed;
  };
  const Case cases[] = {
      {"--text-queue=office", "-d office\n", "Caf\xC3\xA9 M\xC3\xBCller \xC2\xBD\r\n"},
      {"--printer-queue=counter", "-d counter -o raw\n", job},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    unlink("lp.args");
    ASSERT_EQ(tillconf({"--batch", c.option}), 0) << output();
    struct stat st;
    ASSERT_EQ(stat("lpt1", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(st.st_uid, geteuid());
    writeFile("job.prn", job);
    ASSERT_EQ(std::system("./lpt1 < job.prn"), 0);
    EXPECT_EQ(readFile("lp.args"), c.arguments);
    EXPECT_EQ(readFile("lp.job"), c.printed);
  }
  EXPECT_EQ(tillconf({"--batch", "--text-queue=office", "--printer-queue=counter"}), 2);
}

// A queue CUPS does not know, or no CUPS at all, is refused with one line
// naming it, exit status 1 and nothing written; so is a command in a shop
// directory that others can write.
TEST_F(TillconfTest, QueuesCupsDoesNotKnowAreRefused) {
  writeStandardConfiguration();
  struct Case {
    const char* option;
    bool cupsInstalled;
    mode_t shopMode;
    const char* said;
  };
  const Case cases[] = {
      {"--printer-queue=nosuch", true, 0700,
       "tillconf: --printer-queue=nosuch refused: CUPS knows no queue nosuch (lpstat -p nosuch). "
       "Nothing written.\n"},
      {"--text-queue=nosuch", true, 0700,
       "tillconf: --text-queue=nosuch refused: CUPS knows no queue nosuch (lpstat -p nosuch). "
       "Nothing written.\n"},
      {"--drawer-queue=nosuch", true, 0700,
       "tillconf: --drawer-queue=nosuch refused: CUPS knows no queue nosuch (lpstat -p nosuch). "
       "Nothing written.\n"},
      {"--printer-queue=counter", false, 0700,
       "tillconf: --printer-queue=counter refused: the CUPS client commands (lpstat, lp) are not "
       "installed. Nothing written.\n"},
      {"--printer-queue=counter", true, 0770,
       "tillconf: --printer-queue refused: the shop directory is writable by its group, so lpt1 "
       "would not be run; make it writable by its owner only (chmod go-w .). Nothing written.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    FakeCups cups({"counter"}, c.cupsInstalled);
    ASSERT_EQ(chmod(".", c.shopMode), 0);
    EXPECT_EQ(tillconf({"--batch", "--name=Changed", c.option}), 1);
    ASSERT_EQ(chmod(".", 0700), 0);
    EXPECT_EQ(output(), c.said);
    EXPECT_FALSE(exists("lpt1"));
    EXPECT_FALSE(exists("com1"));
    EXPECT_EQ(readFile("posdata.cfg"), kStandardConfig);
  }
}

// --drawer-queue makes comN (N the drawer port) the drawer command that sends
// the receipt printer's kick, ESC p 0 25 250, as one raw job per opening.
TEST_F(TillconfTest, DrawerQueueSendsOneKickJobPerOpening) {
  writeStandardConfiguration();
  FakeCups cups({"counter"});
  ASSERT_EQ(tillconf({"--batch", "--drawer=Y", "--drawer-port=2", "--drawer-queue=counter"}), 0)
      << output();
  struct stat st;
  ASSERT_EQ(stat("com2", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  const std::string pulse("\x01\x00", 2);
  for (int opening = 0; opening < 2; ++opening)
    EXPECT_EQ(sendToSerialPort("2", pulse).kind, DeviceOutcome::kDone);
  const std::string kick("\x1bp\x00\x19\xfa", 5);
  EXPECT_EQ(readFile("lp.jobs"), kick + "\n" + kick + "\n");
  EXPECT_EQ(readFile("lp.args"), "-d counter -o raw\n-d counter -o raw\n");
}

}  // namespace
}  // namespace kv
