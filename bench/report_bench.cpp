// The sales tax report over a sales file of one million records, timed
// against awk summing the same three columns of the same file.
//
// Run: report_bench [records]   (the shop directory is made under /tmp)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/program.h"
#include "app/startup.h"
#include "console/console.h"
#include "console/data_file.h"
#include "platform/headless_platform.h"
#include "reports/printed_reports.h"
#include "reports/report_data.h"

namespace {

using Clock = std::chrono::steady_clock;

// Seconds since `start`.
double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A sales file of `count` records: ten customers, every month of three years,
// taxable and non-taxable sales.
std::string salesFile(long count) {
  std::string contents;
  contents.reserve(static_cast<std::size_t>(count) * 40);
  char code[8], date[16];
  for (long n = 0; n < count; ++n) {
    std::snprintf(code, sizeof code, "C%ld", n % 10);
    std::snprintf(date, sizeof date, "%02ld-%02ld-%04ld", n % 12 + 1, n % 28 + 1, 1991 + n % 3);
    double totalSales = static_cast<double>(n % 10000) / 4 + 0.5;
    double taxes = n % 3 == 0 ? 0 : totalSales * 0.06;
    contents += kv::writeFormLine(
        {std::string(code), std::string(date), totalSales, taxes, totalSales + taxes});
  }
  return contents;
}

// The first line awk prints for the sales file.
std::string runAwk() {
  std::system("awk -F, '{s+=$3; t+=$4; u+=$5} END {print s, t, u}' salefile.dat > awk.out");
  std::ifstream in("awk.out");
  std::string line;
  std::getline(in, line);
  return line;
}

// lpt1 as a spool command that copies each job to spool.out.
void writeSpoolScript() {
  std::filesystem::remove("lpt1");
  std::ofstream script("lpt1");
  script << "#!/bin/sh\nexec cat > spool.out\n";
  script.close();
  std::filesystem::permissions("lpt1", std::filesystem::perms::owner_all);
}

// Seconds the sales tax report takes over the whole file on the current platform.
double timeSalesTaxReport() {
  kv::ReportParametersRecord wholeFile;
  auto start = Clock::now();
  kv::salesTaxReport(wholeFile);
  return secondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
  long records = argc > 1 ? std::atol(argv[1]) : 1'000'000;
  std::string pattern = "/tmp/kvbench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0)
    return 1;

  kv::HeadlessPlatform machine;
  machine.printerReadyOverride = true;
  machine.recordPrintJobs = false;
  kv::setPlatform(&machine);
  kv::resetProgram();
  kv::ShopConfig.shopName = "Corner Computer Shop";

  auto start = Clock::now();
  std::string contents = salesFile(records);
  kv::replaceFile("salefile.dat", contents);
  std::printf("sales file: %ld records, %.1f MB, written in %.3f s\n", records,
              static_cast<double>(contents.size()) / 1e6, secondsSince(start));

  start = Clock::now();
  std::size_t bytes = kv::readWholeFile("salefile.dat").size();
  double readSeconds = secondsSince(start);

  kv::ReportParametersRecord wholeFile;
  start = Clock::now();
  kv::ReportTotals totals =
      kv::forEachReportedSale(wholeFile, kv::ReportKind::kSalesTax, [](const kv::SalesRecord&) {});
  double passSeconds = secondsSince(start);

  double reportSeconds = timeSalesTaxReport();
  std::uintmax_t printed = std::filesystem::file_size("lpt1");

  writeSpoolScript();
  double spooledSeconds = timeSalesTaxReport();
  std::uintmax_t spooled = std::filesystem::file_size("spool.out");

  start = Clock::now();
  std::string awkSums = runAwk();
  double awkSeconds = secondsSince(start);

  std::printf("reading the file whole:        %.3f s (%zu bytes)\n", readSeconds, bytes);
  std::printf("report pass, no output:        %.3f s  totals %.2f %.2f %.2f\n", passSeconds,
              totals.totalSales, totals.taxes, totals.total);
  std::printf("sales tax report, printed:     %.3f s (%ju bytes to lpt1)\n", reportSeconds,
              printed);
  std::printf("sales tax report, spooled:     %.3f s (%ju bytes through lpt1 = exec cat)\n",
              spooledSeconds, spooled);
  std::printf("awk over the same file:        %.3f s  sums %s\n", awkSeconds, awkSums.c_str());
  std::printf("ratio report / awk:            %.2f\n", reportSeconds / awkSeconds);
  std::printf("ratio spooled report / awk:     %.2f\n", spooledSeconds / awkSeconds);
  std::printf("ratio pass / awk:              %.2f\n", passSeconds / awkSeconds);

  kv::setPlatform(nullptr);
  std::filesystem::remove_all(pattern);
  return 0;
}
