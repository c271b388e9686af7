// A program run on a pseudo-terminal of 80 x 25 for the benchmarks that
// measure the real program as a user's terminal sees it: the bytes it sends,
// when its first screen has arrived, and the processor time it takes.
// This process plays the terminal.
#pragma once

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
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/bench_support.h"

namespace ptybench {

using Clock = std::chrono::steady_clock;

inline double millisecondsSince(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

using kvbench::besideThis;
using kvbench::programPath;

struct Session {
  pid_t child = -1;
  int terminal = -1;  // the master side
  Clock::time_point started;
  std::string output;  // everything the program sent so far
  // Whether this terminal answers the question whether it keeps left and
  // right margins as xterm does ("yes"); else it stays silent, as terminals
  // without them may.
  bool answersAsXterm = false;
};

// The program's question about left and right margins, and xterm's answer.
inline constexpr std::string_view kSideMarginsQuestion = "\033[?69$p";
inline constexpr std::string_view kSideMarginsAnswer = "\033[?69;2$y";

// Starts `argv` in `directory` on a new 80 x 25 pseudo-terminal of type `term`.
inline Session start(const std::vector<std::string>& argv,
                     const std::string& directory,
                     const std::string& term = "xterm-256color",
                     bool answersAsXterm = false) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  std::fflush(stdout);
  std::fflush(stderr);
  Session session;
  session.answersAsXterm = answersAsXterm;
  session.started = Clock::now();
  session.child = forkpty(&session.terminal, nullptr, nullptr, &size);
  if (session.child < 0) {
    std::perror("forkpty");
    std::exit(1);
  }
  if (session.child == 0) {
    if (chdir(directory.c_str()) != 0)
      _exit(126);
    setenv("TERM", term.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return session;
}

// Reads what is there within `waitMs`; false when the program has ended.
inline bool readSome(Session& s, int waitMs, long* bytes = nullptr) {
  pollfd p{s.terminal, POLLIN, 0};
  if (poll(&p, 1, waitMs) <= 0)
    return true;
  char buffer[65536];
  ssize_t n = read(s.terminal, buffer, sizeof buffer);
  if (n <= 0)
    return false;
  std::size_t searchFrom = s.output.size() > 8 ? s.output.size() - 8 : 0;
  s.output.append(buffer, static_cast<std::size_t>(n));
  if (s.answersAsXterm && s.output.find(kSideMarginsQuestion, searchFrom) != std::string::npos) {
    if (write(s.terminal, kSideMarginsAnswer.data(), kSideMarginsAnswer.size()) < 0)
      std::perror("write to the pseudo-terminal");
  }
  if (bytes != nullptr)
    *bytes += n;
  return true;
}

// Reads until the output holds `text`; the milliseconds from the start, or -1.
inline double readUntil(Session& s, const std::string& text, int mostMs = 10000) {
  std::size_t searchFrom = 0;
  for (;;) {
    if (s.output.find(text, searchFrom) != std::string::npos)
      return millisecondsSince(s.started);
    searchFrom = s.output.size() > text.size() ? s.output.size() - text.size() : 0;
    if (millisecondsSince(s.started) > mostMs || !readSome(s, 50))
      return -1;
  }
}

// Reads until nothing came for `quietMs`; the bytes read.
inline long readUntilQuiet(Session& s, int quietMs = 150, int mostMs = 5000) {
  long bytes = 0;
  auto since = Clock::now();
  auto last = Clock::now();
  while (millisecondsSince(last) < quietMs && millisecondsSince(since) < mostMs) {
    long before = bytes;
    if (!readSome(s, quietMs, &bytes))
      break;
    if (bytes != before)
      last = Clock::now();
  }
  return bytes;
}

// Sends bytes as typed keys.
inline void send(Session& s, const std::string& bytes) {
  if (write(s.terminal, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    std::perror("write to the pseudo-terminal");
}

// Sends a key and counts the reply's bytes until the output is quiet.
inline long sendAndCount(Session& s, const std::string& key, int quietMs = 150) {
  readUntilQuiet(s, 50);
  send(s, key);
  return readUntilQuiet(s, quietMs);
}

// The bytes the program sends over `ms` milliseconds with no key typed.
inline long bytesOver(Session& s, int ms) {
  long bytes = 0;
  auto since = Clock::now();
  while (millisecondsSince(since) < ms) {
    int left = std::max(1, ms - static_cast<int>(millisecondsSince(since)));
    if (!readSome(s, left, &bytes))
      break;
  }
  return bytes;
}

// The child's processor time so far in milliseconds (its run time as the
// scheduler counts it, in nanoseconds; the program has one thread).
inline double cpuMilliseconds(pid_t child) {
  std::ifstream stat("/proc/" + std::to_string(child) + "/schedstat");
  double nanoseconds = -1;
  if (!(stat >> nanoseconds))
    return -1;
  return nanoseconds / 1e6;
}

// A field of /proc/PID/status ("VmHWM:", "voluntary_ctxt_switches:"), its
// number; -1 when the process has no such field.
inline double statusField(pid_t child, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(child) + "/status");
  std::string word;
  while (status >> word) {
    if (word == field) {
      double value = -1;
      status >> value;
      return value;
    }
  }
  return -1;
}

// The times the child has been woken so far: every switch to it, the ones
// after a sleep (voluntary) and the ones after being put aside.
inline double wakeUps(pid_t child) {
  return statusField(child, "voluntary_ctxt_switches:") +
         statusField(child, "nonvoluntary_ctxt_switches:");
}

// The child's peak resident memory so far, in megabytes.
inline double peakMegabytes(pid_t child) {
  return statusField(child, "VmHWM:") / 1024;
}

// Ends the program: SIGTERM, then SIGKILL when it does not end.
inline void stop(Session& s) {
  kill(s.child, SIGTERM);
  int status = 0;
  for (int i = 0; i < 100; ++i) {
    readSome(s, 0);
    if (waitpid(s.child, &status, WNOHANG) == s.child) {
      close(s.terminal);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(s.child, SIGKILL);
  waitpid(s.child, &status, 0);
  close(s.terminal);
}

inline void writeBytes(const std::filesystem::path& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
}

// A configured shop in `folder`: 600 customers, no sales yet (invoice 1000 next), and a help
// file of `helpLines` lines of 72 characters, each line different.
inline void writeShop(const std::filesystem::path& folder, int helpLines = 400) {
  std::filesystem::create_directories(folder);
  writeBytes(folder / "posdata.cfg",
             "\"Corner Computer Shop\"\r\n\"12 Main Street\"\r\n\"Springfield\"\r\n\"IL\"\r\n"
             "\"62701\"\r\n\"(217) 555-0100\"\r\n1000\r\n\"N\"\r\n\"1\"\r\n1\r\n.0725\r\n");
  writeBytes(folder / "POSMSG.DAT", "\"Thank you for your business, come again!\"\r\n");
  std::string customers;
  for (int k = 1; k <= 600; ++k) {
    std::string n = std::to_string(k);
    std::string fields[] = {std::string(1, static_cast<char>('A' + k % 26)) + n,
                            "Customer number " + n,
                            n + " Main Street",
                            "Springfield",
                            "IL",
                            "62701",
                            "(217) 555-0100",
                            "(217) 555-0199",
                            "486DX2/66"};
    std::string line;
    for (const std::string& f : fields)
      line += (line.empty() ? "\"" : ",\"") + f + "\"";
    customers += line + "\r\n";
  }
  writeBytes(folder / "custfile.dat", customers);
  writeBytes(folder / "invfile.dat", "1000\r\n");
  writeBytes(folder / "salefile.dat", "");
  std::string help;
  for (int i = 1; i <= helpLines; ++i) {
    std::string line = "Line " + std::to_string(i) + ": ";
    while (line.size() < 72)
      line +=
          std::string("the quick brown fox jumps over the lazy dog ").substr(0, 72 - line.size());
    std::rotate(line.begin() + 12, line.begin() + 12 + i % 20, line.end());
    help += line + "\r\n";
  }
  writeBytes(folder / "manual.doc", help);
}

// Starts the real program in `shop` and waits for its main menu.
inline Session startAtMainMenu(const std::string& shop,
                               const std::string& term = "xterm-256color",
                               bool answersAsXterm = false) {
  Session s = start({programPath()}, shop, term, answersAsXterm);
  if (readUntil(s, "Press Any Key") < 0) {
    std::fprintf(stderr, "the program showed no title screen\n");
    std::exit(1);
  }
  readUntilQuiet(s, 100);
  send(s, "x");
  if (readUntil(s, "ales Register") < 0) {
    std::fprintf(stderr, "the program showed no main menu\n");
    std::exit(1);
  }
  readUntilQuiet(s, 100);
  return s;
}

// Removes `folder` when the benchmark ends, also when it gives up early.
inline void removeAtExit(const std::string& folder) {
  static std::string toRemove;
  toRemove = folder;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(toRemove, ignored);
  });
}

inline double median(std::vector<double> values) {
  if (values.empty())
    return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

inline double ratio(double figure, double peer) {
  return peer > 0 ? figure / peer : 0;
}

}  // namespace ptybench
