// The terminal session: curses started and ended, the signals that must give
// the terminal back, the locale, and the monotonic clock.
#include "platform/terminal_platform.h"

#include <langinfo.h>
#include <linux/kd.h>
#include <ncursesw/curses.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "platform/terminal_internal.h"

namespace kv {

namespace {

// Whether curses owns the terminal (read by the signal handler).
volatile std::sig_atomic_t cursesActive = 0;

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT};

// Gives the terminal back and ends the program on a signal that ends it.
extern "C" void restoreTerminalAndExit(int signalNumber) {
  if (cursesActive) {
    cursesActive = 0;
    writeNormalAttributes();  // the colours the program drew with end here
    endwin();
  }
  const char message[] = "kassavander: ended by a signal\n";
  ssize_t ignored = ::write(STDERR_FILENO, message, sizeof message - 1);
  (void)ignored;
  _exit(128 + signalNumber);
}

void installSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = restoreTerminalAndExit;
  sigemptyset(&action.sa_mask);
  for (int s : kEndingSignals)
    sigaddset(&action.sa_mask, s);
  for (int s : kEndingSignals)
    sigaction(s, &action, nullptr);
}

void restoreDefaultSignals() {
  for (int s : kEndingSignals)
    std::signal(s, SIG_DFL);
}

// Makes the character type of the locale UTF-8, so every glyph can be shown.
void useUtf8Locale() {
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
    std::setlocale(LC_CTYPE, "C.UTF-8");
}

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

// PC timer ticks (18.2 a second) in a monotonic time.
std::int64_t ticksOf(const timespec& t) {
  std::int64_t tenTimesTicks = static_cast<std::int64_t>(t.tv_sec) * 182;
  std::int64_t rest = (tenTimesTicks % 10) * kNanosecondsPerSecond + t.tv_nsec * 182;
  return tenTimesTicks / 10 + rest / (10 * kNanosecondsPerSecond);
}

}  // namespace

TerminalPlatform::TerminalPlatform() : decoder_(TerminalKeyCodes{}) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    throw std::runtime_error("the keyboard and screen must be a terminal");
  }
  useUtf8Locale();
  startCurses();
}

TerminalPlatform::~TerminalPlatform() {
  close();
}

// Starts curses: raw keys, no echo, the keypad, colours, our key codes.
void TerminalPlatform::startCurses() {
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr)
    throw std::runtime_error("the terminal type is unknown (TERM)");
  screen_ = screen;
  cursesActive = 1;
  active_ = true;
  installSignalHandlers();
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  set_escdelay(25);
  setUpColours();
  decoder_ = KeyDecoder(lookUpKeyCodes());
  onVirtualConsole_ = isVirtualConsole();
  if (onVirtualConsole_) {
    char flags = 0;
    if (ioctl(STDIN_FILENO, KDGKBLED, &flags) == 0) {
      initialLedFlags_ = static_cast<unsigned char>(flags);
    }
  }
  tooSmall_ = terminalTooSmall();
  redrawEverything();
}

// Whether the terminal switches to a screen of its own while curses runs
// (and so shows the old contents again when curses ends).
bool TerminalPlatform::switchesAlternateScreen() const {
  return capabilityPresent(tigetstr(const_cast<char*>("rmcup")));
}

void TerminalPlatform::close(bool keepScreenText) {
  if (!active_)
    return;
  if (onVirtualConsole_ && initialLedFlags_ >= 0) {
    ioctl(STDIN_FILENO, KDSKBLED, static_cast<unsigned long>(initialLedFlags_));
  }
  bool reprint = keepScreenText && switchesAlternateScreen();
  handOverToCurses();
  curs_set(1);
  refresh();
  endwin();
  if (reprint)
    printScreenText(false);
  else if (keepScreenText)
    moveTerminalCursorTo(lastCursor_);
  cursesActive = 0;
  active_ = false;
  delscreen(static_cast<SCREEN*>(screen_));
  screen_ = nullptr;
  restoreDefaultSignals();
}

// After curses has ended on a terminal without a screen of its own, puts
// the cursor back where the program left it (curses leaves it at the
// bottom), so what follows is written below the program's last text.
void TerminalPlatform::moveTerminalCursorTo(const CursorState& cursor) const {
  char* address = tigetstr(const_cast<char*>("cup"));
  if (!capabilityPresent(address))
    return;
  int row = std::clamp(cursor.row, 1, kScreenHeight);
  int column = std::clamp(cursor.column, 1, kScreenWidth);
  putp(tiparm(address, row - 1, column - 1));
  std::fflush(stdout);
}

// The coarse monotonic clock (fine to a few milliseconds, far finer than a
// tick) is read at every key poll, at a fraction of the exact clock's cost.
std::int64_t TerminalPlatform::ticks() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return ticksOf(now);
}

DateTime TerminalPlatform::now() {
  std::time_t seconds = std::time(nullptr);
  std::tm local{};
  localtime_r(&seconds, &local);
  return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour,        local.tm_min,     local.tm_sec};
}

}  // namespace kv
