// The reports over a sales file of one million varied records, each timed
// beside peers that write exactly the same bytes (checked with cmp):
//  - report C (sales tax), whole file, printed to a plain lpt1 (also on a
//    platform that keeps no copy of the job, for that copy's share), and
//    through lpt1 as a spool command (`exec cat > spool.out`);
//  - report C for one month;
//  - report A (one customer) to the screen: the work file, the viewer, Esc.
// Peers: mawk and gawk running an awk report that writes the same lines,
// and the floor, a tight single-threaded C++ formatter of this file (read in
// runs of 1 MiB as the program reads it, parsed, summed, formatted into one
// buffer, written in runs of 1 MiB).
//
// Run: report_bench [records] [repeats]   (the shop directory is made under /tmp)
// Every figure is the best of `repeats` runs (3 unless told).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_support.h"
#include "bench/report_floor.h"
#include "bench/varied_sales.h"
#include "app/program.h"
#include "app/startup.h"
#include "screen/console.h"
#include "files/data_file.h"
#include "files/safe_file.h"
#include "platform/headless_platform.h"
#include "reports/printed_reports.h"
#include "reports/report_data.h"

namespace {

using namespace kvbench;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The best of `repeats` timings of `work`; the file `output` (if any) is
// removed before each, untimed, so that every run writes a new file.
double bestOf(int repeats, const char* output, const std::function<void()>& work) {
  double best = 1e30;
  for (int i = 0; i < repeats; ++i) {
    if (output != nullptr)
      std::filesystem::remove(output);
    auto start = Clock::now();
    work();
    best = std::min(best, secondsSince(start));
  }
  return best;
}

// Times the program and the floor by turns, so that a busy moment of the
// machine falls on both alike; the best of `repeats` runs of each.
void programBesideFloor(int repeats,
                        const char* programOutput,
                        const std::function<void()>& program,
                        const std::function<void()>& floor,
                        double& programSeconds,
                        double& floorSeconds) {
  programSeconds = floorSeconds = 1e30;
  for (int i = 0; i < repeats; ++i) {
    programSeconds = std::min(programSeconds, bestOf(1, programOutput, program));
    floorSeconds = std::min(floorSeconds, bestOf(1, "floor.out", floor));
  }
}

// ---- the sales file ------------------------------------------------------------

// The floor of report A's work file for one customer into `path`.
void floorCustomerWorkFile(const char* sales, std::string_view code, const char* path) {
  RunWriter out(path);
  std::string equals(80, '=');
  out.append("   \r\n     DATE       SALES AMOUNT        TAXES         TOTAL SALES\r\n" + equals +
             "\r\n");
  std::int64_t sums[3] = {0, 0, 0};
  Record r;
  RunReader in(sales);
  for (std::string_view lines = in.next(); !lines.empty(); lines = in.next()) {
    const char* end = lines.data() + lines.size();
    for (const char* p = lines.data(); p < end;) {
      p = parseRecord(p, end, r);
      if (r.code != code)
        continue;
      char* o = out.at();
      std::memcpy(o, "  ", 2);
      std::memcpy(o + 2, r.date.data(), r.date.size());
      o += 2 + r.date.size();
      for (int k = 0; k < 3; ++k) {
        std::memset(o, ' ', k == 0 ? 7 : 11);
        o = money(o + (k == 0 ? 7 : 11), r.amounts[k], -1, false, false);
        sums[k] += shownCents(r.amounts[k]);
      }
      std::memcpy(o, "\r\n", 2);
      out.advance(o + 2);
    }
  }
  out.append("   \r\n" + equals + "\r\n");
  char line[200];
  char* o = line;
  std::memcpy(o, "     TOTALS:      ", 18);
  o += 18;
  for (int k = 0; k < 3; ++k) {
    if (k > 0) {
      std::memset(o, ' ', 10);
      o += 10;
    }
    o = money(o, static_cast<double>(sums[k]) / 100, -1, false, false);
  }
  std::memcpy(o, "\r\n", 2);
  out.append(std::string_view(line, static_cast<std::size_t>(o + 2 - line)));
}

// ---- the awk reports ------------------------------------------------------------

// The awk reports' amounts, rounded on the number texts as the program
// rounds them: the cents a text shows without its sign (which goes in neg),
// and with it, as the totals add them.
const char* const kAwkCents = R"AWK(
function cents_of(s,   p, ip, fp, x) {
  neg = substr(s, 1, 1) == "-"
  if (neg) s = substr(s, 2)
  p = index(s, ".")
  if (p) { ip = substr(s, 1, p - 1); fp = substr(s, p + 1) "000" } else { ip = s; fp = "000" }
  x = ip * 100 + substr(fp, 1, 2)
  if (substr(fp, 3, 1) >= "5") x++
  return x
}
function shown_cents(s,   x) { x = cents_of(s); return neg ? -x : x }
)AWK";

// Report C in awk: the same heading, lines and totals.
const char* const kAwkSalesTax = R"AWK(
function grouped(d,   n, out) {
  n = length(d); out = ""
  while (n > 3) { out = "," substr(d, n - 2, 3) out; n -= 3 }
  return substr(d, 1, n) out
}
# The number text s rounded to cents, halves away from zero; "$", commas, width w ("%" when wider).
function money(s, w, dollar, commas,   x, cents, whole, r) {
  x = cents_of(s)
  cents = x % 100
  whole = sprintf("%.0f", (x - cents) / 100)
  if (commas) whole = grouped(whole)
  r = (neg ? "-" : "") (dollar ? "$" : "") whole "." sprintf("%02d", cents)
  if (length(r) > w) return "%" r
  return sprintf("%" w "s", r)
}
function rule(c,   r, i) { r = "    "; for (i = 0; i < 70; i++) r = r c; return r }
BEGIN {
  RS = "\r\n"; FS = ","; ORS = "\r\n"
  print ""
  print "SALES TAX REPORT     " date
  print rule("-")
  print "    " name
  print "    " street
  print "    " city ", " state "  " zip
  print rule("=")
  print "         DATE          TOTAL SALES        TAXES"
  print rule("-")
}
month == 0 || (substr($2, 2, 2) + 0 == month && substr($2, 10, 2) + 0 == year) {
  print "       " substr($2, 2, 10) "   " money($3, 12, 1, 1) "       " money($4, 8, 1, 0) " "
  s += shown_cents($3); t += shown_cents($4); u += shown_cents($5)
}
END {
  print ""
  print rule("-")
  print "      Totals:       " money(sprintf("%.2f", s / 100), 12, 1, 1) "    " \
        money(sprintf("%.2f", t / 100), 11, 1, 1) " "
  print rule("=")
  print "                                  END OF REPORT"
  print ""
}
)AWK";

// Report A's work file in awk.
const char* const kAwkCustomer = R"AWK(
function amount(s,   x, cents) {
  x = cents_of(s)
  cents = x % 100
  return (neg ? "-" : "") sprintf("%.0f", (x - cents) / 100) "." sprintf("%02d", cents)
}
function equals(   r, i) { r = ""; for (i = 0; i < 80; i++) r = r "="; return r }
BEGIN {
  RS = "\r\n"; FS = ","; ORS = "\r\n"; want = "\"" code "\""
  print "   "
  print "     DATE       SALES AMOUNT        TAXES         TOTAL SALES"
  print equals()
}
$1 == want {
  print "  " substr($2, 2, 10) "       " amount($3) "           " amount($4) "           " amount($5)
  s += shown_cents($3); t += shown_cents($4); u += shown_cents($5)
}
END {
  print "   "
  print equals()
  print "     TOTALS:      " amount(sprintf("%.2f", s / 100)) "          " \
        amount(sprintf("%.2f", t / 100)) "          " amount(sprintf("%.2f", u / 100))
}
)AWK";

void writeText(const char* path, std::string_view text) {
  kv::replaceFile(path, text);
}

// Runs an awk report; false when the awk is missing or fails.
bool runAwk(const std::string& awk,
            const char* program,
            const std::string& variables,
            const char* output) {
  std::string command =
      awk + " -f " + program + " " + variables + " salefile.dat > " + output + " 2>awk.err";
  return std::system(command.c_str()) == 0;
}

bool have(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A platform that copies the report's work file when the viewer first waits for a key.
class WorkFileKeeper : public kv::HeadlessPlatform {
 public:
  std::optional<kv::Key> readKey(int timeoutMs) override {
    if (!kept_)
      kept_ = std::filesystem::copy_file(kv::kReportWorkFileName, "program_a.out",
                                         std::filesystem::copy_options::overwrite_existing);
    return kv::HeadlessPlatform::readKey(timeoutMs);
  }

 private:
  bool kept_ = false;
};

// A platform that keeps no copy of a print job while it prints.
class NoCopies : public kv::HeadlessPlatform {
 public:
  bool keepsPrintoutCopies() const override { return false; }
};

// One benchmark's figures: the program, its peers and the floor.
struct Figures {
  const char* name;
  double program = 0;
  double floor = 0;
  double mawk = -1;
  double gawk = -1;
  bool floorSame = false, mawkSame = false, gawkSame = false;
};

const char* same(bool s) {
  return s ? "same bytes" : "BYTES DIFFER";
}

void printFigures(const Figures& f) {
  std::printf("\n%s\n", f.name);
  std::printf("  program:  %8.3f s\n", f.program);
  std::printf("  floor:    %8.3f s  (%s)  program/floor %.2f\n", f.floor, same(f.floorSame),
              f.program / f.floor);
  if (f.mawk >= 0)
    std::printf("  mawk:     %8.3f s  (%s)  program/mawk  %.3f\n", f.mawk, same(f.mawkSame),
                f.program / f.mawk);
  else
    std::printf("  mawk:     not installed\n");
  if (f.gawk >= 0)
    std::printf("  gawk:     %8.3f s  (%s)  program/gawk  %.3f\n", f.gawk, same(f.gawkSame),
                f.program / f.gawk);
  else
    std::printf("  gawk:     not installed\n");
}

// Times both awks on one report and checks their bytes against `expected`.
void timeAwks(Figures& f,
              const char* program,
              const std::string& variables,
              const char* expected,
              int repeats) {
  for (const char* awk : {"mawk", "gawk"}) {
    if (!have(awk))
      continue;
    std::string output = std::string(awk) + ".out";
    bool ok = true;
    double seconds = bestOf(repeats, output.c_str(),
                            [&] { ok = runAwk(awk, program, variables, output.c_str()); });
    bool same = ok && sameBytes(output.c_str(), expected);
    if (std::string(awk) == "mawk") {
      f.mawk = seconds;
      f.mawkSame = same;
    } else {
      f.gawk = seconds;
      f.gawkSame = same;
    }
  }
}

// lpt1 as a spool command that copies each job to spool.out.
void writeSpoolScript() {
  std::filesystem::remove("lpt1");
  writeText("lpt1", "#!/bin/sh\nexec cat > spool.out\n");
  std::filesystem::permissions("lpt1", std::filesystem::perms::owner_all);
}

}  // namespace

int main(int argc, char** argv) {
  long records = argc > 1 ? std::atol(argv[1]) : 1'000'000;
  int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
  std::string pattern = "/tmp/kvbench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0)
    return 1;

  kv::HeadlessPlatform machine;
  machine.recordPrintJobs = false;
  kv::setPlatform(&machine);
  kv::resetProgram();
  machine.clock = kv::DateTime{kReportYear, kReportMonth, kReportDay, 10, 0, 0};
  kv::ShopConfig.shopName = kShopName;
  kv::ShopConfig.shopAddress = kShopAddress;
  kv::ShopConfig.shopCity = kShopCity;
  kv::ShopConfig.shopState = kShopState;
  kv::ShopConfig.shopZip = kShopZip;

  auto start = Clock::now();
  std::string code;
  std::string sales = kvbench::variedSalesFile(records, code);
  kv::replaceFile("salefile.dat", sales);
  std::printf("sales file: %ld records, %.1f MB, written in %.3f s; best of %d runs each\n",
              records, static_cast<double>(sales.size()) / 1e6, secondsSince(start), repeats);
  writeText("report_c.awk", std::string(kAwkCents) + kAwkSalesTax);
  writeText("report_a.awk", std::string(kAwkCents) + kAwkCustomer);
  std::string shopVariables = std::string("-v date=") + reportDate() + " -v name='" + kShopName +
                              "' -v street='" + kShopAddress + "' -v city='" + kShopCity +
                              "' -v state='" + kShopState + "' -v zip='" + kShopZip + "'";

  // Reading and parsing alone: the report pass with no output.
  kv::ReportParametersRecord wholeFile;
  double passSeconds = bestOf(repeats, nullptr, [&] {
    kv::forEachReportedSale(wholeFile, kv::ReportKind::kSalesTax, [](const kv::ReportedSale&) {});
  });
  std::printf("report pass, reading and parsing only: %.3f s\n", passSeconds);

  // Report C, whole file, to a plain lpt1.
  Figures whole{"report C, whole file, to a plain lpt1"};
  programBesideFloor(
      repeats, "lpt1", [&] { kv::salesTaxReport(wholeFile); },
      [&] { floorSalesTaxReport("salefile.dat", 0, 0, "floor.out"); }, whole.program, whole.floor);
  whole.floorSame = sameBytes("floor.out", "lpt1");
  timeAwks(whole, "report_c.awk", shopVariables + " -v month=0 -v year=0", "lpt1", repeats);
  std::printf("  (%ju bytes printed)\n", std::filesystem::file_size("lpt1"));
  printFigures(whole);

  // The same without the job's copy under unprinted/, which every printout
  // keeps until it has printed: that copy's share of the figure.
  {
    NoCopies bare;
    bare.recordPrintJobs = false;
    bare.clock = machine.clock;
    kv::setPlatform(&bare);
    double program = 0, floor = 0;
    programBesideFloor(
        repeats, "lpt1", [&] { kv::salesTaxReport(wholeFile); },
        [&] { floorSalesTaxReport("salefile.dat", 0, 0, "floor.out"); }, program, floor);
    kv::setPlatform(&machine);
    std::printf("\nreport C, whole file, to a plain lpt1, no copy of the job kept\n");
    std::printf("  program:  %8.3f s  (%s)  program/floor %.2f\n", program,
                same(sameBytes("floor.out", "lpt1")), program / floor);
  }

  // The same report through a spool command.
  std::filesystem::rename("lpt1", "plain.out");
  writeSpoolScript();
  double spooled = bestOf(repeats, "spool.out", [&] { kv::salesTaxReport(wholeFile); });
  std::printf("\nreport C, whole file, through lpt1 = exec cat > spool.out\n");
  std::printf("  program:  %8.3f s  (%s)  spooled/plain %.2f\n", spooled,
              same(sameBytes("spool.out", "plain.out")), spooled / whole.program);
  std::filesystem::remove("lpt1");

  // Report C for one month.
  kv::ReportParametersRecord march;
  march.month = kFilterMonth;
  march.year = kFilterYear;
  Figures month{"report C, one month (03/95), to a plain lpt1"};
  programBesideFloor(
      repeats, "lpt1", [&] { kv::salesTaxReport(march); },
      [&] { floorSalesTaxReport("salefile.dat", kFilterMonth, kFilterYear, "floor.out"); },
      month.program, month.floor);
  month.floorSame = sameBytes("floor.out", "lpt1");
  timeAwks(month, "report_c.awk",
           shopVariables + " -v month=" + std::to_string(kFilterMonth) +
               " -v year=" + std::to_string(kFilterYear),
           "lpt1", repeats);
  printFigures(month);

  // Report A to the screen for one customer.
  kv::ReportParametersRecord customer;
  customer.customerCode = code;
  Figures screen{"report A to the screen, one customer (work file, viewer, Esc)"};
  programBesideFloor(
      repeats, nullptr,
      [&] {
        machine.type("\x1b");
        kv::customerReportToScreen(customer);
      },
      [&] { floorCustomerWorkFile("salefile.dat", code, "floor.out"); }, screen.program,
      screen.floor);
  {
    // Once more, keeping the work file the viewer shows, for the byte check.
    WorkFileKeeper keeper;
    kv::setPlatform(&keeper);
    keeper.type("\x1b");
    kv::customerReportToScreen(customer);
    kv::setPlatform(&machine);
  }
  floorCustomerWorkFile("salefile.dat", code, "floor.out");
  screen.floorSame = sameBytes("floor.out", "program_a.out");
  timeAwks(screen, "report_a.awk", "-v code=" + code, "program_a.out", repeats);
  printFigures(screen);

  kv::setPlatform(nullptr);
  std::filesystem::remove_all(pattern);
  return 0;
}
