// The backup of a shop whose sales file is 100 MB, against its peer: cp of
// the same files into a folder, then sync. Each run is a fresh process
// (this program started again with --backup, or cp), so its peak memory
// (the maximum resident set from wait4) is its own. Prints the time and the
// peak memory of both, and their ratios; the median of five runs each.
//
// The shop is written into a temporary directory under /tmp, removed at the end.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "accessories/desk_tools.h"
#include "app/program.h"
#include "screen/console.h"
#include "platform/headless_platform.h"

namespace {

namespace fs = std::filesystem;

constexpr long kSalesBytes = 100L * 1000 * 1000;
constexpr int kRuns = 5;

struct Run {
  double seconds;
  long peakKiB;
};

// A sales file of varied records, `bytes` long, and the shop's small files.
void writeShop(const fs::path& folder) {
  fs::create_directories(folder / "A:");
  std::ofstream(folder / "custfile.dat", std::ios::binary)
      << "\"A1\",\"Ann\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n";
  std::ofstream(folder / "invfile.dat", std::ios::binary) << "1000\r\n";
  std::ofstream(folder / "POSMSG.DAT", std::ios::binary) << "\"Thank you\"\r\n";
  std::ofstream out(folder / "salefile.dat", std::ios::binary);
  std::string block;
  long written = 0;
  for (long k = 0; written < kSalesBytes; ++k) {
    block += "\"C" + std::to_string(k % 997) + "\",\"" + std::to_string(k % 12 + 10) + "-" +
             std::to_string(k % 28 + 10) + "-1993\"," + std::to_string(k % 10007) + ".5," +
             std::to_string(k % 7) + ".25," + std::to_string(k % 10007 + k % 7) + ".75\r\n";
    if (block.size() >= (1 << 20) || written + static_cast<long>(block.size()) >= kSalesBytes) {
      block.resize(std::min<long>(static_cast<long>(block.size()), kSalesBytes - written));
      out << block;
      written += static_cast<long>(block.size());
      block.clear();
    }
  }
}

// Runs a command in `folder` as a fresh process: its wall time and peak memory.
Run timed(const fs::path& folder, const std::vector<std::string>& command) {
  auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0)
      _exit(127);
    std::vector<char*> argv;
    for (const std::string& word : command)
      argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", command[0].c_str());
    std::exit(1);
  }
  return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss};
}

Run median(std::vector<Run> runs) {
  std::sort(runs.begin(), runs.end(),
            [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
  Run middle = runs[runs.size() / 2];
  long peak = 0;
  for (const Run& run : runs)
    peak = std::max(peak, run.peakKiB);
  return {middle.seconds, peak};
}

// The child: one backup of the current directory on the headless platform.
int backupHere() {
  kv::HeadlessPlatform machine;
  kv::setPlatform(&machine);
  kv::resetProgram();
  machine.type("  ");
  kv::backupDataFiles();
  kv::setPlatform(nullptr);
  return fs::file_size("A:/salefile.dat") == static_cast<std::uintmax_t>(kSalesBytes) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--backup")
    return backupHere();
  std::string self = fs::canonical("/proc/self/exe");
  char pattern[] = "/tmp/kvbench-backup-XXXXXX";
  if (mkdtemp(pattern) == nullptr)
    return 1;
  fs::path shop = fs::path(pattern) / "shop";
  writeShop(shop);
  std::vector<Run> program, peer;
  for (int k = 0; k <= kRuns; ++k) {
    fs::remove_all(shop / "A:");
    fs::create_directory(shop / "A:");
    Run backup = timed(shop, {self, "--backup"});
    fs::remove_all(shop / "copy");
    fs::create_directory(shop / "copy");
    Run cp = timed(
        shop, {"sh", "-c", "cp custfile.dat invfile.dat POSMSG.DAT salefile.dat copy/ && sync"});
    if (k > 0) {  // the first round warms the page cache
      program.push_back(backup);
      peer.push_back(cp);
    }
  }
  Run a = median(program), b = median(peer);
  std::printf("backup of a 100 MB sales file (median of %d runs, peak memory the largest)\n",
              kRuns);
  std::printf("  program backup   %8.3f s   peak %7.1f MB\n", a.seconds, a.peakKiB / 1024.0);
  std::printf("  cp + sync        %8.3f s   peak %7.1f MB\n", b.seconds, b.peakKiB / 1024.0);
  std::printf(
      "  ratio            %8.2f x time   %6.1f x memory (goal: within 1.5x time, a few MB)\n",
      a.seconds / b.seconds, static_cast<double>(a.peakKiB) / static_cast<double>(b.peakKiB));
  fs::remove_all(pattern);
  return 0;
}
