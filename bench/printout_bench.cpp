// Report C (the whole sales file) from the command line over shops of
// 1,000,000 and 10,000,000 varied sales, each run the real program in a
// process of its own: to standard output, to a plain lpt1 (`--printer`, the
// job's copy kept under unprinted/ as it is made) and through lpt1 as a
// spool command (`exec cat > spool.out`), beside the floor, a tight
// single-threaded formatter writing the same bytes to a file. Every output is
// compared with the floor's before anything is timed.
//
// The figures: for each of 3 rounds the fastest of 7 runs of each, run by
// turns; the ratios of each round, then their median and range.
//
// Run: printout_bench [records ...]   (1,000,000 and 10,000,000 unless told;
// the shop directories are made under /tmp and removed afterwards).
// KV_BENCH_PROGRAM names another build of the program to measure.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/peak_memory.h"
#include "bench/report_floor.h"
#include "bench/varied_sales.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using kvbench::programPath;
using kvbench::sameBytes;
using kvbench::Spread;
using kvbench::spreadOf;
using Clock = std::chrono::steady_clock;

// Runs the program with `arguments`, its standard output into `output`;
// false when it could not run or failed.
bool run(const std::string& program,
         const std::vector<std::string>& arguments,
         const char* output) {
  std::vector<char*> args{const_cast<char*>(program.c_str())};
  for (const std::string& a : arguments)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output, O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t child = -1;
  int spawned = posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    return false;
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The seconds of `work`, after `before` (not timed).
double timed(const std::function<void()>& before, const std::function<bool()>& work) {
  before();
  auto start = Clock::now();
  bool ok = work();
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return ok ? seconds : 1e30;
}

std::string today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[40];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", local.tm_mon + 1, local.tm_mday,
                local.tm_year + 1900);
  return text;
}

void plainPrinter() {
  fs::remove("lpt1");
  fs::remove("printer.stdout");
}

void spoolPrinter() {
  fs::remove("lpt1");
  fs::remove("spool.out");
  fs::remove("printer.stdout");
  std::ofstream("lpt1", std::ios::binary) << "#!/bin/sh\nexec cat > spool.out\n";
  fs::permissions("lpt1", fs::perms::owner_all);
}

int measure(const std::string& program, long records) {
  std::string pattern = "/tmp/kvbench-printout-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0)
    return 1;
  std::string code;
  { std::ofstream("salefile.dat", std::ios::binary) << kvbench::variedSalesFile(records, code); }
  std::ofstream("posdata.cfg", std::ios::binary)
      << kvbench::kShopName << "\r\n"
      << kvbench::kShopAddress << "\r\n"
      << kvbench::kShopCity << "\r\n"
      << kvbench::kShopState << "\r\n"
      << kvbench::kShopZip << "\r\n(217) 555-0100\r\n1000\r\nN\r\n1\r\n1\r\n0.0725\r\n";
  std::ofstream("custfile.dat", std::ios::binary);
  std::ofstream("invfile.dat", std::ios::binary) << "1000\r\n";
  std::string date = today();
  const std::vector<std::string> toStdout = {"report", "C"};
  const std::vector<std::string> toPrinter = {"report", "C", "--printer"};
  // Each output file is removed before its run (untimed): a run writes a new file.
  auto newStdout = [] { fs::remove("stdout.out"); };
  auto newFloor = [] { fs::remove("floor.out"); };
  auto stdoutRun = [&] { return run(program, toStdout, "stdout.out"); };
  auto printerRun = [&] { return run(program, toPrinter, "printer.stdout"); };
  auto floorRun = [&] {
    kvbench::floorSalesTaxReport("salefile.dat", 0, 0, "floor.out", date);
    return true;
  };

  // The bytes first.
  floorRun();
  bool stdoutSame = stdoutRun() && sameBytes("stdout.out", "floor.out");
  plainPrinter();
  bool plainSame = printerRun() && sameBytes("lpt1", "floor.out") && fs::is_empty("unprinted");
  spoolPrinter();
  bool spoolSame = printerRun() && sameBytes("spool.out", "floor.out");
  std::printf("\nreport C over %ld varied sales (%.1f MB of sales, %.1f MB printed); %s\n", records,
              static_cast<double>(fs::file_size("salefile.dat")) / 1e6,
              static_cast<double>(fs::file_size("floor.out")) / 1e6, program.c_str());
  std::printf("  bytes: stdout %s, plain lpt1 %s, spooled %s (each beside the floor's)\n",
              stdoutSame ? "same" : "DIFFER", plainSame ? "same" : "DIFFER",
              spoolSame ? "same" : "DIFFER");
  if (!stdoutSame || !plainSame || !spoolSame)
    return 1;

  std::vector<double> out, plain, spool, floor, outToFloor, plainToOut, spoolToPlain;
  for (int round = 0; round < 3; ++round) {
    double o = 1e30, p = 1e30, s = 1e30, f = 1e30;
    for (int k = 0; k < 7; ++k) {
      o = std::min(o, timed(newStdout, stdoutRun));
      p = std::min(p, timed(plainPrinter, printerRun));
      s = std::min(s, timed(spoolPrinter, printerRun));
      f = std::min(f, timed(newFloor, floorRun));
    }
    out.push_back(o);
    plain.push_back(p);
    spool.push_back(s);
    floor.push_back(f);
    outToFloor.push_back(o / f);
    plainToOut.push_back(p / o);
    spoolToPlain.push_back(s / p);
  }
  auto line = [](const char* what, const std::vector<double>& v, const char* unit) {
    Spread s = spreadOf(v);
    std::printf("  %-28s median %7.3f%s  (%.3f to %.3f)\n", what, s.median, unit, s.low, s.high);
  };
  std::printf("  fastest of 7 runs each, by turns; 3 rounds\n");
  line("to standard output", out, " s");
  line("to a plain lpt1", plain, " s");
  line("through a spool command", spool, " s");
  line("floor", floor, " s");
  line("standard output / floor", outToFloor, "x");
  line("plain lpt1 / standard output", plainToOut, "x");
  line("spooled / plain lpt1", spoolToPlain, "x");
  std::vector<std::string> printerCommand = {program, "report", "C", "--printer"};
  double outPeak = kvbench::peakMegabytes({program, "report", "C"}, "stdout.out");
  plainPrinter();
  double plainPeak = kvbench::peakMegabytes(printerCommand, "printer.stdout");
  spoolPrinter();
  double spoolPeak = kvbench::peakMegabytes(printerCommand, "printer.stdout");
  std::printf("  peak memory (/usr/bin/time): to standard output %.1f MB, plain lpt1 %.1f MB,"
              " spooled %.1f MB\n",
              outPeak, plainPeak, spoolPeak);
  if (chdir("/") == 0)
    fs::remove_all(pattern);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> sizes;
  for (int k = 1; k < argc; ++k)
    sizes.push_back(std::atol(argv[k]));
  if (sizes.empty())
    sizes = {1'000'000, 10'000'000};
  std::string program = programPath();
  for (long records : sizes)
    if (measure(program, records) != 0)
      return 1;
  return 0;
}
