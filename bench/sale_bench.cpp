// The time of one sale at the till, from the taxes key to the change box
// (the totals, the invoice number, the invoice made and printed to a plain
// lpt1, the sales record, and with the journal its entry), with the journal
// and without it: headless, in a shop directory under /tmp, with every
// flush to disk the program makes. The sales alternate between the two, so
// that the disk's drift falls on both alike; the median, the 90th
// percentile and the mean of each, and the journal's bytes per sale.
//
// The shop directory is made under /tmp (the disk, where a flush waits for
// it) and again under /dev/shm (tmpfs, where a flush costs nothing: what the
// journal's own work costs).
//
// Run: sale_bench [sales of each kind] [folder ...]   (200 sales, /tmp and /dev/shm unless told)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/startup.h"
#include "screen/console.h"
#include "records/customer_file.h"
#include "platform/headless_platform.h"
#include "register/cash_register.h"
#include "records/journal.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Three items, taxes added, 30 received.
const std::string kSaleKeys =
    "c100\r"
    "1\rPrinter ribbon\r4.99\r"
    "3\rCable\r2.5\r"
    "2\rMouse pad\r6.25\r"
    "\r\r\r"
    "YY"
    "30\r"
    " ";

// Runs `then` just before the n-th key from now is handed out.
void beforeKey(kv::HeadlessPlatform& machine, std::size_t n, std::function<void()> then) {
  machine.beforeNextKey = [&machine, n, then] {
    if (n > 1)
      beforeKey(machine, n - 1, then);
    else
      then();
  };
}

struct Figures {
  double median, p90, mean;
};

Figures figuresOf(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  double sum = 0;
  for (double m : ms)
    sum += m;
  return {ms[ms.size() / 2], ms[ms.size() * 9 / 10], sum / static_cast<double>(ms.size())};
}

}  // namespace

// Times the sales in a new shop directory under `folder`; false when it cannot be made.
bool timeSales(int sales, const std::string& folder) {
  std::string pattern = folder + "/kvbench-sale-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0)
    return false;
  kv::HeadlessPlatform machine;
  machine.printerReadyOverride = true;
  machine.recordPrintJobs = false;
  kv::setPlatform(&machine);
  kv::resetProgram();
  std::ofstream("posdata.cfg", std::ios::binary)
      << "Corner Computer Shop\r\n12 Main Street\r\nSpringfield\r\nIL\r\n62701\r\n"
         "(217) 555-0100\r\n1000\r\nN\r\n1\r\n1\r\n0.0725\r\n";
  std::ofstream("POSMSG.DAT", std::ios::binary) << "Thank you for shopping with us\r\n";
  if (!kv::runStartup())
    return false;
  std::ofstream("custfile.dat", std::ios::binary)
      << "\"C100\",\"Ann Lee\",\"1 Elm St\",\"Dayton\",\"OH\",\"45402\",\"555-0101\","
         "\"555-0102\",\"XT\"\r\n";
  kv::loadCustomers();

  std::size_t taxesKey = kSaleKeys.find("YY") + 2;  // 1-based: the second Y
  std::vector<double> with, without;
  for (int round = 0; round < 2 * sales + 2; ++round) {
    bool journal = round % 2 == 0;
    kv::setJournalKept(journal);
    Clock::time_point start, end;
    machine.type(kSaleKeys);
    beforeKey(machine, taxesKey, [&] {
      start = Clock::now();
      beforeKey(machine, 1, [&] { end = Clock::now(); });  // the first key of the amount
    });
    kv::runCashRegister();
    double ms = std::chrono::duration<double, std::milli>(end - start).count();
    if (round >= 2)  // the first two warm the files and the page cache
      (journal ? with : without).push_back(ms);
  }
  std::uintmax_t journalBytes = fs::file_size("journal.dat");
  Figures a = figuresOf(with), b = figuresOf(without);
  std::printf("a sale from the taxes key to the change box, %d sales each (%s)\n", sales,
              pattern.c_str());
  std::printf("                    median      p90     mean\n");
  std::printf("  with journal    %7.3f  %7.3f  %7.3f ms\n", a.median, a.p90, a.mean);
  std::printf("  without         %7.3f  %7.3f  %7.3f ms\n", b.median, b.p90, b.mean);
  std::printf("  with less without: %+.3f ms a sale (median); %.0f bytes of journal.dat a sale\n",
              a.median - b.median,
              static_cast<double>(journalBytes) / static_cast<double>(sales + 1));
  std::printf("  with / without: %.3f (median)\n", a.median / b.median);
  kv::setPlatform(nullptr);
  if (chdir("/") == 0)
    fs::remove_all(pattern);
  return true;
}

int main(int argc, char** argv) {
  int sales = argc > 1 ? std::atoi(argv[1]) : 200;
  std::vector<std::string> folders;
  for (int k = 2; k < argc; ++k)
    folders.push_back(argv[k]);
  if (folders.empty())
    folders = {"/tmp", "/dev/shm"};
  for (const std::string& folder : folders) {
    if (!timeSales(sales, folder)) {
      std::printf("no shop directory under %s\n", folder.c_str());
      return 1;
    }
    std::printf("\n");
  }
  return 0;
}
