// Report A of one customer who holds every sale of the file (a walk-in
// code), on the real program through a pseudo-terminal (xterm-256color,
// 80 x 25): on the screen, from S at the output choice to the viewer's first
// page, beside the same report printed to a plain lpt1, from P to the end of
// the print job; the time and the peak resident memory of each, the median
// of the runs. The work file the viewer shows and the printed sale lines are
// compared with cmp against the same bytes made here by plain formatting.
//
// Run: report_screen_bench [sales ...] [runs]   (default 1000000 and 10000000 sales, 7 runs)
// KV_BENCH_PROGRAM names another build of the program to measure.
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/pty_session.h"

namespace {

using namespace ptybench;
using kvbench::sameBytes;

// The walk-in code: the table's customer 1 ("B1", "Customer number 1").
constexpr const char* kCode = "B1";
constexpr int kLongestWaitMs = 600'000;

// Cents as an amount's text with two decimals ("12.34", "0.05").
std::string centsText(std::int64_t cents) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%lld.%02lld", cents < 0 ? "-" : "",
                static_cast<long long>(std::llabs(cents) / 100),
                static_cast<long long>(std::llabs(cents) % 100));
  return text;
}

// The same with a floating "$" and thousands commas, right-aligned in `width`.
std::string moneyField(std::int64_t cents, std::size_t width) {
  std::string whole = std::to_string(std::llabs(cents) / 100);
  for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3)
    whole.insert(static_cast<std::size_t>(at), ",");
  char fraction[8];
  std::snprintf(fraction, sizeof fraction, ".%02lld",
                static_cast<long long>(std::llabs(cents) % 100));
  std::string text = std::string(cents < 0 ? "-" : "") + "$" + whole + fraction;
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// The sales file of `count` sales of the walk-in customer, and beside it the
// work file the screen's report must show and the printed report's sale lines.
void writeSales(const std::filesystem::path& shop, long count) {
  std::ofstream sales(shop / "salefile.dat", std::ios::binary | std::ios::trunc);
  std::ofstream work(shop.parent_path() / "expected_work.out", std::ios::binary | std::ios::trunc);
  std::ofstream printed(shop.parent_path() / "expected_lines.out",
                        std::ios::binary | std::ios::trunc);
  work << "   \r\n     DATE       SALES AMOUNT        TAXES         TOTAL SALES\r\n"
       << std::string(80, '=') << "\r\n";
  std::uint64_t seed = 88172645463325252ull;
  auto next = [&] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  // The totals: the sums of the cents the lines show.
  std::int64_t sums[3] = {0, 0, 0};
  std::string salesBlock, workBlock, printedBlock;
  for (long n = 0; n < count; ++n) {
    char date[16];
    std::snprintf(date, sizeof date, "%02d-%02d-%04d", static_cast<int>(next() % 12 + 1),
                  static_cast<int>(next() % 28 + 1), static_cast<int>(1990 + next() % 10));
    std::int64_t amount = static_cast<std::int64_t>(next() % 99'999 + 1);
    std::int64_t taxes = next() % 3 == 0 ? 0 : amount * 725 / 10'000;
    std::int64_t cents[3] = {amount, taxes, amount + taxes};
    std::string texts[3] = {centsText(cents[0]), centsText(cents[1]), centsText(cents[2])};
    salesBlock += std::string("\"") + kCode + "\",\"" + date + "\"," + texts[0] + "," + texts[1] +
                  "," + texts[2] + "\r\n";
    workBlock += "  " + std::string(date) + std::string(7, ' ') + texts[0] + std::string(11, ' ') +
                 texts[1] + std::string(11, ' ') + texts[2] + "\r\n";
    printedBlock += "       " + std::string(date) + "   " + moneyField(cents[0], 12) + "       " +
                    moneyField(cents[1], 8) + "     " + moneyField(cents[2], 14) + "\r\n";
    for (int k = 0; k < 3; ++k)
      sums[k] += cents[k];
    if (salesBlock.size() > (1 << 20)) {
      sales << salesBlock;
      work << workBlock;
      printed << printedBlock;
      salesBlock.clear();
      workBlock.clear();
      printedBlock.clear();
    }
  }
  sales << salesBlock;
  work << workBlock;
  printed << printedBlock;
  work << "   \r\n"
       << std::string(80, '=') << "\r\n"
       << std::string(5, ' ') << "TOTALS: " << std::string(5, ' ') << centsText(sums[0])
       << std::string(10, ' ') << centsText(sums[1]) << std::string(10, ' ') << centsText(sums[2])
       << "\r\n";
}

// Starts the program and answers the report selection up to the output
// choice: R, A, month 0 (the whole file), the walk-in code.
Session atOutputChoice(const std::string& shop) {
  Session s = startAtMainMenu(shop);
  auto step = [&](const std::string& keys, const std::string& shown) {
    send(s, keys);
    if (readUntil(s, shown, kLongestWaitMs) < 0) {
      std::fprintf(stderr, "the program did not show \"%s\"\n", shown.c_str());
      std::exit(1);
    }
    readUntilQuiet(s, 50);
  };
  step("r", "REPORT SELECTION");
  step("a", "Enter Month Number");
  step("0\r", "Enter Customer Code");
  step(std::string(kCode) + "\r", "[P]rinter or [S]creen");
  return s;
}

struct Run {
  double seconds = -1;
  double peakMegabytes = -1;
};

// S: the work file made and the viewer's first page shown. The work file is
// kept for the byte check when `keep` names a file.
Run screenRun(const std::string& shop, const std::string& keep) {
  Session s = atOutputChoice(shop);
  auto start = Clock::now();
  send(s, "s");
  Run run;
  if (readUntil(s, "TEMPFILE.DAT", kLongestWaitMs) >= 0) {
    run.seconds = millisecondsSince(start) / 1000;
    run.peakMegabytes = peakMegabytes(s.child);
    if (!keep.empty())
      std::filesystem::copy_file(shop + "/tempfile.dat", keep,
                                 std::filesystem::copy_options::overwrite_existing);
  }
  send(s, "\033");  // the viewer ends and deletes the work file
  readUntilQuiet(s, 200);
  stop(s);
  return run;
}

// P: report A printed to a plain lpt1, until the job holds `jobBytes` (or,
// when 0, until the file stops growing for two seconds); the job's size is left in `jobBytes`.
Run printedRun(const std::string& shop, std::uintmax_t& jobBytes) {
  std::filesystem::path lpt1 = shop + "/lpt1";
  std::filesystem::remove(lpt1);
  Session s = atOutputChoice(shop);
  auto start = Clock::now();
  send(s, "p");
  auto size = [&] {
    std::error_code error;
    std::uintmax_t n = std::filesystem::file_size(lpt1, error);
    return error ? 0 : n;
  };
  Run run;
  if (jobBytes == 0) {
    std::uintmax_t last = 0;
    auto since = Clock::now();
    while (millisecondsSince(since) < 2000 || size() == 0) {
      readSome(s, 10);
      if (size() != last) {
        last = size();
        since = Clock::now();
      }
    }
    jobBytes = last;
  } else {
    while (size() < jobBytes && millisecondsSince(start) < kLongestWaitMs)
      readSome(s, 1);
    run.seconds = millisecondsSince(start) / 1000;
    run.peakMegabytes = peakMegabytes(s.child);
  }
  readUntilQuiet(s, 200);
  stop(s);
  // The job's pages are not left to be written out while the next run goes
  // (the work file of a screen run is deleted at once, its pages dropped);
  // the first job is kept for the byte check.
  if (jobBytes > 0 && run.seconds >= 0)
    std::filesystem::remove(lpt1);
  return run;
}

// Whether the printed job holds the expected sale lines, byte for byte, from
// the first of them on.
bool printedLinesAsExpected(const std::string& job, const std::string& expected) {
  std::ifstream first(expected, std::ios::binary);
  std::string firstLine;
  std::getline(first, firstLine);
  std::ifstream in(job, std::ios::binary);
  std::string head(1 << 16, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  std::size_t at = head.find(firstLine);
  if (at == std::string::npos)
    return false;
  std::string command = "cmp -s -n " + std::to_string(std::filesystem::file_size(expected)) +
                        " -i " + std::to_string(at) + ":0 " + job + " " + expected;
  return std::system(command.c_str()) == 0;
}

std::vector<double> secondsOf(const std::vector<Run>& runs) {
  std::vector<double> values;
  for (const Run& r : runs)
    values.push_back(r.seconds);
  return values;
}

std::vector<double> peaksOf(const std::vector<Run>& runs) {
  std::vector<double> values;
  for (const Run& r : runs)
    values.push_back(r.peakMegabytes);
  return values;
}

void measure(const std::string& folder, long sales, int runs) {
  std::string shop = folder + "/shop";
  writeShop(shop, 20);
  writeSales(shop, sales);
  std::printf("\n%ld sales of one customer (%.1f MB sales file), median of %d runs\n", sales,
              static_cast<double>(std::filesystem::file_size(shop + "/salefile.dat")) / 1e6, runs);
  std::uintmax_t jobBytes = 0;
  printedRun(shop, jobBytes);  // the job's size, for the timed runs to wait for
  bool printedSame = printedLinesAsExpected(shop + "/lpt1", folder + "/expected_lines.out");
  std::filesystem::remove(shop + "/lpt1");
  std::vector<Run> screen, printed;
  for (int r = 0; r < runs; ++r) {
    // By turns, so that a busy moment of the machine falls on both alike.
    screen.push_back(screenRun(shop, r == 0 ? folder + "/work.out" : ""));
    printed.push_back(printedRun(shop, jobBytes));
  }
  bool screenSame = sameBytes(folder + "/work.out", folder + "/expected_work.out");
  double screenSeconds = median(secondsOf(screen)), printedSeconds = median(secondsOf(printed));
  double screenPeak = median(peaksOf(screen)), printedPeak = median(peaksOf(printed));
  std::printf("  on the screen (S to the first page): %7.3f s  %7.1f MB peak  (work file: %s)\n",
              screenSeconds, screenPeak, screenSame ? "same bytes" : "BYTES DIFFER");
  std::printf("  printed (P to the end of the job):   %7.3f s  %7.1f MB peak  (sale lines: %s)\n",
              printedSeconds, printedPeak, printedSame ? "same bytes" : "BYTES DIFFER");
  std::printf("  screen/printed: time %.2f, peak %.2f\n", ratio(screenSeconds, printedSeconds),
              ratio(screenPeak, printedPeak));
  std::filesystem::remove_all(shop);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> sizes;
  int runs = 7;
  for (int k = 1; k < argc; ++k)
    sizes.push_back(std::atol(argv[k]));
  if (sizes.size() >= 2 && sizes.back() < 100) {
    runs = static_cast<int>(sizes.back());
    sizes.pop_back();
  }
  if (sizes.empty())
    sizes = {1'000'000, 10'000'000};
  char pattern[] = "/tmp/kvbench-report-screen-XXXXXX";
  if (mkdtemp(pattern) == nullptr)
    return 1;
  removeAtExit(pattern);
  signal(SIGPIPE, SIG_IGN);
  std::printf("report A of one customer, the real program (%s) on a pseudo-terminal\n",
              programPath().c_str());
  for (long sales : sizes)
    measure(pattern, sales, runs);
  return 0;
}
