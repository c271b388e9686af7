// The viewer's search against grep on the same 20,000-line file, in the
// same run: F3, the text, Enter (and Esc) in the help window, against
// `grep -i -n` started as its own process. Two files: one with the text on
// line 16382, the last line the viewer shows; one with it on line 20,000
// only, past what the viewer shows, so the viewer searches every line it can
// and says "Match not found!". The ratio viewer / grep is printed at the end.
//
// The files are written once into a temporary directory under /tmp, which
// is removed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "widgets/text_viewer.h"
#include "app/program.h"
#include "screen/console.h"
#include "platform/headless_platform.h"

extern char** environ;

namespace {

constexpr int kF3 = 61;
constexpr int kHelpAttribute = 0x1E;
constexpr const char* kFoundFile = "needle16382.txt";
constexpr const char* kPastFile = "needle20000.txt";

kv::HeadlessPlatform machine;

std::string numberedLine(long number) {
  char line[96];
  std::snprintf(line, sizeof line,
                "Line %05ld of The Benchmark Text, Mixed Case, With A Few Words More.\r\n", number);
  return line;
}

// Twenty thousand lines; line `needleLine` holds the text searched for.
void writeLines(const std::string& name, long needleLine) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  for (long i = 1; i <= 20000; ++i)
    out << (i == needleLine ? std::string("Here, at last, stands the Needle of the file.\r\n")
                            : numberedLine(i));
}

// A search in the help window; `more` are the keys after the search text.
void searchInViewer(const std::string& name, const std::string& more) {
  kv::resetTextViewer();
  machine.pressExtended(kF3);
  machine.type("needle\r" + more);
  kv::moveCursor(3, 3);
  kv::viewTextFile(name, 74, 19, kHelpAttribute);
}

// The text of row `row` of the screen last presented.
std::string presentedRow(int row) {
  std::string text;
  for (int column = 1; column <= kv::kScreenColumns; ++column)
    text +=
        static_cast<char>(machine.presented[(row - 1) * kv::kScreenColumns + column - 1] & 0xFF);
  return text;
}

// Whether the screen shows `text` once the search has ended (the viewing
// is left waiting for a key that is not there).
bool searchShows(const std::string& name, const std::string& text) {
  kv::resetProgram();
  try {
    searchInViewer(name, "");
  } catch (const kv::ScriptExhausted&) {
  }
  bool shown = false;
  for (int row = 1; row <= kv::kScreenRows; ++row)
    shown = shown || presentedRow(row).find(text) != std::string::npos;
  kv::resetProgram();
  return shown;
}

// Runs grep -i -n on the file, its output to grep.out; its exit status.
int runGrep(const std::string& name) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "grep.out",
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> words = {"grep", "-i", "-n", "needle", name};
  std::vector<char*> argv;
  for (std::string& w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  int status = -1;
  if (posix_spawnp(&child, "grep", &actions, nullptr, argv.data(), environ) == 0)
    waitpid(child, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return status;
}

void BM_ViewerSearch_Line16382(benchmark::State& state) {
  for (auto _ : state)
    searchInViewer(kFoundFile, "\x1b");
}
void BM_Grep_Line16382(benchmark::State& state) {
  for (auto _ : state)
    runGrep(kFoundFile);
}
void BM_ViewerSearch_NotFoundPastLine16382(benchmark::State& state) {
  for (auto _ : state)
    searchInViewer(kPastFile, "x\x1b");
}
void BM_Grep_Line20000(benchmark::State& state) {
  for (auto _ : state)
    runGrep(kPastFile);
}

BENCHMARK(BM_ViewerSearch_Line16382)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Grep_Line16382)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewerSearch_NotFoundPastLine16382)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Grep_Line20000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The console report, keeping each benchmark's real time for the ratios.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  RecordingReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration)
        milliseconds[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> milliseconds;
};

void printRatio(const RecordingReporter& report,
                const char* what,
                const std::string& viewer,
                const std::string& grep) {
  auto v = report.milliseconds.find(viewer), g = report.milliseconds.find(grep);
  if (v == report.milliseconds.end() || g == report.milliseconds.end())
    return;
  std::printf("%s: viewer %.3f ms, grep -i -n %.3f ms, viewer / grep = %.2f\n", what, v->second,
              g->second, v->second / g->second);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  char pattern[] = "/tmp/kvbench-search-XXXXXX";
  if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0)
    return 1;
  kv::setPlatform(&machine);
  writeLines(kFoundFile, 16382);
  writeLines(kPastFile, 20000);
  if (!searchShows(kFoundFile, "Needle of the file") ||
      !searchShows(kPastFile, "Match not found!") || runGrep(kFoundFile) != 0) {
    std::fprintf(stderr, "the searches do not end as expected\n");
    return 1;
  }
  RecordingReporter report;
  benchmark::RunSpecifiedBenchmarks(&report);
  benchmark::Shutdown();
  printRatio(report, "text on line 16382 (the last the viewer shows)", "BM_ViewerSearch_Line16382",
             "BM_Grep_Line16382");
  printRatio(report, "text on line 20000 (viewer: not found in its 16382 lines)",
             "BM_ViewerSearch_NotFoundPastLine16382", "BM_Grep_Line20000");
  kv::setPlatform(nullptr);
  std::filesystem::remove_all(pattern);
  return 0;
}
