// The data files under faults: the program killed in the middle of saves
// and sales, a full disk during a save, and damaged data files at start-up.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "app/startup.h"
#include "files/data_file.h"
#include "numbers/errors.h"
#include "records/config_file.h"
#include "records/customer_file.h"
#include "platform/headless_platform.h"
#include "platform/platform.h"
#include "records/sales_file.h"
#include "reports/report_data.h"
#include "shop/shop_config.h"
#include "tests/test_support.h"

namespace kv {
namespace {

using testing::ShopTest;

class FaultTest : public ShopTest {};

constexpr const char* kSaleDate = "03-15-1993";
constexpr std::int16_t kFirstInvoice = 1000;

// ---- helpers ------------------------------------------------------------------

// Fills the customer table with one of two full versions of the shop's
// customers (different names and file sizes), so a save always changes the file.
void fillCustomers(int version) {
  resetCustomers();
  for (int k = 1; k <= kCustomerCapacity; ++k) {
    Customer& c = CustomerTable[k];
    c.code = "C" + std::to_string(k);
    c.name = version == 0 ? "Customer " + std::to_string(k)
                          : "Renamed customer number " + std::to_string(k);
    c.address = std::to_string(k) + " Main Street";
    c.city = "Springfield";
    c.state = "IL";
    c.zip = "62701";
    c.homePhone = "(217) 555-0100";
    c.workPhone = version == 0 ? "" : "(217) 555-0199";
    c.computerType = "486DX2";
  }
  customerCount = kCustomerCapacity;
}

// The customer file's bytes for a version of the table.
std::string customerFileOf(int version) {
  fillCustomers(version);
  std::string contents;
  for (int k = 1; k <= customerCount; ++k)
    contents += customerFileLine(CustomerTable[k]);
  resetCustomers();
  return contents;
}

// The sales record of the sale that took invoice number n.
std::string saleLineOf(int invoice) {
  return writeFormLine({"I" + std::to_string(invoice), kSaleDate, 20.0, 1.2, 21.2});
}

// Every entry of the current directory with its contents.
std::map<std::string, std::string> directorySnapshot() {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    files[entry.path().filename().string()] = ShopTest::readFile(entry.path().string());
  return files;
}

bool mentions(const std::string& text, const std::string& name) {
  auto lower = [](std::string s) {
    for (char& c : s)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  return lower(text).find(lower(name)) != std::string::npos;
}

// Writes all of a text to a descriptor, ignoring failures (a child's report).
void writeReport(int fd, const std::string& text) {
  ssize_t ignored = ::write(fd, text.data(), text.size());
  (void)ignored;
}

// Everything a child wrote to a pipe until it closed its end.
std::string readAll(int fd) {
  std::string text;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

// Runs `body` in a forked child and returns what it wrote to the pipe it is given.
std::string runInChild(const std::function<void(int)>& body) {
  int fds[2];
  if (::pipe(fds) != 0)
    return "pipe failed";
  pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    body(fds[1]);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string report = readAll(fds[0]);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return report;
}

// ---- the program killed during saves and sales ------------------------------------

// What the files hold after a kill, checked for wholeness.
struct FileState {
  int invoice = 0;            // the invoice-number file's number
  std::vector<int> recorded;  // the invoice numbers of the sales records, in order
};

// Reads the invoice-number file and the sales file, failing the test on
// any torn or foreign content.
FileState checkedFiles(const std::string& customersA, const std::string& customersB, int round) {
  FileState state;
  std::string customers = ShopTest::readFile("custfile.dat");
  EXPECT_TRUE(customers == customersA || customers == customersB)
      << "round " << round << ": customer file of " << customers.size() << " bytes is torn";

  std::string invoice = ShopTest::readFile("invfile.dat");
  try {
    state.invoice = lastInvoiceNumber();
  } catch (const FatalError& e) {
    ADD_FAILURE() << "round " << round << ": invoice-number file unreadable: " << e.what();
  }
  EXPECT_EQ(invoice, writeFormLine({static_cast<double>(state.invoice)})) << "round " << round;

  std::string sales = ShopTest::readFile("salefile.dat");
  EXPECT_TRUE(sales.empty() || sales.ends_with("\r\n"))
      << "round " << round << ": torn last record";
  DataReader reader("salefile.dat", sales);
  std::size_t offset = 0;
  try {
    while (!reader.atEnd()) {
      SalesRecord record = readSalesRecord(reader);
      int number = std::stoi(record.customerCode.substr(1));
      std::string line = saleLineOf(number);
      EXPECT_EQ(sales.compare(offset, line.size(), line), 0)
          << "round " << round << ": record " << state.recorded.size() + 1;
      offset += line.size();
      state.recorded.push_back(number);
    }
  } catch (const std::exception& e) {
    ADD_FAILURE() << "round " << round << ": sales file unreadable: " << e.what();
  }
  return state;
}

// The child: saves the customers and rings up sales, reporting one byte
// for every sale whose record has been appended, until it is killed.
[[noreturn]] void savesAndSalesUntilKilled(int reportFd) {
  try {
    for (int i = 0;; ++i) {
      fillCustomers(i % 2);
      saveCustomers();
      int invoice = nextInvoiceNumber();
      appendSalesRecord("I" + std::to_string(invoice), kSaleDate, 20.0, 1.2, 21.2);
      writeReport(reportFd, "s");
    }
  } catch (...) {
    ::_exit(3);
  }
}

// Reads one byte a child reports; false once the child has gone.
bool awaitReport(int fd) {
  char c;
  return ::read(fd, &c, 1) == 1;
}

// One child that saves and sells, killed at a random moment: after 0 to 2
// reported sales, then a random part of the time one sale takes (so the
// moment falls inside every step, however fast the disk). The sales it
// reported done, or -1 when it stopped by itself.
int killAtRandomMoment(std::mt19937& random, double& saleMicroseconds) {
  int fds[2];
  if (::pipe(fds) != 0)
    return -1;
  auto start = std::chrono::steady_clock::now();
  pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    savesAndSalesUntilKilled(fds[1]);
  }
  ::close(fds[1]);
  int awaited = std::uniform_int_distribution<int>(0, 2)(random);
  bool alive = true;
  for (int k = 0; k < awaited && alive; ++k)
    alive = awaitReport(fds[0]);
  if (awaited > 0)
    saleMicroseconds =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count() /
        awaited;
  double delay = std::uniform_real_distribution<double>(0, 1.5 * saleMicroseconds)(random);
  std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(delay)));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  int completed = awaited + static_cast<int>(readAll(fds[0]).size());
  ::close(fds[0]);
  return alive && WIFSIGNALED(status) ? completed : -1;
}

TEST_F(FaultTest, KilledDuringSavesAndSalesLeavesWholeFiles) {
  const std::string customersA = customerFileOf(0);
  const std::string customersB = customerFileOf(1);
  fillCustomers(0);
  saveCustomers();
  createSalesFiles(kFirstInvoice);

  std::mt19937 random(19930315);
  double saleMicroseconds = 5000;  // until the first round has measured it
  FileState before{kFirstInvoice, {}};
  for (int round = 1; round <= 50; ++round) {
    int completed = killAtRandomMoment(random, saleMicroseconds);
    ASSERT_GE(completed, 0) << "round " << round << ": the child stopped by itself";

    FileState after = checkedFiles(customersA, customersB, round);
    if (::testing::Test::HasFailure())
      return;
    int newRecords = static_cast<int>(after.recorded.size() - before.recorded.size());
    // A sale reported done is on file; at most one more went down unreported.
    EXPECT_GE(newRecords, completed) << "round " << round;
    EXPECT_LE(newRecords, completed + 1) << "round " << round;
    // The number is taken before the record is appended: a kill between the
    // two uses up one number, never reuses one.
    int taken = after.invoice - before.invoice;
    EXPECT_TRUE(taken == newRecords || taken == newRecords + 1)
        << "round " << round << ": " << taken << " numbers taken, " << newRecords << " records";
    for (std::size_t k = 1; k < after.recorded.size(); ++k)
      ASSERT_LT(after.recorded[k - 1], after.recorded[k]) << "invoice number used twice";
    // The round's last sale took the last or the last but one number.
    if (newRecords > 0) {
      EXPECT_LE(after.recorded.back(), after.invoice) << "round " << round;
      EXPECT_GE(after.recorded.back(), after.invoice - 1) << "round " << round;
    }
    before = after;
  }
}

// ---- a full disk during a save ---------------------------------------------------------

struct FullDiskCase {
  const char* what;
  const char* file;
  std::function<void()> save;
};

// Runs a save with the file size limited so the disk is full after `room`
// bytes; the error text and what it concerns, or "saved".
std::string saveOnFullDisk(const std::function<void()>& save, rlim_t room) {
  return runInChild([&](int reportFd) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{room, room};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    try {
      save();
      writeReport(reportFd, "saved");
    } catch (const FatalError& e) {
      writeReport(reportFd, e.error + "|" + e.concerning);
    } catch (const std::exception& e) {
      writeReport(reportFd, std::string("other exception: ") + e.what());
    }
  });
}

TEST_F(FaultTest, FullDiskLeavesTheOldFileAndSaysDiskFull) {
  fillCustomers(0);
  saveCustomers();
  createSalesFiles(kFirstInvoice);
  appendSalesRecord("I1000", kSaleDate, 20.0, 1.2, 21.2);
  const FullDiskCase cases[] = {
      {"customer save", "custfile.dat",
       [] {
         fillCustomers(1);
         saveCustomers();
       }},
      {"invoice number", "invfile.dat", [] { nextInvoiceNumber(); }},
      {"sales record", "salefile.dat",
       [] { appendSalesRecord("I1001", kSaleDate, 20.0, 1.2, 21.2); }},
  };
  for (const FullDiskCase& c : cases) {
    auto before = directorySnapshot();
    // Room for a part of the new contents only.
    rlim_t room = static_cast<rlim_t>(before[c.file].size()) + 3;
    if (std::string(c.file) != "salefile.dat")
      room = 3;
    std::string report = saveOnFullDisk(c.save, room);
    EXPECT_EQ(report, std::string("Disk full|") + c.file) << c.what;
    EXPECT_EQ(directorySnapshot(), before) << c.what << ": a file changed or one was left over";
  }
}

// ---- damaged data files at start-up ---------------------------------------------------

// A shop of the usual kind: configuration, message, three customers, two sales.
void writeStandardShop() {
  testing::writeStandardConfiguration();
  std::string customers;
  for (const char* code : {"A100", "B200", "C300"}) {
    Customer c{code,       "Name of " + std::string(code),
               "1 Elm St", "Springfield",
               "IL",       "62701",
               "555-0100", "555-0101",
               "386SX"};
    customers += customerFileLine(c);
  }
  ShopTest::writeFile("custfile.dat", customers);
  ShopTest::writeFile("invfile.dat", "1002\r\n");
  ShopTest::writeFile("salefile.dat", saleLineOf(1001) + saleLineOf(1002));
}

// Starts the program on the shop as it stands; the failure, if any, as a
// test failure unless it is a fatal error naming `damaged`. True for a clean start.
bool startAndCheck(const std::string& damaged, const std::string& what) {
  auto before = directorySnapshot();
  resetProgram();
  bool started = false;
  // A key for the notice of lines kept unused, when there is one.
  dynamic_cast<HeadlessPlatform&>(platform()).type(" ");
  try {
    started = runStartup();
  } catch (const FatalError& e) {
    EXPECT_TRUE(mentions(e.concerning, damaged)) << what << ": " << e.what();
  } catch (const std::exception& e) {
    ADD_FAILURE() << what << ": unexpected exception " << e.what();
  }
  auto after = directorySnapshot();
  if (started) {
    before.erase("listfile.dat");
    after.erase("listfile.dat");
  }
  // An unfinished last sales line is set aside: one line more in the torn
  // lines' file ("mm-dd-yyyy hh:mm:ss FRAGMENT"), and the sales file just
  // without the fragment's bytes.
  std::string tornBefore = before.count("salefile-torn.dat") ? before["salefile-torn.dat"] : "";
  if (after.count("salefile-torn.dat") && after["salefile-torn.dat"] != tornBefore) {
    std::string line = after["salefile-torn.dat"].substr(tornBefore.size());
    std::string fragment = line.size() >= 22 ? line.substr(20, line.size() - 22) : "";
    const std::string& sales = after["salefile.dat"];
    std::size_t common = 0;
    while (common < sales.size() && sales[common] == before["salefile.dat"][common])
      ++common;
    EXPECT_EQ(sales.substr(0, common) + fragment + sales.substr(common), before["salefile.dat"])
        << what << ": the sales file lost more than its unfinished line";
    after["salefile.dat"] = before["salefile.dat"];
    after["salefile-torn.dat"] = tornBefore;
    if (tornBefore.empty() && !before.count("salefile-torn.dat"))
      after.erase("salefile-torn.dat");
  }
  EXPECT_EQ(after, before) << what << ": start-up changed a file";
  resetProgram();
  return started;
}

TEST_F(FaultTest, DamagedDataFilesGiveACleanStartOrAnErrorNamingThem) {
  writeStandardShop();
  resetProgram();
  ASSERT_TRUE(runStartup()) << "the undamaged shop must start";
  std::mt19937 random(26);
  // The files start-up reads, and whether a cut one must stop it somewhere.
  const std::pair<const char*, bool> files[] = {{"posdata.cfg", true},
                                                {"POSMSG.DAT", true},
                                                {"custfile.dat", true},
                                                {"invfile.dat", false},
                                                {"salefile.dat", false}};
  for (const auto& [name, read] : files) {
    writeStandardShop();
    const std::string whole = readFile(name);
    int stopped = 0;
    for (std::size_t cut = 0; cut < whole.size(); cut += 3) {
      writeFile(name, whole.substr(0, cut));
      stopped += !startAndCheck(name, std::string(name) + " cut at " + std::to_string(cut));
    }
    if (read) {
      EXPECT_GT(stopped, 0) << name << ": no cut stopped the start";
    }
    for (int fill = 0; fill < 40; ++fill) {
      std::string bytes(std::uniform_int_distribution<std::size_t>(1, 300)(random), '\0');
      for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
      writeFile(name, bytes);
      startAndCheck(name, std::string(name) + " random fill " + std::to_string(fill));
    }
    writeFile(name, whole);
  }
}

// ---- files that are not regular files ---------------------------------------------

// Every data, configuration and message file as a named pipe or a link to
// /dev/zero: refused at once with a report naming it; nothing blocks and no
// memory is eaten.
TEST_F(FaultTest, PipesAndDevicesInPlaceOfDataFilesAreRefusedAtOnce) {
  struct Use {
    const char* file;
    void (*use)();
  };
  const Use uses[] = {
      {"posdata.cfg", [] { readConfiguration(); }},
      {"POSMSG.DAT", [] { runStartup(); }},
      {"custfile.dat", [] { runStartup(); }},
      {"invfile.dat", [] { nextInvoiceNumber(); }},
      {"salefile.dat", [] { appendSalesRecord("A1", kSaleDate, 1, 0, 1); }},
      {"salefile.dat",
       [] { forEachReportedSale(ReportParametersRecord{}, ReportKind::kSalesTax, {}); }},
  };
  for (const Use& use : uses) {
    for (bool pipe : {true, false}) {
      SCOPED_TRACE(std::string(use.file) + (pipe ? " a pipe" : " a link to /dev/zero"));
      writeStandardShop();
      std::filesystem::remove(use.file);
      if (pipe)
        ASSERT_EQ(mkfifo(use.file, 0600), 0);
      else
        std::filesystem::create_symlink("/dev/zero", use.file);
      resetProgram();
      std::string report;
      try {
        use.use();
      } catch (const FatalError& e) {
        report = e.what();
      }
      EXPECT_EQ(report, std::string("Not a regular file in ") + use.file);
      std::filesystem::remove(use.file);
    }
  }
}

// ---- random keys into every screen ----------------------------------------------

// A number from the environment, or the default.
long environmentNumber(const char* name, long otherwise) {
  const char* text = std::getenv(name);
  return text != nullptr && text[0] != '\0' ? std::strtol(text, nullptr, 10) : otherwise;
}

// A key as a shop assistant's fumbling fingers might press it: the menu's
// letters, Enter, Esc, answers, digits and text, the keys without a
// character, now and then a control character or any code at all.
Key randomKey(std::mt19937& random) {
  static const std::string kMenuLetters = "SACMDLRUPBHEsacmdlrupbhe";
  static const std::string kTyped = "0123456789012345.-+ ,\"YNEQAPyneqapC1Zx";
  static const int kScanCodes[] = {72, 80, 75, 77, 73, 81,  71,  79,  82, 83, 59,
                                   60, 61, 62, 65, 68, 115, 116, 117, 46, 19};
  auto pick = [&](std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
  };
  auto byte = [](int code) { return Key{static_cast<unsigned char>(code), 0}; };
  int roll = std::uniform_int_distribution<int>(0, 99)(random);
  if (roll < 20)
    return byte(kMenuLetters[pick(kMenuLetters.size())]);
  if (roll < 36)
    return byte('\r');
  if (roll < 44)
    return byte('\x1b');
  if (roll < 72)
    return byte(kTyped[pick(kTyped.size())]);
  if (roll < 88)
    return Key{0, static_cast<unsigned char>(kScanCodes[pick(std::size(kScanCodes))])};
  if (roll < 89)
    return byte(1 + static_cast<int>(pick(31)));  // Ctrl+C among them ends the program
  return byte(32 + static_cast<int>(pick(224)));
}

// What the files say about the sales so far.
struct SalesState {
  int invoice = 0;  // the invoice-number file's number
  std::size_t records = 0;
  int lastPrinted = 0;  // the last invoice number printed
};

// Checks the shop's files after a run: a readable customer file, whole
// sales records, invoice numbers that only go up and are printed once each.
SalesState checkShopFiles(const SalesState& before, const std::string& what) {
  SalesState now = before;
  try {
    loadCustomers();
  } catch (const std::exception& e) {
    ADD_FAILURE() << what << ": customer file unreadable: " << e.what();
  }
  resetCustomers();

  std::string sales = ShopTest::readFile("salefile.dat");
  EXPECT_TRUE(sales.empty() || sales.ends_with("\r\n")) << what << ": torn last record";
  DataReader reader("salefile.dat", sales);
  now.records = 0;
  try {
    while (!reader.atEnd()) {
      readSalesRecord(reader);
      ++now.records;
    }
  } catch (const std::exception& e) {
    ADD_FAILURE() << what << ": sales file unreadable: " << e.what();
  }

  try {
    now.invoice = lastInvoiceNumber();
  } catch (const std::exception& e) {
    ADD_FAILURE() << what << ": invoice-number file unreadable: " << e.what();
  }
  EXPECT_GE(now.invoice, before.invoice) << what << ": the invoice number went back";

  // Every invoice printed since shows a number of its own, above the last one.
  const std::string label = "INVOICE: ";
  std::string printed = ShopTest::readFile("lpt1");
  int invoicesPrinted = 0;
  for (std::size_t at = printed.find(label); at != std::string::npos;
       at = printed.find(label, at + 1)) {
    int number = std::atoi(printed.c_str() + at + label.size());
    ++invoicesPrinted;
    EXPECT_GT(number, now.lastPrinted) << what << ": invoice number " << number << " used again";
    EXPECT_LE(number, now.invoice) << what << ": invoice number " << number << " not on file";
    now.lastPrinted = number;
  }
  ShopTest::writeFile("lpt1", "");
  EXPECT_LE(now.records - before.records, static_cast<std::size_t>(invoicesPrinted))
      << what << ": a sale recorded without an invoice number of its own";
  return now;
}

// Runs the whole program on random keys until `keyCount` have been typed,
// starting it again whenever it ends; the files are checked after each run.
void runMonkey(HeadlessPlatform& machine, unsigned seed, long keyCount) {
  writeStandardShop();
  std::filesystem::create_directory("A:");  // the backup's disk
  std::filesystem::copy_file(std::filesystem::path(KV_SOURCE_DIR) / "manual.doc",
                             "manual.doc");  // the help text
  machine.idlePollLimit = 10'000;
  std::mt19937 random(seed);
  SalesState state{1002, 2, 1002};  // the standard shop's invoice number and two sales
  long typed = 0;
  for (int run = 1; typed < keyCount || !machine.scriptEmpty(); ++run) {
    std::string what = "seed " + std::to_string(seed) + ", run " + std::to_string(run);
    for (long k = 0; k < 500 && typed < keyCount; ++k, ++typed) {
      if (std::uniform_int_distribution<int>(0, 99)(random) < 3)
        machine.passTicks(std::uniform_int_distribution<int>(1, 40)(random));
      else
        machine.press(randomKey(random));
    }
    resetProgram();
    try {
      runProgram();
    } catch (const ScriptExhausted&) {
    } catch (const FatalError& e) {
      EXPECT_EQ(e.error, "*Break*") << what << ": the program ended with " << e.what();
    } catch (const std::exception& e) {
      ADD_FAILURE() << what << ": unexpected exception " << e.what();
    }
    state = checkShopFiles(state, what);
    if (::testing::Test::HasFailure())
      return;
  }
  resetProgram();
}

// Short here; scripts/fuzz.sh runs it long with KV_MONKEY_KEYS and a range
// of seeds from KV_MONKEY_FIRST_SEED to KV_MONKEY_LAST_SEED.
TEST_F(FaultTest, RandomKeysIntoEveryScreenLeaveWholeFiles) {
  long keys = environmentNumber("KV_MONKEY_KEYS", 40'000);
  long first = environmentNumber("KV_MONKEY_FIRST_SEED", 1993);
  long last = environmentNumber("KV_MONKEY_LAST_SEED", first);
  for (long seed = first; seed <= last && !HasFailure(); ++seed) {
    for (const auto& entry : std::filesystem::directory_iterator("."))
      std::filesystem::remove_all(entry.path());
    runMonkey(machine, static_cast<unsigned>(seed), keys);
  }
}

}  // namespace
}  // namespace kv
