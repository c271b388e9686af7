// The bytes the terminal backend sends for one key: the real terminal
// platform runs in a child process on a pseudo-terminal (xterm-256color,
// 80 x 25), showing the help window of the viewer on a text file or typing
// into a typed-value field; this process is the terminal. It waits until the
// output is quiet, sends one key and counts the bytes that come back until
// the output is quiet again. Also the processor time the child takes while
// it waits for a key.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "accessories/text_viewer.h"
#include "app/program.h"
#include "console/console.h"
#include "platform/terminal_platform.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kQuietMilliseconds = 200;
constexpr int kMostMilliseconds = 5000;
constexpr int kRepeats = 10;
constexpr const char* kDown = "\033OB";  // Down with the keypad in application mode
constexpr int kHelpAttribute = 0x1E;

// The program's side: a driver running on the real terminal platform.
struct Session {
  pid_t child = -1;
  int terminal = -1;  // the pseudo-terminal's master side
};

// Starts `driver` in a child on a new 80 x 25 pseudo-terminal.
Session startSession(const std::function<void()>& driver) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  std::fflush(stdout);
  std::fflush(stderr);
  Session session;
  session.child = forkpty(&session.terminal, nullptr, nullptr, &size);
  if (session.child < 0) {
    std::perror("forkpty");
    std::exit(1);
  }
  if (session.child == 0) {
    setenv("TERM", "xterm-256color", 1);
    int status = 0;
    try {
      kv::TerminalPlatform terminal;
      kv::setPlatform(&terminal);
      kv::resetProgram();
      driver();
      terminal.close();
    } catch (...) {
      status = 2;
    }
    _exit(status);
  }
  return session;
}

// What came back after a key.
struct Reply {
  long bytes = 0;
  double firstByteMs = -1;  // from the key to the first byte of the reply
};

// Reads the terminal's output until nothing came for the quiet time.
Reply readUntilQuiet(int terminal, Clock::time_point since) {
  Reply reply;
  auto lastOutput = Clock::now();
  char buffer[65536];
  for (;;) {
    auto now = Clock::now();
    auto quietFor = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastOutput).count();
    auto total = std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count();
    if (quietFor >= kQuietMilliseconds || total >= kMostMilliseconds)
      return reply;
    pollfd p{terminal, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(kQuietMilliseconds - quietFor)) <= 0)
      continue;
    ssize_t n = read(terminal, buffer, sizeof buffer);
    if (n <= 0)
      return reply;  // the child has ended
    if (reply.firstByteMs < 0)
      reply.firstByteMs = std::chrono::duration<double, std::milli>(Clock::now() - since).count();
    reply.bytes += n;
    lastOutput = Clock::now();
  }
}

// Sends a key's bytes and counts the reply.
Reply sendKey(int terminal, const std::string& bytes) {
  auto since = Clock::now();
  if (write(terminal, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    return {};
  return readUntilQuiet(terminal, since);
}

// The child's processor time in clock ticks (user + system).
long cpuTicks(pid_t child) {
  std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  std::size_t end = text.rfind(')');
  if (end == std::string::npos)
    return -1;
  std::vector<std::string> fields;
  std::size_t at = end + 2;
  while (at < text.size()) {
    std::size_t space = text.find(' ', at);
    fields.push_back(text.substr(at, space - at));
    if (space == std::string::npos)
      break;
    at = space + 1;
  }
  // Fields from the state on: utime and stime are the 12th and 13th.
  return fields.size() > 12 ? std::stol(fields[11]) + std::stol(fields[12]) : -1;
}

// Percent of one processor the child takes over half a second of waiting.
double idleCpuPercent(pid_t child) {
  long before = cpuTicks(child);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  long after = cpuTicks(child);
  if (before < 0 || after < 0)
    return -1;
  return 100.0 * static_cast<double>(after - before) / static_cast<double>(sysconf(_SC_CLK_TCK)) /
         0.5;
}

// Ends the session with its leaving key, or by a kill when it does not end.
void endSession(Session& session, const std::string& leavingKey) {
  sendKey(session.terminal, leavingKey);
  int status = 0;
  for (int i = 0; i < 100; ++i) {
    if (waitpid(session.child, &status, WNOHANG) == session.child) {
      close(session.terminal);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::fprintf(stderr, "the driver did not end; killed\n");
  kill(session.child, SIGKILL);
  waitpid(session.child, &status, 0);
  close(session.terminal);
}

// Prints the figures of one key: the first press and the spread of the next ones.
void measureKey(Session& session, const char* what, const std::string& key) {
  Reply first = sendKey(session.terminal, key);
  std::vector<long> bytes;
  std::vector<double> latency;
  for (int i = 0; i < kRepeats; ++i) {
    Reply r = sendKey(session.terminal, key);
    bytes.push_back(r.bytes);
    latency.push_back(r.firstByteMs);
  }
  std::sort(bytes.begin(), bytes.end());
  std::sort(latency.begin(), latency.end());
  std::printf(
      "%s: first %ld bytes (reply after %.2f ms); next %d: min %ld, median %ld, max %ld "
      "bytes, median reply after %.2f ms\n",
      what, first.bytes, first.firstByteMs, kRepeats, bytes.front(), bytes[bytes.size() / 2],
      bytes.back(), latency[latency.size() / 2]);
}

// Eighty characters of text, different on every line.
void writeTextFile(const std::string& name) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  for (int i = 1; i <= 400; ++i) {
    std::string line = "Line " + std::to_string(i) + ": ";
    while (line.size() < 72)
      line += std::string("the quick brown fox jumps ").substr(0, 72 - line.size());
    std::rotate(line.begin() + 10, line.begin() + 10 + i % 20, line.end());
    out << line << "\r\n";
  }
}

void measureViewer() {
  writeTextFile("bench.txt");
  Session session = startSession([] {
    kv::setColor(0, 9);
    kv::clearScreen();
    kv::moveCursor(3, 3);
    kv::viewTextFile("bench.txt", 74, 19, kHelpAttribute);
  });
  Reply screen = readUntilQuiet(session.terminal, Clock::now());
  if (screen.bytes == 0) {
    std::fprintf(stderr, "viewer: the driver showed nothing\n");
    std::exit(1);
  }
  std::printf("viewer: first screen %ld bytes\n", screen.bytes);
  std::printf("viewer: waiting for a key takes %.0f%% of a processor\n",
              idleCpuPercent(session.child));
  measureKey(session, "viewer: one Down", kDown);
  endSession(session, "\033");
}

void measureField() {
  Session session = startSession([] {
    kv::setColor(0, 15);
    kv::clearScreen();
    kv::putTextAt(5, 10, "Customer Name: ", false);
    kv::readFieldText();
  });
  Reply screen = readUntilQuiet(session.terminal, Clock::now());
  if (screen.bytes == 0) {
    std::fprintf(stderr, "typed field: the driver showed nothing\n");
    std::exit(1);
  }
  std::printf("typed field: first screen %ld bytes\n", screen.bytes);
  std::printf("typed field: waiting for a key takes %.0f%% of a processor\n",
              idleCpuPercent(session.child));
  measureKey(session, "typed field: one typed character", "x");
  endSession(session, "\r");
}

}  // namespace

int main() {
  char pattern[] = "/tmp/kvbench-terminal-XXXXXX";
  if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0)
    return 1;
  signal(SIGPIPE, SIG_IGN);
  std::printf("terminal: xterm-256color, 80 x 25; quiet after %d ms without output\n",
              kQuietMilliseconds);
  measureViewer();
  measureField();
  std::filesystem::remove_all(pattern);
  return 0;
}
