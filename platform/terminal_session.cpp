// The terminal session: curses started and ended, the signals that must give
// the terminal back, the locale, and the monotonic clock.
#include "platform/terminal_platform.h"

#include <langinfo.h>
#include <linux/kd.h>
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>

#include "platform/terminal_internal.h"

namespace kv {

namespace {

// The keypad's numeric mode (DECKPNM), the mode terminals start in.
constexpr const char* kNumericKeypad = "\033>";

// ---- what the signal handlers need ------------------------------------------
// Filled while the program holds the terminal and read by the handlers,
// which may use only what is safe in a signal handler: the bytes that give
// the terminal back are made beforehand, the terminal modes of the shell
// kept from the start.

// Whether the program holds the terminal (curses on it, not handed over).
volatile std::sig_atomic_t terminalHeld = 0;
// Set when the program was stopped or continued: the terminal is taken again.
volatile std::sig_atomic_t retakeNeeded = 0;

// The bytes that give the terminal back: ordinary colours, the cursor to
// the bottom row and visible, the keypad numeric, the ordinary screen.
char restoreBytes[1024];
volatile std::sig_atomic_t restoreLength = 0;
// The terminal modes before curses started.
termios shellModes{};
bool shellModesKnown = false;
// The keyboard lamps of a virtual console before the program started; -1 when none.
volatile std::sig_atomic_t lampsToRestore = -1;

// Signals that end a process by default: each gives the terminal back first.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT,
                                  SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
// Signals a failed operation raises besides its error: caught and let go,
// so that the write fails with EPIPE or EFBIG and the program reports it.
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};

// The actions the program found, put back when the terminal is given back.
struct sigaction previousActions[NSIG];
bool handled[NSIG] = {};

bool faultSignal(int signalNumber) {
  return signalNumber == SIGSEGV || signalNumber == SIGBUS || signalNumber == SIGILL ||
         signalNumber == SIGFPE || signalNumber == SIGTRAP || signalNumber == SIGSYS;
}

// Writes bytes to the terminal from a signal handler; failures are ignored.
void writeFromHandler(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    ssize_t n = ::write(fd, bytes, count);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
}

// Gives the terminal back as the program found it; safe in a signal handler.
void giveTerminalBackNow() {
  if (!terminalHeld)
    return;
  terminalHeld = 0;
  if (lampsToRestore >= 0)
    ioctl(STDIN_FILENO, KDSKBLED, static_cast<unsigned long>(lampsToRestore));
  writeFromHandler(STDOUT_FILENO, restoreBytes, static_cast<std::size_t>(restoreLength));
  if (shellModesKnown)
    tcsetattr(STDIN_FILENO, TCSANOW, &shellModes);
}

// Ends the program by a signal: the terminal given back, a line on the
// error output, then the signal's own action (ending, with a core dump
// where it makes one), so that the parent sees how the program ended.
void endBySignal(int signalNumber, bool fromFault) {
  giveTerminalBackNow();
  endRunningCommandsNow();  // a printout not finished does not print afterwards
  const char message[] = "kassavander: ended by a signal\n";
  writeFromHandler(STDERR_FILENO, message, sizeof message - 1);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signalNumber, handled[signalNumber] ? &previousActions[signalNumber] : &action,
            nullptr);
  if (fromFault)
    return;  // the faulting instruction runs again and meets the previous action
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signalNumber);
  _exit(128 + signalNumber);  // the previous action was a handler that came back
}

extern "C" void onEndingSignal(int signalNumber, siginfo_t* info, void*) {
  bool fromFault = faultSignal(signalNumber) && info != nullptr && info->si_code > 0;
  endBySignal(signalNumber, fromFault);
}

// SIGTSTP: the terminal given back, the program stopped; when continued,
// the key wait takes the terminal again.
extern "C" void onStopSignal(int) {
  int savedErrno = errno;
  if (terminalHeld) {
    giveTerminalBackNow();
    retakeNeeded = 1;
  }
  struct sigaction stop {
  }, ours{};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &ours);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(SIGTSTP);  // stopped here until SIGCONT
  sigaction(SIGTSTP, &ours, nullptr);
  errno = savedErrno;
}

// SIGCONT (after SIGTSTP or SIGSTOP): the terminal is taken again with a full redraw.
extern "C" void onContinue(int) {
  if (terminalHeld)
    retakeNeeded = 1;
}

extern "C" void onIgnoredSignal(int) {}

// Installs a handler, keeping the action found; a signal the program was
// started with ignored (nohup, a background job) stays ignored: its action
// is put back at once (the signals are blocked while handlers are
// installed, and an ignored signal that came meanwhile is dropped).
void installHandler(int signalNumber, const struct sigaction& action) {
  if (sigaction(signalNumber, &action, &previousActions[signalNumber]) != 0)
    return;
  if (previousActions[signalNumber].sa_handler == SIG_IGN)
    sigaction(signalNumber, &previousActions[signalNumber], nullptr);
  else
    handled[signalNumber] = true;
}

// The signals that end the program, each blocking the others while it runs.
sigset_t endingSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kEndingSignals)
    sigaddset(&set, s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
    sigaddset(&set, s);
  return set;
}

void installSignalHandlers() {
  sigset_t all, previous;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous);
  struct sigaction ending {};
  ending.sa_sigaction = onEndingSignal;
  ending.sa_flags = SA_SIGINFO | SA_ONSTACK;
  ending.sa_mask = endingSignalSet();
  sigaddset(&ending.sa_mask, SIGTSTP);
  for (int s : kEndingSignals)
    installHandler(s, ending);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
    installHandler(s, ending);

  struct sigaction stop {};
  stop.sa_handler = onStopSignal;
  stop.sa_flags = SA_RESTART;
  sigemptyset(&stop.sa_mask);
  installHandler(SIGTSTP, stop);

  struct sigaction continued {};
  continued.sa_handler = onContinue;
  continued.sa_flags = SA_RESTART;
  sigemptyset(&continued.sa_mask);
  installHandler(SIGCONT, continued);

  struct sigaction ignored {};
  ignored.sa_handler = onIgnoredSignal;
  ignored.sa_flags = SA_RESTART;
  sigemptyset(&ignored.sa_mask);
  for (int s : kIgnoredSignals)
    installHandler(s, ignored);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void restoreDefaultSignals() {
  for (int s = 1; s < NSIG; ++s) {
    if (handled[s])
      sigaction(s, &previousActions[s], nullptr);
    handled[s] = false;
  }
}

// The bytes of a capability as the terminal is sent them (padding done).
std::string collectedBytes;
extern "C" int collectByte(int c) {
  collectedBytes.push_back(static_cast<char>(c));
  return c;
}
void appendCapability(const char* value) {
  if (capabilityPresent(value))
    tputs(value, 1, collectByte);
}

// Makes the bytes that give the terminal back, for a terminal of `rowCount` rows.
void prepareRestoreBytes(int rowCount) {
  collectedBytes.clear();
  // The whole terminal scrolls again (the screen output may keep a region set).
  char* region = tigetstr(const_cast<char*>("csr"));
  if (capabilityPresent(region))
    appendCapability(tiparm(region, 0, std::max(1, rowCount) - 1));
  appendCapability(tigetstr(const_cast<char*>("mgc")));  // and its whole width
  appendCapability(tigetstr(const_cast<char*>("sgr0")));
  char* address = tigetstr(const_cast<char*>("cup"));
  if (capabilityPresent(address))
    appendCapability(tiparm(address, std::max(0, rowCount - 1), 0));
  appendCapability(tigetstr(const_cast<char*>("cnorm")));
  appendCapability(tigetstr(const_cast<char*>("rmkx")));
  collectedBytes += kNumericKeypad;
  appendCapability(tigetstr(const_cast<char*>("rmcup")));
  sigset_t all, previous;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous);
  std::size_t length = std::min(collectedBytes.size(), sizeof restoreBytes);
  std::memcpy(restoreBytes, collectedBytes.data(), length);
  restoreLength = static_cast<std::sig_atomic_t>(length);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// Refuses a terminal the program cannot draw on: an unknown type, or one
// that cannot place the cursor (a dumb terminal, a printing one). Nothing
// is sent to it.
void checkTerminalType() {
  int status = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &status) != OK)
    throw std::runtime_error("the terminal type is unknown (TERM)");
  bool placesCursor = capabilityPresent(tigetstr(const_cast<char*>("cup"))) &&
                      tigetflag(const_cast<char*>("hc")) <= 0 &&
                      tigetflag(const_cast<char*>("os")) <= 0;
  del_curterm(cur_term);
  if (!placesCursor) {
    const char* type = std::getenv("TERM");
    throw std::runtime_error("the terminal cannot place the cursor (TERM=" +
                             std::string(type != nullptr ? type : "") + ")");
  }
}

// Makes the character type of the locale UTF-8, so every glyph can be shown.
// A character type already set to UTF-8 (the program takes the user's at
// its start) is kept as it is; nothing else of the locale is taken.
void useUtf8Locale() {
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0)
    return;
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
    std::setlocale(LC_CTYPE, "C.UTF-8");
}

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

}  // namespace

TerminalPlatform::TerminalPlatform() : decoder_(TerminalKeyCodes{}) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    throw std::runtime_error("the keyboard and screen must be a terminal");
  }
  useUtf8Locale();
  checkTerminalType();
  startCurses();
}

TerminalPlatform::~TerminalPlatform() {
  close();
}

// Starts curses: raw keys, no echo, the keypad, colours, our key codes. The
// signal handlers come first, so that curses keeps out of the signals.
void TerminalPlatform::startCurses() {
  shellModesKnown = tcgetattr(STDIN_FILENO, &shellModes) == 0;
  installSignalHandlers();
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) {
    restoreDefaultSignals();
    throw std::runtime_error("the terminal type is unknown (TERM)");
  }
  screen_ = screen;
  active_ = true;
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
  lampsToRestore = initialLedFlags_;
  prepareRestoreBytes(LINES);
  terminalHeld = 1;
  tooSmall_ = terminalTooSmall();
  redrawEverything(false);
  askForSideMargins();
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
  handTerminalOver();
  if (reprint)
    printScreenText(false);
  else if (keepScreenText)
    moveTerminalCursorTo(lastCursor_);
  active_ = false;
  delscreen(static_cast<SCREEN*>(screen_));
  screen_ = nullptr;
  restoreDefaultSignals();
}

// Ends curses for the time being (the shell, a stop, the end) and puts the
// keypad back in numeric mode: curses sends rmkx, which some descriptions
// lack (TERM=linux in a terminal emulator) while the program has sent its
// own keypad modes.
void TerminalPlatform::handTerminalOver() {
  endwin();
  if (!onVirtualConsole_) {
    ssize_t ignored = ::write(STDOUT_FILENO, kNumericKeypad, std::strlen(kNumericKeypad));
    (void)ignored;
  }
  terminalHeld = 0;
}

// Takes the terminal again after handTerminalOver: the program's terminal
// modes, its keypad mode and everything drawn again.
void TerminalPlatform::takeTerminalBack() {
  reset_prog_mode();
  terminalHeld = 1;
  if (numLock_)
    setNumLock(*numLock_);
  tooSmall_ = terminalTooSmall();
  redrawEverything();
}

// After a stop (SIGTSTP or SIGSTOP) and SIGCONT: the terminal may have been
// given back and written on by the shell; curses ends and starts again and
// everything is drawn anew.
void TerminalPlatform::takeTerminalBackAfterStop() {
  retakeNeeded = 0;
  endwin();
  takeTerminalBack();
}

bool TerminalPlatform::continuedAfterStop() {
  return retakeNeeded != 0;
}

// Whether the terminal has gone (hung up, closed): reads and writes on it
// fail at once from now on.
bool TerminalPlatform::terminalLost() {
  pollfd ends[2] = {{STDIN_FILENO, POLLIN, 0}, {STDOUT_FILENO, POLLOUT, 0}};
  if (::poll(ends, 2, 0) < 0)
    return false;
  for (const pollfd& end : ends) {
    if (end.revents & (POLLHUP | POLLERR | POLLNVAL))
      return true;
  }
  return false;
}

// While the program waits for a printer or the drawer: a terminal that has
// gone ends the program as a hang-up does (the sale is on file, the printout
// kept under unprinted/), within a device step.
void TerminalPlatform::checkTerminal() {
  if (active_ && terminalHeld && terminalLost())
    endAsHungUp();
}

// Ends the program as a hang-up does, even where the hang-up signal is ignored.
void TerminalPlatform::endAsHungUp() {
  handled[SIGHUP] = false;
  endBySignal(SIGHUP, false);
  _exit(128 + SIGHUP);
}

// The bytes that give the terminal back, again for the terminal's new size.
void TerminalPlatform::terminalResized() {
  prepareRestoreBytes(LINES);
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
  return pcTicksOf(now);
}

// The time of a tick from the moment the coarse clock reaches it, with a
// margin of the coarse clock's step, so that a wait until then finds the tick
// counted (and does not wake again at once to find it).
int TerminalPlatform::millisecondsUntilTick(std::int64_t tick) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  if (pcTicksOf(now) >= tick)
    return 0;
  timespec step{};
  clock_getres(CLOCK_MONOTONIC_COARSE, &step);
  std::int64_t at = pcTickStartNanoseconds(tick);
  std::int64_t nowNs = static_cast<std::int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
  std::int64_t stepNs =
      static_cast<std::int64_t>(step.tv_sec) * kNanosecondsPerSecond + step.tv_nsec;
  std::int64_t left = at - nowNs + stepNs;
  constexpr std::int64_t kNanosecondsPerMillisecond = 1'000'000;
  constexpr std::int64_t kMostMilliseconds = 3'600'000;
  return static_cast<int>(std::min(
      kMostMilliseconds, (left + kNanosecondsPerMillisecond - 1) / kNanosecondsPerMillisecond));
}

DateTime TerminalPlatform::now() {
  return localDateTime();
}

}  // namespace kv
