// `kassavander export` over a shop of one million varied sales (no journal)
// beside its peer, a mawk program writing the same CSV, and beside
// `kassavander report C` to standard output over the same file. Each is the
// real program run as a process of its own; the bytes of the export and the
// peer are compared before anything is timed.
//
// The customer file names most of the codes (names with commas, an accent, a
// leading "=" or "-"), so that the export's cells are quoted, guarded and
// converted from the code page as a shop's are; the peer converts the names
// by the same table, read from a file the program's own conversion writes.
//
// The figures: for each of 3 rounds the fastest of 7 runs of each command,
// run by turns (A B C A B C ...); the ratios of each round, then their median
// and range.
//
// Run: export_bench [records]   (1,000,000 unless told; the shop directory
// is made under /tmp and removed afterwards). KV_BENCH_PROGRAM names another
// build of the program to measure (an earlier version, measured the same way).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/peak_memory.h"
#include "bench/varied_sales.h"
#include "platform/cp437.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using kvbench::programPath;
using kvbench::sameBytes;
using kvbench::Spread;
using kvbench::spreadOf;
using Clock = std::chrono::steady_clock;

// Runs `argv` with its standard output into `output`; its seconds, or -1
// when it could not run or did not end with status 0.
double timedRun(const std::vector<std::string>& argv, const char* output) {
  fs::remove(output);  // a new file for each run, its old one freed untimed
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output, O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  auto start = Clock::now();
  pid_t child = -1;
  int spawned = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    return -1;
  int status = 0;
  waitpid(child, &status, 0);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// Names that need what a spreadsheet's cell needs: quotes, the formula
// guard, the code page's conversion.
const char* const kNames[] = {
    "Ann Lee",         "Lee, \x82mile",       "=Sum Traders",     "-Dash & Sons",
    "M\x81ller Bros.", "O'Brien; Co",         "Bob Smith",        "+Plus Office",
    "@Home Store",     "Fran\x87ois Caf\x82", "Kim, Park & Choi", "Plain Customer",
};

// The customer file: the first of each code, all but every seventh named.
void writeCustomerFile(const std::vector<std::string>& codes) {
  std::ofstream out("custfile.dat", std::ios::binary);
  std::set<std::string> seen;
  int k = 0;
  for (const std::string& code : codes) {
    if (!seen.insert(code).second || ++k % 7 == 0)
      continue;
    out << '"' << code << "\",\"" << kNames[k % std::size(kNames)] << " " << k
        << "\",\"1 Elm St\",\"Dayton\",\"OH\",\"45402\",\"555-0101\",\"555-0102\",\"XT\"\r\n";
  }
}

// The code page's upper half in UTF-8, for the peer: each line the byte, then its UTF-8.
void writeConversionTable() {
  std::ofstream out("cp437.tab", std::ios::binary);
  for (int c = 128; c < 256; ++c) {
    std::string byte(1, static_cast<char>(c));
    out << byte << kv::cp437ToUtf8(byte) << '\n';
  }
}

// The export in awk: the same header, cells and amounts as charged.
const char* const kAwkExport = R"AWK(
function cents_of(s,   p, ip, fp, x) {
  neg = substr(s, 1, 1) == "-"
  if (neg) s = substr(s, 2)
  p = index(s, ".")
  if (p) { ip = substr(s, 1, p - 1); fp = substr(s, p + 1) "000" } else { ip = s; fp = "000" }
  x = ip * 100 + substr(fp, 1, 2)
  if (substr(fp, 3, 1) >= "5") x++
  return x
}
function amount(s,   x, c) {
  x = cents_of(s); c = x % 100
  return (neg ? "-" : "") sprintf("%.0f", (x - c) / 100) "." sprintf("%02d", c)
}
function cell(s,   r, i, c) {
  if (s ~ /^[=+@\t\r-]/) s = "'" s
  r = ""
  for (i = 1; i <= length(s); i++) { c = substr(s, i, 1); r = r ((c in utf8) ? utf8[c] : c) }
  if (r ~ /[,;"\r\n]/) { gsub(/"/, "\"\"", r); r = "\"" r "\"" }
  return r
}
BEGIN {
  while ((getline t < "cp437.tab") > 0) utf8[substr(t, 1, 1)] = substr(t, 2)
  RS = "\r\n"
  while ((getline t < "custfile.dat") > 0) {
    q = index(substr(t, 2), "\"")
    code = substr(t, 2, q - 1)
    rest = substr(t, q + 4)
    name[code] = substr(rest, 1, index(rest, "\"") - 1)
  }
  FS = ","; ORS = "\r\n"
  print "code,name,date,total_sales,taxes,total,invoice"
}
{
  c = substr($1, 2, length($1) - 2)
  if (!(c in cells)) cells[c] = cell(c) "," cell(c in name ? name[c] : "") ","
  print cells[c] substr($2, 8, 4) "-" substr($2, 2, 2) "-" substr($2, 5, 2) "," \
        amount($3) "," amount($4) "," amount($5) ","
}
)AWK";

}  // namespace

int main(int argc, char** argv) {
  long records = argc > 1 ? std::atol(argv[1]) : 1'000'000;
  std::string program = programPath();
  std::string pattern = "/tmp/kvbench-export-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0)
    return 1;
  std::string code;
  { std::ofstream("salefile.dat", std::ios::binary) << kvbench::variedSalesFile(records, code); }
  std::mt19937_64 random(20'260'101);
  writeCustomerFile(kvbench::customerCodes(random));  // the codes the sales file uses
  writeConversionTable();
  std::ofstream("posdata.cfg", std::ios::binary)
      << "Corner Computer Shop\r\n12 Main Street\r\nSpringfield\r\nIL\r\n62701\r\n"
         "(217) 555-0100\r\n1000\r\nN\r\n1\r\n1\r\n0.0725\r\n";
  std::ofstream("export.awk", std::ios::binary) << kAwkExport;
  std::printf("export over %ld varied sales (%.1f MB), no journal; program %s\n", records,
              static_cast<double>(fs::file_size("salefile.dat")) / 1e6, program.c_str());

  const std::vector<std::string> exportCommand = {program, "export"};
  const std::vector<std::string> reportCommand = {program, "report", "C"};
  bool haveMawk = std::system("command -v mawk >/dev/null 2>&1") == 0;
  const std::vector<std::string> mawkCommand = {"env", "LC_ALL=C",   "mawk",
                                                "-f",  "export.awk", "salefile.dat"};
  if (timedRun(exportCommand, "program.csv") < 0 || timedRun(reportCommand, "report.out") < 0) {
    std::printf("the program failed\n");
    return 1;
  }
  bool same =
      haveMawk && timedRun(mawkCommand, "mawk.csv") >= 0 && sameBytes("program.csv", "mawk.csv");
  std::printf("  %ju bytes of CSV; mawk peer: %s\n", fs::file_size("program.csv"),
              !haveMawk ? "not installed"
              : same    ? "same bytes"
                        : "BYTES DIFFER");
  if (!same)
    return 1;

  std::vector<double> toMawk, toReport, exported, mawked, reported;
  for (int round = 0; round < 3; ++round) {
    double e = 1e30, m = 1e30, r = 1e30;
    for (int run = 0; run < 7; ++run) {
      e = std::min(e, timedRun(exportCommand, "program.csv"));
      m = std::min(m, timedRun(mawkCommand, "mawk.csv"));
      r = std::min(r, timedRun(reportCommand, "report.out"));
    }
    exported.push_back(e);
    mawked.push_back(m);
    reported.push_back(r);
    toMawk.push_back(e / m);
    toReport.push_back(e / r);
  }
  auto line = [](const char* what, const std::vector<double>& v, const char* unit) {
    Spread s = spreadOf(v);
    std::printf("  %-22s median %7.3f%s  (%.3f to %.3f)\n", what, s.median, unit, s.low, s.high);
  };
  std::printf("fastest of 7 runs each, by turns; 3 rounds\n");
  line("export", exported, " s");
  line("mawk peer", mawked, " s");
  line("report C to stdout", reported, " s");
  line("export / mawk", toMawk, "x");
  line("export / report C", toReport, "x");
  std::printf("  peak memory (/usr/bin/time): export %.1f MB, report C %.1f MB\n",
              kvbench::peakMegabytes(exportCommand, "program.csv"),
              kvbench::peakMegabytes(reportCommand, "report.out"));
  if (chdir("/") == 0)
    fs::remove_all(pattern);
  return 0;
}
