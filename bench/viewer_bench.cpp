// Timings of the text viewer: opening files of 1 MB, 100 MB and 1 GB up to
// the first page (which must not depend on the size), End on a file of
// 20,000 lines, and a search that runs to the last line that can be shown.
//
// Then, on the real program through a pseudo-terminal (xterm-256color,
// 80 x 25): the processor time of two seconds of viewing the help file
// (opened with H from the main menu, no key after that) on a file of 20,000
// lines beside the same on a file of 192 lines. The viewer indexes one line
// before every key poll; once nothing changes, the two should cost alike.
//
// The files are written once into a temporary directory under /tmp, which
// is removed at the end. KV_VIEWER_BENCH_ONLY_REAL=1 runs only the real
// program's part; KV_VIEWER_BENCH_RUNS sets its number of runs (9).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "widgets/text_viewer.h"
#include "app/program.h"
#include "screen/console.h"
#include "platform/headless_platform.h"

#include "bench/pty_session.h"

namespace {

constexpr int kEnd = 79;
constexpr int kF3 = 61;
constexpr int kHelpAttribute = 0x1E;

kv::HeadlessPlatform machine;

std::string numberedLine(long number) {
  char line[80];
  std::snprintf(line, sizeof line, "Line %08ld of the benchmark text, with a few words more.\r\n",
                number);
  return line;
}

// Writes lines until the file holds at least `bytes` bytes.
void writeFileOfSize(const std::string& name, long long bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  std::string block;
  long number = 1;
  while (block.size() < (1 << 20))
    block += numberedLine(number++);
  for (long long written = 0; written < bytes; written += static_cast<long long>(block.size()))
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

// Twenty thousand numbered lines; line 16382, the last one the viewer shows, holds "needle".
void writeTwentyThousandLines(const std::string& name) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  for (long i = 1; i <= 20000; ++i)
    out << (i == 16382 ? std::string("the needle is here\r\n") : numberedLine(i));
}

// One viewing in the help window with the scripted keys, ended by Esc.
void viewHelpWindow(const std::string& name) {
  machine.type("\x1b");
  kv::moveCursor(3, 3);
  kv::viewTextFile(name, 74, 19, kHelpAttribute);
}

void firstPage(benchmark::State& state, const std::string& name) {
  for (auto _ : state)
    viewHelpWindow(name);
  state.counters["file MB"] =
      static_cast<double>(std::filesystem::file_size(name)) / (1024.0 * 1024.0);
}

void BM_FirstPage_1MB(benchmark::State& state) {
  firstPage(state, "size1m.txt");
}
void BM_FirstPage_100MB(benchmark::State& state) {
  firstPage(state, "size100m.txt");
}
void BM_FirstPage_1GB(benchmark::State& state) {
  firstPage(state, "size1g.txt");
}

void BM_EndOn20000Lines(benchmark::State& state) {
  for (auto _ : state) {
    machine.pressExtended(kEnd);
    viewHelpWindow("lines20k.txt");
  }
}

void BM_SearchToLine16382(benchmark::State& state) {
  for (auto _ : state) {
    kv::resetTextViewer();
    machine.pressExtended(kF3);
    machine.type("needle\r");
    viewHelpWindow("lines20k.txt");
  }
}

BENCHMARK(BM_FirstPage_1MB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstPage_100MB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstPage_1GB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EndOn20000Lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchToLine16382)->Unit(benchmark::kMillisecond);

// Processor milliseconds of `seconds` of viewing the help file in `shop`.
double helpViewingCpu(const std::string& shop, int seconds) {
  ptybench::Session s = ptybench::startAtMainMenu(shop);
  double before = ptybench::cpuMilliseconds(s.child);
  ptybench::send(s, "h");
  ptybench::bytesOver(s, seconds * 1000);
  double cpu = ptybench::cpuMilliseconds(s.child) - before;
  ptybench::stop(s);
  return cpu;
}

void realProgramViewing() {
  const char* runs = std::getenv("KV_VIEWER_BENCH_RUNS");
  const int kRuns = runs != nullptr && std::atoi(runs) > 0 ? std::atoi(runs) : 9;
  constexpr int kSeconds = 2;
  ptybench::writeShop("shop20000", 20000);
  ptybench::writeShop("shop192", 192);
  std::vector<double> large, small;
  for (int i = 0; i < kRuns; ++i) {
    large.push_back(helpViewingCpu("shop20000", kSeconds));
    small.push_back(helpViewingCpu("shop192", kSeconds));
  }
  double l = ptybench::median(large), m = ptybench::median(small);
  std::printf(
      "\nthe real program on a pseudo-terminal, %d s in the help viewer, median of %d:\n"
      "  20,000-line file: %.1f ms of processor time\n"
      "  192-line file:    %.1f ms of processor time\n"
      "  ratio %.2f\n",
      kSeconds, kRuns, l, m, ptybench::ratio(l, m));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  char pattern[] = "/tmp/kvbench-XXXXXX";
  if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0)
    return 1;
  ptybench::removeAtExit(pattern);
  const char* onlyReal = std::getenv("KV_VIEWER_BENCH_ONLY_REAL");
  if (onlyReal != nullptr && std::string(onlyReal) == "1") {
    realProgramViewing();
    std::filesystem::remove_all(pattern);
    return 0;
  }
  kv::setPlatform(&machine);
  kv::resetProgram();
  writeFileOfSize("size1m.txt", 1LL << 20);
  writeFileOfSize("size100m.txt", 100LL << 20);
  writeFileOfSize("size1g.txt", 1LL << 30);
  writeTwentyThousandLines("lines20k.txt");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("largest resident size: %ld KiB\n", usage.ru_maxrss);
  realProgramViewing();
  kv::setPlatform(nullptr);
  std::filesystem::remove_all(pattern);
  return 0;
}
