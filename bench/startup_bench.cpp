// The time from the program's start to the title screen: the start-up
// sequence and the title screen up to its key, on a shop of 600 customers
// with a sales file of one million records, and on the same shop with an
// empty sales file (start-up must not depend on the sales file's size).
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
#include "console/console.h"
#include "console/data_file.h"
#include "customers/customer_file.h"
#include "platform/headless_platform.h"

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

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  char pattern[] = "/tmp/kvbench-startup-XXXXXX";
  if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0)
    return 1;
  kv::setPlatform(&machine);
  writeShop("sales1m", kSalesRecords);
  writeShop("nosales", 0);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  kv::setPlatform(nullptr);
  std::filesystem::remove_all(pattern);
  return 0;
}
