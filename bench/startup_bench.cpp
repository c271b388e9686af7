// The time from the program's start to the title screen.
//
// First, in process on the headless platform (no terminal): the start-up
// sequence and the title screen up to its key, on a shop of 600 customers
// with a sales file of one million records, and on the same shop with an
// empty sales file (start-up must not depend on the sales file's size).
//
// Then the real program on a pseudo-terminal (xterm-256color, 80 x 25),
// from exec until the title screen has arrived at the terminal, beside its
// peer: a bare C program (bench/bare_screen_peer.c) that starts curses with
// the same colours and draws one full 80 x 25 colour screen, measured the
// same way; and beside the same bare program linked with the C++ runtime
// (shared libstdc++, libm and libgcc_s, which the program loads and a C
// program does not), the floor of any C++ program started this way.
//
// The shops are written once into a temporary directory under /tmp, which
// is removed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/main_menu.h"
#include "app/program.h"
#include "app/startup.h"
#include "screen/console.h"
#include "files/data_file.h"
#include "records/customer_file.h"
#include "platform/headless_platform.h"

#include "bench/pty_session.h"

namespace {

constexpr long kSalesRecords = 1'000'000;

kv::HeadlessPlatform machine;

void writeBytes(const std::filesystem::path& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
}

// A configured shop with a full customer table and `sales` sales records.
void writeShop(const std::filesystem::path& folder, long sales) {
  std::filesystem::create_directories(folder);
  writeBytes(folder / "posdata.cfg",
             "\"Corner Computer Shop\"\r\n\"12 Main Street\"\r\n\"Springfield\"\r\n\"IL\"\r\n"
             "\"62701\"\r\n\"(217) 555-0100\"\r\n1000\r\n\"N\"\r\n\"1\"\r\n1\r\n.0725\r\n");
  writeBytes(folder / "POSMSG.DAT", "\"Thank you for your business, come again!\"\r\n");
  std::string customers;
  for (int k = 1; k <= kv::kCustomerCapacity; ++k) {
    std::string n = std::to_string(k);
    customers +=
        kv::customerFileLine({std::string(1, static_cast<char>('A' + k % 26)) + n,
                              "Customer number " + n, n + " Main Street", "Springfield", "IL",
                              "62701", "(217) 555-0100", "(217) 555-0199", "486DX2/66"});
  }
  writeBytes(folder / "custfile.dat", customers);
  writeBytes(folder / "invfile.dat", kv::writeFormLine({1000.0 + static_cast<double>(sales)}));
  std::ofstream out(folder / "salefile.dat", std::ios::binary | std::ios::trunc);
  std::string block;
  for (long k = 0; k < sales; ++k) {
    block += kv::writeFormLine({"A" + std::to_string(k % 600 + 1), "03-15-1993",
                                19.95 + static_cast<double>(k % 100), 1.45,
                                21.4 + static_cast<double>(k % 100)});
    if (block.size() > (1 << 20)) {
      out << block;
      block.clear();
    }
  }
  out << block;
}

// One start: the start-up sequence, then the title screen until its key.
void startToTitleScreen() {
  kv::resetProgram();
  machine.type("x");
  if (!kv::runStartup())
    std::abort();
  kv::showTitleScreen();
}

void startIn(benchmark::State& state, const char* folder) {
  if (chdir(folder) != 0)
    std::abort();
  for (auto _ : state)
    startToTitleScreen();
  if (kv::screenTextAt(10, 33, 17) != "Kassavander v3.1t")
    state.SkipWithError("no title screen");
  state.counters["customers"] = kv::customerCount;
  state.counters["salefile MB"] =
      static_cast<double>(std::filesystem::file_size("salefile.dat")) / (1024.0 * 1024.0);
  if (chdir("..") != 0)
    std::abort();
}

void BM_StartToTitleScreen_600Customers_1MSales(benchmark::State& state) {
  startIn(state, "sales1m");
}
void BM_StartToTitleScreen_600Customers_NoSales(benchmark::State& state) {
  startIn(state, "nosales");
}

BENCHMARK(BM_StartToTitleScreen_600Customers_1MSales)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToTitleScreen_600Customers_NoSales)->Unit(benchmark::kMillisecond);

// Milliseconds from exec until `marker` has arrived, and the processor time
// the process took to get there (user + system, from its end).
struct StartFigure {
  double wallMs = -1;
  double cpuMs = -1;
};

StartFigure startOnce(const std::vector<std::string>& argv,
                      const std::string& folder,
                      const char* marker) {
  ptybench::Session s = ptybench::start(argv, folder);
  StartFigure figure;
  figure.wallMs = ptybench::readUntil(s, marker);
  figure.cpuMs = ptybench::cpuMilliseconds(s.child);
  if (figure.wallMs < 0)
    std::fprintf(stderr, "%s in %s showed no title screen; its last output:\n%s\n", argv[0].c_str(),
                 folder.c_str(),
                 s.output.substr(s.output.size() > 400 ? s.output.size() - 400 : 0).c_str());
  ptybench::stop(s);
  return figure;
}

// The real program runs in a copy of the shop: this process holds the lock
// of the shop it started in last. The sales file is linked, not copied.
void realProgramStart(const std::string& shop) {
  std::string folder = "pty-" + shop;
  std::filesystem::create_directories(folder);
  for (const auto& entry : std::filesystem::directory_iterator(shop)) {
    std::filesystem::path to = folder / entry.path().filename();
    if (entry.path().filename() == "salefile.dat")
      std::filesystem::create_hard_link(entry.path(), to);
    else
      std::filesystem::copy_file(entry.path(), to);
  }
  constexpr int kRuns = 40;
  std::vector<double> program, programCpu, peer, peerCpu, runtimePeer, runtimePeerCpu;
  for (int i = 0; i < kRuns; ++i) {
    StartFigure p = startOnce({ptybench::besideThis("kassavander")}, folder, "Press Any Key");
    StartFigure b = startOnce({ptybench::besideThis("bare_screen_peer")}, folder, "Press Any Key");
    StartFigure r =
        startOnce({ptybench::besideThis("bare_screen_peer_cxx_runtime")}, folder, "Press Any Key");
    if (p.wallMs < 0 || b.wallMs < 0 || r.wallMs < 0) {
      std::fprintf(stderr, "no title screen\n");
      std::exit(1);
    }
    program.push_back(p.wallMs);
    programCpu.push_back(p.cpuMs);
    peer.push_back(b.wallMs);
    peerCpu.push_back(b.cpuMs);
    runtimePeer.push_back(r.wallMs);
    runtimePeerCpu.push_back(r.cpuMs);
  }
  double p = ptybench::median(program), b = ptybench::median(peer),
         r = ptybench::median(runtimePeer);
  std::printf(
      "\nthe real program on a pseudo-terminal (xterm-256color, 80 x 25), %s, median of %d:\n"
      "  exec to the title screen: %.2f ms (processor %.2f ms)\n"
      "  bare ncurses, one full colour screen: %.2f ms (processor %.2f ms)\n"
      "  ratio %.2f\n"
      "  the same bare program with the C++ runtime loaded as the program has it\n"
      "  (libstdc++, libm, libgcc_s): %.2f ms (processor %.2f ms), ratio to it %.2f\n",
      folder.c_str(), kRuns, p, ptybench::median(programCpu), b, ptybench::median(peerCpu),
      ptybench::ratio(p, b), r, ptybench::median(runtimePeerCpu), ptybench::ratio(p, r));
}

}  // namespace

// --pty-only skips the in-process figures and runs only the real program.
int main(int argc, char** argv) {
  bool ptyOnly = argc > 1 && std::string(argv[1]) == "--pty-only";
  if (ptyOnly) {
    argv[1] = argv[0];
    ++argv;
    --argc;
  }
  benchmark::Initialize(&argc, argv);
  char pattern[] = "/tmp/kvbench-startup-XXXXXX";
  if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0)
    return 1;
  ptybench::removeAtExit(pattern);
  kv::setPlatform(&machine);
  writeShop("sales1m", kSalesRecords);
  writeShop("nosales", 0);
  if (!ptyOnly) {
    std::printf("in process, headless platform (no terminal):\n");
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  realProgramStart("sales1m");
  realProgramStart("nosales");
  kv::setPlatform(nullptr);
  std::filesystem::remove_all(pattern);
  return 0;
}
