#include "platform/terminal_platform.h"

#include <fcntl.h>
#include <langinfo.h>
#include <linux/kd.h>
#include <ncursesw/curses.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/cp437.h"

namespace kv {

namespace {

// ---- the session and its signals ----------------------------------------

// Whether curses owns the terminal (read by the signal handler).
volatile std::sig_atomic_t cursesActive = 0;

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT};

// Gives the terminal back and ends the program on a signal that ends it.
extern "C" void restoreTerminalAndExit(int signalNumber) {
  if (cursesActive) {
    cursesActive = 0;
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

// ---- colours --------------------------------------------------------------

constexpr int kScreenWidth = kScreenColumns;
constexpr int kScreenHeight = kScreenRows;

// The index of the cell at 0-based (row, column) in screen memory.
std::size_t cellIndex(int row, int column) {
  return static_cast<std::size_t>(row * kScreenWidth + column);
}

// Curses colour numbers of the PC colours 0-7 (curses counts in ANSI order).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// The curses colour of PC colour 0-15 on a 16-colour terminal.
short cursesColour16(int pcColour) {
  return static_cast<short>(kCursesColour[pcColour & 7] + ((pcColour & 8) ? 8 : 0));
}

short pairFor16(int foreground, int background) {
  return static_cast<short>(1 + foreground * 8 + background);
}

short pairFor8(int foreground, int background) {
  return static_cast<short>((foreground & 7) * 8 + background);
}

// How one cell is drawn.
struct CellLook {
  wchar_t glyph;
  attr_t attributes;
  short pair;
};

CellLook lookOf(std::uint16_t word, bool sixteen, bool eight) {
  int code = word & 0xFF;
  int attribute = word >> 8;
  int foreground = attribute & 0x0F;
  int background = (attribute >> 4) & 0x07;
  CellLook look{static_cast<wchar_t>(cp437Glyph(static_cast<unsigned char>(code))), A_NORMAL, 0};
  if (attribute & 0x80)
    look.attributes |= A_BLINK;
  if (sixteen) {
    look.pair = pairFor16(foreground, background);
  } else if (eight) {
    if (foreground & 8)
      look.attributes |= A_BOLD;
    look.pair = pairFor8(foreground, background);
    if (look.pair == 0) {
      // Pair 0 is the terminal's own: black on black is drawn as a blank in
      // white on black, dark grey on black as light grey.
      if (foreground == 0)
        look.glyph = L' ';
      look.attributes &= ~A_BOLD;
      look.pair = pairFor8(7, 0);
    }
  } else {
    if (foreground & 8)
      look.attributes |= A_BOLD;
    if (background != 0)
      look.attributes |= A_REVERSE;
  }
  return look;
}

// ---- key codes -----------------------------------------------------------

struct StandardKeyCode {
  TerminalKey key;
  int code;
};

constexpr StandardKeyCode kStandardKeyCodes[] = {
    {TerminalKey::Up, KEY_UP},
    {TerminalKey::Down, KEY_DOWN},
    {TerminalKey::Left, KEY_LEFT},
    {TerminalKey::Right, KEY_RIGHT},
    {TerminalKey::Home, KEY_HOME},
    {TerminalKey::End, KEY_END},
    {TerminalKey::Insert, KEY_IC},
    {TerminalKey::Delete, KEY_DC},
    {TerminalKey::PageUp, KEY_PPAGE},
    {TerminalKey::PageDown, KEY_NPAGE},
    {TerminalKey::ShiftUp, KEY_SR},
    {TerminalKey::ShiftDown, KEY_SF},
    {TerminalKey::ShiftLeft, KEY_SLEFT},
    {TerminalKey::ShiftRight, KEY_SRIGHT},
    {TerminalKey::ShiftHome, KEY_SHOME},
    {TerminalKey::ShiftEnd, KEY_SEND},
    {TerminalKey::ShiftInsert, KEY_SIC},
    {TerminalKey::ShiftDelete, KEY_SDC},
    {TerminalKey::ShiftPageUp, KEY_SPREVIOUS},
    {TerminalKey::ShiftPageDown, KEY_SNEXT},
    {TerminalKey::BackTab, KEY_BTAB},
    {TerminalKey::KeypadUpperLeft, KEY_A1},
    {TerminalKey::KeypadUpperRight, KEY_A3},
    {TerminalKey::KeypadCentre, KEY_B2},
    {TerminalKey::KeypadLowerLeft, KEY_C1},
    {TerminalKey::KeypadLowerRight, KEY_C3},
    {TerminalKey::KeypadEnter, KEY_ENTER},
    {TerminalKey::Backspace, KEY_BACKSPACE},
    {TerminalKey::Find, KEY_FIND},
    {TerminalKey::Select, KEY_SELECT},
    {TerminalKey::Begin, KEY_BEG},
};

// Keys with Ctrl: extended capabilities of the terminal description, with
// the sequence xterm-like terminals send when the description lacks them.
struct ExtendedKeyCapability {
  TerminalKey key;
  const char* capability;
  const char* usualSequence;
};

constexpr ExtendedKeyCapability kExtendedKeys[] = {
    {TerminalKey::CtrlLeft, "kLFT5", "\033[1;5D"},
    {TerminalKey::CtrlRight, "kRIT5", "\033[1;5C"},
    {TerminalKey::CtrlEnd, "kEND5", "\033[1;5F"},
    {TerminalKey::CtrlHome, "kHOM5", "\033[1;5H"},
    {TerminalKey::CtrlUp, "kUP5", "\033[1;5A"},
    {TerminalKey::CtrlDown, "kDN5", "\033[1;5B"},
    {TerminalKey::CtrlPageUp, "kPRV5", "\033[5;5~"},
    {TerminalKey::CtrlPageDown, "kNXT5", "\033[6;5~"},
    {TerminalKey::CtrlInsert, "kIC5", "\033[2;5~"},
    {TerminalKey::CtrlDelete, "kDC5", "\033[3;5~"},
};

// Home and End as terminals send them when the description names others
// (xterm's description inside tmux, rxvt).
struct ExtraSequence {
  const char* sequence;
  int code;
};

constexpr ExtraSequence kHomeEndSequences[] = {
    {"\033[1~", KEY_HOME}, {"\033[H", KEY_HOME}, {"\033OH", KEY_HOME}, {"\033[7~", KEY_HOME},
    {"\033[4~", KEY_END},  {"\033[F", KEY_END},  {"\033OF", KEY_END},  {"\033[8~", KEY_END},
};

// The n-th key (1-based) of a run of keys starting at `first`.
TerminalKey nthKey(TerminalKey first, int n) {
  return static_cast<TerminalKey>(static_cast<int>(first) + n - 1);
}

bool capabilityPresent(const char* value) {
  return value != nullptr && value != reinterpret_cast<char*>(-1) && value[0] != '\0';
}

// The key code of an extended key: the description's, or one of our own.
int extendedKeyCode(const ExtendedKeyCapability& entry, int& nextOwnCode) {
  char* value = tigetstr(const_cast<char*>(entry.capability));
  if (capabilityPresent(value)) {
    int code = key_defined(value);
    if (code > 0)
      return code;
    if (code == 0 && define_key(value, nextOwnCode) == OK)
      return nextOwnCode++;
  }
  int code = key_defined(entry.usualSequence);
  if (code > 0)
    return code;
  if (code == 0 && define_key(entry.usualSequence, nextOwnCode) == OK)
    return nextOwnCode++;
  return -1;
}

// ---- the clock -------------------------------------------------------------

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

// PC timer ticks (18.2 a second) in a monotonic time.
std::int64_t ticksOf(const timespec& t) {
  std::int64_t tenTimesTicks = static_cast<std::int64_t>(t.tv_sec) * 182;
  std::int64_t rest = (tenTimesTicks % 10) * kNanosecondsPerSecond + t.tv_nsec * 182;
  return tenTimesTicks / 10 + rest / (10 * kNanosecondsPerSecond);
}

// ---- the command interpreter ----------------------------------------------

// The user's login shell, else /bin/sh.
std::string loginShell() {
  const passwd* entry = getpwuid(getuid());
  if (entry != nullptr && entry->pw_shell != nullptr && entry->pw_shell[0] != '\0' &&
      ::access(entry->pw_shell, X_OK) == 0) {
    return entry->pw_shell;
  }
  return "/bin/sh";
}

// A text quoted for the shell.
std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The shell line that reads start-up file `path` when it exists.
std::string sourceIfPresent(const std::string& path) {
  return "[ -f " + shellQuoted(path) + " ] && . " + shellQuoted(path) + "\n";
}

// Shell functions that make EXIT, Exit, eXiT, ... leave the shell like exit.
std::string exitInAnyCase() {
  std::string text;
  for (int upper = 1; upper < 16; ++upper) {
    std::string name = "exit";
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (upper & (1 << i))
        name[i] = static_cast<char>(std::toupper(name[i]));
    }
    text += name + "() { exit \"$@\"; }\n";
  }
  return text;
}

void writeTextFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string fileNameOf(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// Shells that read the start-up file named by ENV when interactive.
bool readsEnvFile(const std::string& shellName) {
  static const char* const kNames[] = {"sh",    "dash",  "ash",  "ksh",    "mksh",
                                       "pdksh", "ksh93", "yash", "busybox"};
  for (const char* known : kNames) {
    if (shellName == known)
      return true;
  }
  return false;
}

std::string environmentText(const char* name, const std::string& otherwise = {}) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : otherwise;
}

// How the shell is started: program, arguments and environment settings.
struct ShellLaunch {
  std::string program;
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, std::string>> environment;
};

// Prepares, in `folder`, a start-up file that reads the user's own and then
// teaches the shell EXIT in every case: bash gets it as --rcfile, zsh
// through ZDOTDIR, the sh family through ENV. Another login shell (one that
// reads none of these) is replaced by /bin/sh, so that EXIT always works.
ShellLaunch prepareShell(const std::filesystem::path& folder) {
  std::string shell = loginShell();
  std::string name = fileNameOf(shell);
  std::string home = environmentText("HOME");
  if (name == "bash") {
    std::string rc = (folder / "bashrc").string();
    writeTextFile(rc, sourceIfPresent(home + "/.bashrc") + exitInAnyCase());
    return {shell, {name, "--rcfile", rc, "-i"}, {}};
  }
  if (name == "zsh") {
    std::string own = environmentText("ZDOTDIR", home);
    writeTextFile(folder / ".zshenv", sourceIfPresent(own + "/.zshenv"));
    writeTextFile(folder / ".zshrc", "ZDOTDIR=" + shellQuoted(own) + "\n" +
                                         sourceIfPresent(own + "/.zshrc") + exitInAnyCase());
    return {shell, {name, "-i"}, {{"ZDOTDIR", folder.string()}}};
  }
  if (!readsEnvFile(name)) {
    shell = "/bin/sh";
    name = "sh";
  }
  std::string rc = (folder / "shrc").string();
  std::string own = environmentText("ENV");
  writeTextFile(rc, (own.empty() ? "" : ". " + shellQuoted(own) + "\n") + exitInAnyCase());
  return {shell, {name, "-i"}, {{"ENV", rc}}};
}

// A private folder for the shell's start-up file.
std::filesystem::path makeShellFolder() {
  std::error_code ignored;
  std::filesystem::path base = std::filesystem::temp_directory_path(ignored);
  if (base.empty())
    base = "/tmp";
  std::string pattern = (base / "kassavander-shell-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr)
    return {};
  return pattern;
}

// Hands the terminal's foreground to process group `group` (no SIGTTOU).
void giveTerminalTo(pid_t group) {
  sigset_t block, previous;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  sigprocmask(SIG_BLOCK, &block, &previous);
  tcsetpgrp(STDIN_FILENO, group);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// In the child: becomes the shell, in its own foreground process group.
[[noreturn]] void becomeShell(const ShellLaunch& launch) {
  setpgid(0, 0);
  giveTerminalTo(getpid());
  for (int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU, SIGWINCH, SIGPIPE}) {
    std::signal(s, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (const auto& [name, value] : launch.environment)
    setenv(name.c_str(), value.c_str(), 1);
  std::vector<char*> argv;
  for (const std::string& argument : launch.arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  execv(launch.program.c_str(), argv.data());
  execl("/bin/sh", "sh", "-i", static_cast<char*>(nullptr));
  _exit(127);
}

// Runs the shell in the foreground and waits until it ends.
void runShellInForeground(const ShellLaunch& launch) {
  struct sigaction ignore {
  }, oldInt{}, oldQuit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);
  pid_t child = fork();
  if (child == 0)
    becomeShell(launch);
  if (child > 0) {
    setpgid(child, child);
    giveTerminalTo(child);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    giveTerminalTo(getpgrp());
  }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
}

// ---- sound and keyboard lamps on a virtual console ---------------------------

constexpr int kTimerHertz = 1193180;

bool isVirtualConsole() {
  char type = 0;
  return ioctl(STDIN_FILENO, KDGKBTYPE, &type) == 0;
}

bool startTone(int hertz) {
  long divisor = hertz > 0 ? kTimerHertz / hertz : 0;
  return ioctl(STDIN_FILENO, KIOCSOUND, divisor) == 0;
}

void sleepMilliseconds(int ms) {
  if (ms > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

// ---- the session ------------------------------------------------------------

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

void TerminalPlatform::setUpColours() {
  colourMode_ = ColourMode::None;
  if (!has_colors() || start_color() != OK)
    return;
  if (COLORS >= 16 && COLOR_PAIRS > 128) {
    colourMode_ = ColourMode::Sixteen;
    for (int fg = 0; fg < 16; ++fg) {
      for (int bg = 0; bg < 8; ++bg) {
        init_pair(pairFor16(fg, bg), cursesColour16(fg), cursesColour16(bg));
      }
    }
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    colourMode_ = ColourMode::Eight;
    for (int fg = 0; fg < 8; ++fg) {
      for (int bg = 0; bg < 8; ++bg) {
        short pair = pairFor8(fg, bg);
        if (pair != 0)
          init_pair(pair, kCursesColour[fg], kCursesColour[bg]);
      }
    }
  }
}

// The terminal's code for each key, looked up in its description now.
TerminalKeyCodes TerminalPlatform::lookUpKeyCodes() {
  TerminalKeyCodes codes;
  for (const StandardKeyCode& entry : kStandardKeyCodes)
    codes[entry.key] = entry.code;
  // F13-F22 and F25-F34 are Shift and Ctrl with F1-F10 in xterm's way.
  for (int n = 1; n <= 12; ++n)
    codes[nthKey(TerminalKey::F1, n)] = KEY_F(n);
  for (int n = 1; n <= 10; ++n) {
    codes[nthKey(TerminalKey::ShiftF1, n)] = KEY_F(12 + n);
    codes[nthKey(TerminalKey::CtrlF1, n)] = KEY_F(24 + n);
  }
  for (const ExtraSequence& extra : kHomeEndSequences) {
    if (key_defined(extra.sequence) == 0)
      define_key(extra.sequence, extra.code);
  }
  int nextOwnCode = KEY_MAX + 1;
  for (const ExtendedKeyCapability& entry : kExtendedKeys) {
    codes[entry.key] = extendedKeyCode(entry, nextOwnCode);
  }
  return codes;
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
  curs_set(1);
  refresh();
  endwin();
  if (keepScreenText && !reprint)
    moveTerminalCursorTo(lastCursor_);
  cursesActive = 0;
  active_ = false;
  delscreen(static_cast<SCREEN*>(screen_));
  screen_ = nullptr;
  restoreDefaultSignals();
  if (reprint)
    printScreenText();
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

// Writes the text of the last screen shown (trailing blanks and blank rows
// left out) to the ordinary terminal output.
void TerminalPlatform::printScreenText() const {
  int lastRow = 0;
  std::vector<std::string> rows;
  for (int row = 0; row < kScreenHeight; ++row) {
    std::string text;
    for (int column = 0; column < kScreenWidth; ++column) {
      text += static_cast<char>(last_[cellIndex(row, column)] & 0xFF);
    }
    std::size_t end = text.find_last_not_of(std::string_view(" \0\xFF", 3));
    text.resize(end == std::string::npos ? 0 : end + 1);
    if (!text.empty())
      lastRow = row + 1;
    rows.push_back(cp437ToUtf8(text));
  }
  std::string out;
  for (int row = 0; row < lastRow; ++row)
    out += rows[static_cast<std::size_t>(row)] + "\n";
  std::fputs(out.c_str(), stdout);
  std::fflush(stdout);
}

// ---- the screen ---------------------------------------------------------------

void TerminalPlatform::present(const ScreenCells& cells, const CursorState& cursor) {
  last_ = cells;
  lastCursor_ = cursor;
  if (!active_ || tooSmall_)
    return;
  drawChangedCells(cells);
  placeCursor(cursor);
  refresh();
}

// Draws the runs of cells that differ from what the terminal shows.
void TerminalPlatform::drawChangedCells(const ScreenCells& cells) {
  for (int row = 0; row < kScreenHeight; ++row) {
    auto changed = [&](int c) {
      return !shownValid_ || cells[cellIndex(row, c)] != shown_[cellIndex(row, c)];
    };
    int column = 0;
    while (column < kScreenWidth) {
      if (!changed(column)) {
        ++column;
        continue;
      }
      int first = column;
      while (column < kScreenWidth && changed(column))
        ++column;
      drawRun(row, first, column, cells);
    }
  }
  shown_ = cells;
  shownValid_ = true;
}

// Draws the cells [first, last) of a row, glyph by glyph.
void TerminalPlatform::drawRun(int row, int first, int last, const ScreenCells& cells) {
  cchar_t run[kScreenWidth];
  bool sixteen = colourMode_ == ColourMode::Sixteen;
  bool eight = colourMode_ == ColourMode::Eight;
  for (int column = first; column < last; ++column) {
    CellLook look = lookOf(cells[cellIndex(row, column)], sixteen, eight);
    wchar_t text[2] = {look.glyph, L'\0'};
    setcchar(&run[column - first], text, look.attributes, look.pair, nullptr);
  }
  mvadd_wchnstr(row, first, run, last - first);
}

void TerminalPlatform::placeCursor(const CursorState& cursor) {
  if (!cursor.visible) {
    setCursorVisibility(0);
    return;
  }
  // A cursor that starts high in the cell is a block.
  setCursorVisibility(cursor.firstScanLine <= 3 && cursor.lastScanLine >= 5 ? 2 : 1);
  int row = std::clamp(cursor.row, 1, kScreenHeight);
  int column = std::clamp(cursor.column, 1, kScreenWidth);
  move(row - 1, column - 1);
}

void TerminalPlatform::setCursorVisibility(int visibility) {
  if (visibility == cursorVisibility_)
    return;
  if (curs_set(visibility) == ERR && visibility == 2)
    curs_set(1);
  cursorVisibility_ = visibility;
}

bool TerminalPlatform::terminalTooSmall() const {
  return LINES < kScreenHeight || COLS < kScreenWidth;
}

// Shows the request for a larger terminal in place of the screen.
void TerminalPlatform::showEnlargeNotice() {
  erase();
  std::string notice = "Please enlarge the terminal to " + std::to_string(kScreenWidth) + " x " +
                       std::to_string(kScreenHeight);
  std::string size = "(now " + std::to_string(COLS) + " x " + std::to_string(LINES) + ")";
  auto centred = [](int row, const std::string& text) {
    int width = std::min<int>(COLS, static_cast<int>(text.size()));
    mvaddnstr(row, std::max(0, (COLS - width) / 2), text.c_str(), width);
  };
  centred(std::max(0, LINES / 2 - 1), notice);
  if (LINES > 1)
    centred(std::max(1, LINES / 2), size);
  setCursorVisibility(0);
  refresh();
}

// Draws everything again (after a resize or the command interpreter).
void TerminalPlatform::redrawEverything() {
  erase();
  clearok(curscr, TRUE);
  shownValid_ = false;
  if (tooSmall_) {
    showEnlargeNotice();
    return;
  }
  cursorVisibility_ = -1;
  drawChangedCells(last_);
  placeCursor(lastCursor_);
  refresh();
}

void TerminalPlatform::handleResize() {
  tooSmall_ = terminalTooSmall();
  if (tooSmall_)
    pendingKeys_.clear();
  redrawEverything();
}

// ---- the keyboard -------------------------------------------------------------

std::optional<Key> TerminalPlatform::readKey(int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
  for (;;) {
    if (!pendingKeys_.empty()) {
      Key key = pendingKeys_.front();
      pendingKeys_.pop_front();
      return key;
    }
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    bool more = decoder_.awaitingMore();
    timeout(more ? 0 : static_cast<int>(std::max<long long>(0, left)));
    wint_t input = 0;
    int result = get_wch(&input);
    if (result == ERR) {
      if (more) {
        acceptDecoded(decoder_.feed(TerminalEvent::nothingQueued()));
        continue;
      }
      if (left <= 0 || Clock::now() >= deadline)
        return std::nullopt;
      continue;  // interrupted by a signal
    }
    if (result == KEY_CODE_YES && input == KEY_RESIZE) {
      handleResize();
      continue;
    }
    acceptDecoded(decoder_.feed(result == KEY_CODE_YES
                                    ? TerminalEvent::keyCode(static_cast<int>(input))
                                    : TerminalEvent::character(static_cast<char32_t>(input))));
  }
}

// Queues decoded keys; a character code page 437 lacks sounds the bell.
// While the terminal is too small keys are dropped.
void TerminalPlatform::acceptDecoded(const std::vector<DecodedKey>& keys) {
  for (const DecodedKey& decoded : keys) {
    if (tooSmall_)
      continue;
    if (decoded.refused) {
      beep();
      continue;
    }
    pendingKeys_.push_back(decoded.key);
  }
}

// ---- time -------------------------------------------------------------------

std::int64_t TerminalPlatform::ticks() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return ticksOf(now);
}

DateTime TerminalPlatform::now() {
  std::time_t seconds = std::time(nullptr);
  std::tm local{};
  localtime_r(&seconds, &local);
  return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour,        local.tm_min,     local.tm_sec};
}

// ---- the command interpreter ----------------------------------------------------

// Runs the user's shell on the ordinary terminal until the user types EXIT
// (in any case: the shell's start-up file defines EXIT, Exit, ... as exit),
// then takes the terminal back and draws the screen again.
void TerminalPlatform::runCommandInterpreter() {
  if (!active_)
    return;
  std::filesystem::path folder = makeShellFolder();
  ShellLaunch launch =
      folder.empty() ? ShellLaunch{"/bin/sh", {"sh", "-i"}, {}} : prepareShell(folder);
  def_prog_mode();
  endwin();
  if (switchesAlternateScreen())
    printScreenText();
  runShellInForeground(launch);
  if (!folder.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  reset_prog_mode();
  if (numLock_)
    sendKeypadMode(*numLock_);
  tooSmall_ = terminalTooSmall();
  redrawEverything();
}

// ---- sound and Num Lock ------------------------------------------------------

void TerminalPlatform::bell() {
  if (active_)
    beep();
}

void TerminalPlatform::playTones(const std::vector<Tone>& tones) {
  if (onVirtualConsole_ && !tones.empty() && startTone(tones.front().hertz)) {
    for (std::size_t i = 0; i < tones.size(); ++i) {
      if (i > 0)
        startTone(tones[i].hertz);
      sleepMilliseconds(tones[i].milliseconds);
    }
    startTone(0);
    return;
  }
  for (const Tone& tone : tones) {
    if (tone.hertz > 0)
      bell();  // a tone of 0 Hz is a rest
    sleepMilliseconds(tone.milliseconds);
  }
}

// On a virtual console the keyboard's Num Lock flag; elsewhere the keypad
// mode (numeric for on, application for off). Failures are ignored.
void TerminalPlatform::setNumLock(bool on) {
  numLock_ = on;
  if (onVirtualConsole_) {
    char flags = 0;
    if (ioctl(STDIN_FILENO, KDGKBLED, &flags) == 0) {
      int value = (static_cast<unsigned char>(flags) & ~K_NUMLOCK) | (on ? K_NUMLOCK : 0);
      ioctl(STDIN_FILENO, KDSKBLED, static_cast<unsigned long>(value));
    }
    return;
  }
  sendKeypadMode(on);
}

void TerminalPlatform::sendKeypadMode(bool numeric) {
  if (!active_)
    return;
  refresh();
  const char* sequence = numeric ? "\033>" : "\033=";
  ssize_t ignored = ::write(STDOUT_FILENO, sequence, 2);
  (void)ignored;
}

}  // namespace kv
