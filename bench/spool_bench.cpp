// Report C (sales tax, whole file) over large sales files, printed to a plain
// lpt1 file and through lpt1 as a spool command (`exec cat > spool.out`),
// each run in a process of its own under /usr/bin/time -v: its peak memory
// (maximum resident set) and its time, side by side, the bytes checked with
// cmp. The spooled job keeps its retry copy on disk, so its memory stays
// bounded whatever the report's size.
//
// Run: spool_bench [records ...]   (1,000,000 and 10,000,000 unless told;
// the shop directories are made under /tmp and removed afterwards)
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "app/program.h"
#include "screen/console.h"
#include "files/data_file.h"
#include "printing/printer_output.h"
#include "platform/headless_platform.h"
#include "reports/printed_reports.h"
#include "reports/report_selection.h"
#include "shop/shop_config.h"

namespace {

using kvbench::sameBytes;

// A sales file of `count` varied records as the register writes them.
void writeSalesFile(long count) {
  std::mt19937_64 random(20'261'225);
  std::ofstream out("salefile.dat", std::ios::binary);
  const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  char date[16];
  std::string batch;
  for (long n = 0; n < count; ++n) {
    std::string code(1, letters[random() % 26]);
    code += std::to_string(random() % 1000);
    std::snprintf(date, sizeof date, "%02d-%02d-%04d", static_cast<int>(random() % 12 + 1),
                  static_cast<int>(random() % 28 + 1), static_cast<int>(1990 + random() % 10));
    double totalSales = static_cast<double>(random() % 1'000'000) / 100;
    double taxes = random() % 3 == 0 ? 0 : totalSales * 0.0725;
    batch += kv::writeFormLine({code, std::string(date), totalSales, taxes, totalSales + taxes});
    if (batch.size() > (1 << 20)) {
      out << batch;
      batch.clear();
    }
  }
  out << batch;
}

// The child: report C of the whole file on printer 1 of the current directory.
int runReport() {
  kv::HeadlessPlatform machine;
  machine.recordPrintJobs = false;
  kv::setPlatform(&machine);
  kv::resetProgram();
  machine.clock = kv::DateTime{1996, 7, 4, 10, 0, 0};
  kv::ShopConfig.shopName = "Corner Computer Shop";
  kv::ShopConfig.shopAddress = "12 Main Street";
  kv::ShopConfig.shopCity = "Springfield";
  kv::ShopConfig.shopState = "IL";
  kv::ShopConfig.shopZip = "62701";
  kv::ShopConfig.printerPort = 1;
  kv::ReportParametersRecord wholeFile;
  kv::salesTaxReport(wholeFile);
  kv::printer().finish();
  kv::setPlatform(nullptr);
  return 0;
}

struct Run {
  double seconds = -1;
  long peakKilobytes = -1;
};

// A value of /usr/bin/time -v's report: the text after "label: ".
std::string timeValue(const std::string& report, const std::string& label) {
  std::size_t at = report.find(label + ": ");
  if (at == std::string::npos)
    return "";
  at += label.size() + 2;
  return report.substr(at, report.find('\n', at) - at);
}

// "h:mm:ss" or "m:ss.cc" in seconds.
double wallSeconds(const std::string& text) {
  double seconds = 0;
  std::stringstream parts(text);
  std::string part;
  while (std::getline(parts, part, ':')) {
    double value = 0;  // read the same in every locale
    std::from_chars(part.data(), part.data() + part.size(), value);
    seconds = seconds * 60 + value;
  }
  return seconds;
}

// Runs this program's child under /usr/bin/time -v in the current directory.
Run timedChild(const char* self) {
  Run run;
  std::string command =
      std::string("/usr/bin/time -v -o time.out ") + self + " --child >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0)
    return run;
  std::ifstream in("time.out");
  std::stringstream report;
  report << in.rdbuf();
  run.seconds = wallSeconds(timeValue(report.str(), "Elapsed (wall clock) time (h:mm:ss or m:ss)"));
  run.peakKilobytes =
      std::atol(timeValue(report.str(), "Maximum resident set size (kbytes)").c_str());
  return run;
}

// The best (least time) of `repeats` runs, with its peak memory the largest seen.
Run bestRun(const char* self, const char* output, int repeats) {
  Run best;
  for (int i = 0; i < repeats; ++i) {
    std::filesystem::remove(output);
    Run run = timedChild(self);
    if (run.seconds < 0)
      return run;
    if (best.seconds < 0 || run.seconds < best.seconds)
      best.seconds = run.seconds;
    best.peakKilobytes = std::max(best.peakKilobytes, run.peakKilobytes);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
    return runReport();
  std::string self = std::filesystem::canonical("/proc/self/exe").string();
  std::vector<long> sizes;
  for (int i = 1; i < argc; ++i)
    sizes.push_back(std::atol(argv[i]));
  if (sizes.empty())
    sizes = {1'000'000, 10'000'000};
  const int repeats = 5;
  std::printf("report C, whole file: a plain lpt1 beside lpt1 = exec cat > spool.out\n");
  std::printf(
      "(each a process of its own under /usr/bin/time -v; best time of %d runs,\n"
      " largest peak memory of them; the bytes compared with cmp)\n\n",
      repeats);
  std::printf("%12s  %10s %10s  %10s %10s  %8s  %s\n", "sales", "plain s", "plain MB", "spooled s",
              "spooled MB", "ratio", "bytes");
  for (long records : sizes) {
    std::string pattern = "/tmp/kvspool-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0)
      return 1;
    writeSalesFile(records);
    Run plain = bestRun(self.c_str(), "lpt1", repeats);
    std::filesystem::rename("lpt1", "plain.out");
    {
      std::ofstream script("lpt1");
      script << "#!/bin/sh\nexec cat > spool.out\n";
    }
    std::filesystem::permissions(
        "lpt1", std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                    std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                    std::filesystem::perms::others_exec);
    Run spooled = bestRun(self.c_str(), "spool.out", repeats);
    bool same = sameBytes("plain.out", "spool.out");
    std::uintmax_t bytes = std::filesystem::file_size("plain.out");
    std::printf("%12ld  %10.2f %10.1f  %10.2f %10.1f  %8.2f  %s (%ju bytes)\n", records,
                plain.seconds, plain.peakKilobytes / 1024.0, spooled.seconds,
                spooled.peakKilobytes / 1024.0, spooled.seconds / plain.seconds,
                same ? "same" : "DIFFERENT", bytes);
    std::fflush(stdout);
    if (chdir("/tmp") != 0)
      return 1;
    std::filesystem::remove_all(pattern);
  }
  return 0;
}
