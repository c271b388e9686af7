// What the real program sends to a terminal and the processor time it takes
// while it waits, measured as a user's terminal sees it: the program runs on
// a pseudo-terminal (xterm-256color, 80 x 25) and this process is the
// terminal. Each figure stands beside the same work done by a peer on the
// same pseudo-terminal: vim in insert mode for a typed character, less for
// one line down and for waiting, the digits that change for the clock.
// KV_BENCH_PROGRAM names another build of the program to measure.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/pty_session.h"

namespace {

using namespace ptybench;

constexpr int kRepeats = 25;
constexpr const char* kDown = "\033OB";  // Down with the keypad in application mode

// The bytes of each of kRepeats presses of `key`: the median, the least and
// the most (a line down must stay small on every row, not only on most of
// them). The most leaves out a press whose reply holds the clock's tick
// (the program's clock on row 2 from column 65 on), which is not the key's.
struct KeyBytes {
  double median = -1;
  double least = -1;
  double most = -1;
};

KeyBytes measureKey(Session& s, const std::string& key) {
  std::vector<double> bytes;
  double most = 0;
  sendAndCount(s, key);  // the first press may draw more (a mode, a cursor shape)
  for (int i = 0; i < kRepeats; ++i) {
    long n = sendAndCount(s, key);
    bytes.push_back(static_cast<double>(n));
    std::string reply = s.output.substr(s.output.size() - static_cast<std::size_t>(n));
    bool clockTick =
        reply.find("\033[2;6") != std::string::npos || reply.find("\033[2;7") != std::string::npos;
    if (!clockTick)
      most = std::max(most, static_cast<double>(n));
  }
  KeyBytes result;
  result.median = median(bytes);
  result.least = *std::min_element(bytes.begin(), bytes.end());
  result.most = most;
  return result;
}

void print(const char* what, const KeyBytes& figure, const char* peerName, const KeyBytes& peer) {
  std::printf(
      "%-36s %5.0f bytes (least %3.0f, most %3.0f)   %-26s %5.0f bytes (least %3.0f, most %3.0f)   "
      "ratio %.2f\n",
      what, figure.median, figure.least, figure.most, peerName, peer.median, peer.least, peer.most,
      ratio(figure.median, peer.median));
}

// One typed character in the register's code field; vim in insert mode.
void typedCharacter(const std::string& shop) {
  Session s = startAtMainMenu(shop, "xterm-256color", true);
  send(s, "s");
  readUntil(s, "CASH REGISTER SCREEN");
  readUntilQuiet(s, 200);
  KeyBytes program = measureKey(s, "A");
  stop(s);

  if (access("/usr/bin/vim", X_OK) != 0) {
    print("one typed character (register code)", program, "vim (not installed)", KeyBytes{});
    return;
  }
  Session vim = start({"/usr/bin/vim", "-u", "NONE", "-i", "NONE", "-N", "-n", "typed.txt"}, shop);
  readUntilQuiet(vim, 500);
  send(vim, "i");
  readUntilQuiet(vim, 200);
  KeyBytes peer = measureKey(vim, "A");
  send(vim, "\033:q!\r");
  stop(vim);
  print("one typed character (register code)", program, "vim in insert mode", peer);
}

// One Down in the help viewer on a terminal of type `term`: one that
// answers, as xterm does, that it keeps left and right margins, or one that
// stays silent (as tmux does, whatever the terminal type inside it).
KeyBytes programDown(const std::string& shop, const std::string& term, bool answersAsXterm) {
  Session s = startAtMainMenu(shop, term, answersAsXterm);
  send(s, "h");
  readUntil(s, "Line 1:");
  readUntilQuiet(s, 300);
  KeyBytes program = measureKey(s, kDown);
  stop(s);
  return program;
}

// One Down in the help viewer; one line down in less on the same file.
void viewerDown(const std::string& shop) {
  struct Terminal {
    const char* what;
    const char* term;
    bool answers;
  };
  const Terminal terminals[] = {
      {"one Down in the viewer (help)", "xterm-256color", true},
      {"  the same, xterm-256color, silent", "xterm-256color", false},
      {"  the same, tmux-256color, silent", "tmux-256color", false},
  };
  KeyBytes peer;
  const char* peerName = "less (not installed)";
  if (access("/usr/bin/less", X_OK) == 0) {
    Session less = start({"/usr/bin/less", "manual.doc"}, shop);
    readUntil(less, "Line 1:");
    readUntilQuiet(less, 300);
    peer = measureKey(less, kDown);
    send(less, "q");
    stop(less);
    peerName = "less, one line down";
  }
  for (const Terminal& t : terminals)
    print(t.what, programDown(shop, t.term, t.answers), peerName, peer);
}

// Wake-ups and processor time a second while a program waits for a key,
// each the median of kWaitWindows windows of a second.
struct Waiting {
  double wakeUps = -1;
  double cpuMs = -1;
};
constexpr int kWaitWindows = 7;

Waiting measureWaiting(Session& s) {
  std::vector<double> wakes, cpu;
  bytesOver(s, 300);
  for (int w = 0; w < kWaitWindows; ++w) {
    double wakesBefore = wakeUps(s.child);
    double cpuBefore = cpuMilliseconds(s.child);
    auto since = Clock::now();
    bytesOver(s, 1000);
    double seconds = millisecondsSince(since) / 1000;
    wakes.push_back((wakeUps(s.child) - wakesBefore) / seconds);
    cpu.push_back((cpuMilliseconds(s.child) - cpuBefore) / seconds);
  }
  return {median(wakes), median(cpu)};
}

void printWaiting(const char* what, const Waiting& w, const Waiting& less, const Waiting& floor) {
  std::printf(
      "%-34s %4.1f wake-ups %5.3f ms   less: %4.1f %5.3f ms   clock floor: %4.1f %5.3f ms\n", what,
      w.wakeUps, w.cpuMs, less.wakeUps, less.cpuMs, floor.wakeUps, floor.cpuMs);
}

// The clock's bytes a second on the main menu, and the wake-ups and the
// processor time of waiting at the menu, at the register's code and in the
// help viewer once its file is indexed; less waiting on the same file beside them.
void clockAndIdle(const std::string& shop) {
  // The floor: a bare program that only wakes once a second to write a digit.
  Session bare = start({besideThis("clock_peer")}, shop);
  Waiting floor = measureWaiting(bare);
  send(bare, "q");
  stop(bare);
  Waiting peer;
  if (access("/usr/bin/less", X_OK) == 0) {
    Session less = start({"/usr/bin/less", "manual.doc"}, shop);
    readUntil(less, "Line 1:");
    peer = measureWaiting(less);
    send(less, "q");
    stop(less);
  }

  Session s = startAtMainMenu(shop, "xterm-256color", true);
  bytesOver(s, 1100);
  constexpr int kSeconds = 5;
  long bytes = bytesOver(s, kSeconds * 1000);
  // The peer: the clock's one changed digit, with the cursor moved there
  // and back as an 80 x 25 terminal needs it ("\033[2;72H" 7 bytes, the
  // digit, "\033[21;1H" 7 bytes).
  constexpr double kOneDigit = 15;
  double perSecond = static_cast<double>(bytes) / kSeconds;
  std::printf(
      "%-36s %5.1f bytes a second                 %-26s %5.0f bytes            ratio %.2f\n",
      "the clock on the main menu", perSecond, "one digit, moved to", kOneDigit,
      ratio(perSecond, kOneDigit));
  std::printf(
      "\nwaiting for a key, a second (median of %d seconds; less waiting on the help file, and\n"
      "the floor of a clock: a bare program woken once a second to write one digit):\n",
      kWaitWindows);
  printWaiting("at the main menu", measureWaiting(s), peer, floor);
  send(s, "s");
  readUntil(s, "CASH REGISTER SCREEN");
  readUntilQuiet(s, 200);
  printWaiting("at the register's code", measureWaiting(s), peer, floor);
  stop(s);
  s = startAtMainMenu(shop, "xterm-256color", true);
  send(s, "h");
  readUntil(s, "Line 1:");
  bytesOver(s, 1000);  // the 400 lines indexed in the background
  printWaiting("in the viewer, its file indexed", measureWaiting(s), peer, floor);
  stop(s);
}

}  // namespace

int main() {
  char pattern[] = "/tmp/kvbench-terminal-XXXXXX";
  if (mkdtemp(pattern) == nullptr)
    return 1;
  removeAtExit(pattern);
  signal(SIGPIPE, SIG_IGN);
  std::string shop = std::string(pattern) + "/shop";
  writeShop(shop);
  std::printf(
      "the real program (%s) on a pseudo-terminal: xterm-256color, 80 x 25,\n"
      "answering the program's question about left and right margins as xterm does\n"
      "(except where said)\n",
      programPath().c_str());
  std::printf(
      "key figures: median, least and most of %d presses, each counted until 150 ms pass "
      "quietly\n\n",
      kRepeats);
  typedCharacter(shop);
  viewerDown(shop);
  clockAndIdle(shop);
  std::filesystem::remove_all(pattern);
  return 0;
}
