// The real program on a pseudo-terminal whose other side is an emulated
// xterm (libvterm): what the user would see after the program's scrolls,
// on a terminal that keeps left and right margins and on one that does
// not, and the terminal as the shell gets it back.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/waiting.h"

namespace {

using Clock = std::chrono::steady_clock;

// One screen as the user sees it: every cell's character and colours.
struct Cell {
  std::uint32_t character = 0;
  VTermColor foreground{}, background{};
  bool operator==(const Cell& other) const {
    return character == other.character &&
           vterm_color_is_equal(&foreground, &other.foreground) != 0 &&
           vterm_color_is_equal(&background, &other.background) != 0;
  }
};
using Screen = std::vector<Cell>;

// Where two screens first differ, for a failure's message.
std::string firstDifference(const Screen& a, const Screen& b) {
  auto colour = [](const VTermColor& c) {
    return std::to_string(c.rgb.red) + "/" + std::to_string(c.rgb.green) + "/" +
           std::to_string(c.rgb.blue);
  };
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (!(a[i] == b[i]))
      return "row " + std::to_string(i / 80 + 1) + " column " + std::to_string(i % 80 + 1) + ": " +
             std::to_string(a[i].character) + " " + colour(a[i].foreground) + " on " +
             colour(a[i].background) + " against " + std::to_string(b[i].character) + " " +
             colour(b[i].foreground) + " on " + colour(b[i].background);
  return "nowhere";
}

// The program running against an emulated terminal of `rows` x 80.
class EmulatedTerminal {
 public:
  // The program sees the terminal type `term`, looked up first in `terminfo`
  // when one is given.
  EmulatedTerminal(const std::filesystem::path& shop,
                   int rows,
                   bool answers,
                   const std::string& term = "xterm-256color",
                   const std::string& terminfo = "")
      : rows_(rows), answers_(answers), vt_(vterm_new(rows, 80), vterm_free) {
    vterm_set_utf8(vt_.get(), 1);
    vterm_output_set_callback(vt_.get(), &EmulatedTerminal::terminalSends, this);
    screen_ = vterm_obtain_screen(vt_.get());
    vterm_screen_reset(screen_, 1);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = 80;
    child_ = forkpty(&master_, nullptr, nullptr, &size);
    if (child_ == 0) {
      if (chdir(shop.c_str()) != 0)
        _exit(126);
      setenv("TERM", term.c_str(), 1);
      if (!terminfo.empty())
        setenv("TERMINFO", terminfo.c_str(), 1);
      unsetenv("LINES");
      unsetenv("COLUMNS");
      execl(KV_BINARY_DIR "/kassavander", "kassavander", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~EmulatedTerminal() {
    if (child_ > 0 && !ended_) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0)
      close(master_);
  }
  bool started() const { return child_ > 0; }

  // Takes the program's output until nothing came for `quietMs` (at most ten
  // seconds); after the pseudo-terminal's end it waits out `quietMs` all the
  // same, so every wait built on it lasts as long as it says.
  void settle(int quietMs = 60) {
    auto last = Clock::now();
    auto since = Clock::now();
    while (Clock::now() - last < std::chrono::milliseconds(quietMs) &&
           Clock::now() - since < std::chrono::seconds(10)) {
      if (outputEnded_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(quietMs));
        return;
      }
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, quietMs) <= 0)
        continue;
      char buffer[8192];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) {
        outputEnded_ = true;
        continue;
      }
      output_.append(buffer, static_cast<std::size_t>(n));
      fromProgram_ = true;
      vterm_input_write(vt_.get(), buffer, static_cast<std::size_t>(n));
      fromProgram_ = false;
      last = Clock::now();
    }
  }
  // Takes the program's output until `condition` holds or `limit` has passed.
  template <typename Condition>
  bool settleUntil(Condition condition, std::chrono::milliseconds limit) {
    return kv::testing::waitUntil(
        [&] {
          settle(20);
          return condition();
        },
        limit, std::chrono::milliseconds(0));
  }
  // Waits (up to twenty seconds) until the screen shows `text`.
  bool waitFor(const std::string& text) {
    return settleUntil([&] { return screenText().find(text) != std::string::npos; },
                       std::chrono::seconds(20));
  }
  void type(const std::string& bytes) { sendToProgram(bytes.data(), bytes.size()); }
  void press(VTermKey key) { vterm_keyboard_key(vt_.get(), key, VTERM_MOD_NONE); }
  // Bytes written to the terminal as a shell would, after the program.
  void shellWrites(const std::string& bytes) {
    vterm_input_write(vt_.get(), bytes.data(), bytes.size());
  }
  // Waits for the program to end; false when it does not within twenty seconds.
  bool waitForEnd() {
    if (!settleUntil([&] { return waitpid(child_, nullptr, WNOHANG) == child_; },
                     std::chrono::seconds(20)))
      return false;
    ended_ = true;
    settle(20);
    return true;
  }
  void signal(int number) { kill(child_, number); }

  Screen screen() const {
    Screen cells;
    for (int row = 0; row < rows_; ++row)
      for (int column = 0; column < 80; ++column) {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row, column}, &c);
        Cell cell;
        cell.character = c.chars[0] == 0 ? ' ' : c.chars[0];  // erased or a space: alike
        cell.foreground = c.fg;
        cell.background = c.bg;
        vterm_screen_convert_color_to_rgb(screen_, &cell.foreground);
        vterm_screen_convert_color_to_rgb(screen_, &cell.background);
        cells.push_back(cell);
      }
    // The clock's time (hh:mm:ss) differs from run to run: it is blotted out.
    auto digit = [&](std::size_t i) {
      return cells[i].character >= '0' && cells[i].character <= '9';
    };
    for (std::size_t i = 0; i + 8 <= cells.size(); ++i)
      if (digit(i) && digit(i + 1) && cells[i + 2].character == ':' && digit(i + 3) &&
          digit(i + 4) && cells[i + 5].character == ':' && digit(i + 6) && digit(i + 7))
        for (std::size_t j = i; j < i + 8; ++j)
          cells[j].character = '#';
    return cells;
  }
  std::string row(int number) const {
    std::string text;
    for (int column = 0; column < 80; ++column) {
      VTermScreenCell c{};
      vterm_screen_get_cell(screen_, VTermPos{number, column}, &c);
      text += c.chars[0] > 0 && c.chars[0] < 128 ? static_cast<char>(c.chars[0]) : ' ';
    }
    return text;
  }
  const std::string& output() const { return output_; }

 private:
  std::string screenText() const {
    std::string all;
    for (int r = 0; r < rows_; ++r)
      all += row(r) + "\n";
    return all;
  }
  // What the emulated terminal sends: keys always, answers to the
  // program's questions only when it answers.
  static void terminalSends(const char* bytes, std::size_t length, void* self) {
    auto* terminal = static_cast<EmulatedTerminal*>(self);
    if (!terminal->fromProgram_ || terminal->answers_)
      terminal->sendToProgram(bytes, length);
  }
  void sendToProgram(const char* bytes, std::size_t length) {
    if (write(master_, bytes, length) != static_cast<ssize_t>(length))
      ADD_FAILURE() << "write to the pseudo-terminal";
  }

  int rows_;
  bool answers_;
  std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
  VTermScreen* screen_ = nullptr;
  pid_t child_ = -1;
  int master_ = -1;
  bool ended_ = false;
  bool fromProgram_ = false;
  bool outputEnded_ = false;
  std::string output_;
};

class EmulatedTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kv::testing::programToRun(KV_BINARY_DIR "/kassavander"));
    folder_ = std::filesystem::temp_directory_path() / ("kvemulated-" + std::to_string(getpid()));
  }
  // A shop of its own for each program run at the same time (a shop is
  // held by one program).
  std::filesystem::path shop(const std::string& name) {
    std::filesystem::path shop = folder_ / name;
    std::filesystem::create_directories(shop);
    for (const char* file : {"posdata.cfg", "POSMSG.DAT"})
      std::filesystem::copy_file(std::filesystem::path(KV_SOURCE_DIR) / "demo" / file, shop / file,
                                 std::filesystem::copy_options::overwrite_existing);
    // A help text whose lines all differ, some short, some with the same
    // words in other places.
    std::ofstream help(shop / "manual.doc", std::ios::binary);
    for (int i = 1; i <= 300; ++i) {
      std::string line = "Line " + std::to_string(i) + ":";
      for (int w = 0; w < i % 9; ++w)
        line += " word" + std::to_string((i * 7 + w) % 13);
      help << line << "\r\n";
    }
    return shop;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  std::filesystem::path folder_;
};

void openHelp(EmulatedTerminal& terminal) {
  ASSERT_TRUE(terminal.waitFor("Press Any Key"));
  terminal.type("x");
  ASSERT_TRUE(terminal.waitFor("ales Register"));
  terminal.type("h");
  ASSERT_TRUE(terminal.waitFor("Line 1:"));
}

// The viewer scrolls its box in many ways; on a terminal with left and
// right margins only the box's inside moves. Every screen must be the same
// as on a terminal without them.
TEST_F(EmulatedTerminalTest, ScrollingWithSideMarginsShowsWhatFullWidthScrollingShows) {
  std::vector<VTermKey> keys;
  for (int i = 0; i < 30; ++i)
    keys.push_back(VTERM_KEY_DOWN);
  for (int i = 0; i < 5; ++i)
    keys.push_back(VTERM_KEY_UP);
  keys.push_back(VTERM_KEY_PAGEDOWN);
  keys.push_back(VTERM_KEY_DOWN);
  for (int i = 0; i < 12; ++i)
    keys.push_back(VTERM_KEY_UP);
  keys.push_back(VTERM_KEY_PAGEUP);
  keys.push_back(VTERM_KEY_DOWN);
  keys.push_back(VTERM_KEY_DOWN);

  // Both terminals get every key; a screen may take a while to arrive
  // whole on a busy machine, so each pair is compared until it agrees or
  // five seconds have passed.
  EmulatedTerminal plain(shop("plain"), 25, false);
  EmulatedTerminal margins(shop("margins"), 25, true);
  ASSERT_TRUE(plain.started() && margins.started());
  openHelp(plain);
  openHelp(margins);
  for (std::size_t k = 0; k < keys.size(); ++k) {
    Screen plainBefore = plain.screen(), marginsBefore = margins.screen();
    plain.press(keys[k]);
    margins.press(keys[k]);
    EXPECT_TRUE(kv::testing::waitUntil(
        [&] {
          plain.settle(40);
          margins.settle(40);
          return plain.screen() != plainBefore && margins.screen() != marginsBefore &&
                 plain.screen() == margins.screen();
        },
        std::chrono::seconds(5), std::chrono::milliseconds(0)))
        << "key " << k + 1 << " scrolled nothing or the screens differ";
    EXPECT_TRUE(plain.screen() == margins.screen())
        << "the screens differ after key " << k + 1 << ", at "
        << firstDifference(plain.screen(), margins.screen());
  }
  EXPECT_NE(margins.output().find("\033[?69h"), std::string::npos) << "no side margins were used";
  EXPECT_EQ(plain.output().find("\033[?69h"), std::string::npos);
  for (EmulatedTerminal* terminal : {&plain, &margins}) {
    terminal->signal(SIGTERM);
    EXPECT_TRUE(terminal->waitForEnd());
  }
}

// A terminal described as xterm but able only to place the cursor and draw:
// the program draws every changed cell where it stands, which is what the
// screen must look like however the program gets it there.
bool writeCellByCellTerminal(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "kvcells.src")
      << "kvcells|xterm drawn cell by cell,\n"
      << "\tcsr@, ind@, indn@, ri@, rin@, cuu@, cud@, cub@, cuf@, cuu1@, cud1@, cub1@, cuf1@,\n"
      << "\thpa@, vpa@, el@, el1@, ech@, smglr@, mgc@, il@, il1@, dl@, dl1@, use=xterm-256color,\n";
  std::string command =
      "tic -x -o " + folder.string() + " " + (folder / "kvcells.src").string() + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Scrolling, the shorter movements, the rows brought in and the scroll
// bar's cells drawn in their colours' order: on terminals that stay silent
// about side margins (as tmux does), described as tmux and as xterm, every
// screen is the one a terminal drawn cell by cell shows.
TEST_F(EmulatedTerminalTest, SilentTerminalsShowWhatATerminalDrawnCellByCellShows) {
  std::filesystem::path terminfo = folder_ / "terminfo";
  if (!writeCellByCellTerminal(terminfo))
    GTEST_SKIP() << "tic could not make the cell-by-cell terminal";
  std::vector<VTermKey> keys;
  for (int i = 0; i < 24; ++i)
    keys.push_back(VTERM_KEY_DOWN);
  for (int i = 0; i < 4; ++i)
    keys.push_back(VTERM_KEY_UP);
  keys.push_back(VTERM_KEY_PAGEDOWN);
  keys.push_back(VTERM_KEY_DOWN);
  keys.push_back(VTERM_KEY_PAGEUP);
  keys.push_back(VTERM_KEY_DOWN);

  EmulatedTerminal cells(shop("cells"), 25, false, "kvcells", terminfo.string());
  EmulatedTerminal tmux(shop("tmux"), 25, false, "tmux-256color");
  EmulatedTerminal xterm(shop("xterm"), 25, false, "xterm-256color");
  ASSERT_TRUE(cells.started() && tmux.started() && xterm.started());
  for (EmulatedTerminal* terminal : {&cells, &tmux, &xterm})
    openHelp(*terminal);
  for (std::size_t k = 0; k < keys.size(); ++k) {
    Screen before = cells.screen();
    for (EmulatedTerminal* terminal : {&cells, &tmux, &xterm})
      terminal->press(keys[k]);
    EXPECT_TRUE(kv::testing::waitUntil(
        [&] {
          for (EmulatedTerminal* terminal : {&cells, &tmux, &xterm})
            terminal->settle(40);
          return cells.screen() != before && cells.screen() == tmux.screen() &&
                 cells.screen() == xterm.screen();
        },
        std::chrono::seconds(5), std::chrono::milliseconds(0)))
        << "key " << k + 1 << " scrolled nothing or the screens differ";
    EXPECT_TRUE(cells.screen() == tmux.screen())
        << "tmux-256color differs after key " << k + 1 << ", at "
        << firstDifference(tmux.screen(), cells.screen());
    EXPECT_TRUE(cells.screen() == xterm.screen())
        << "xterm-256color differs after key " << k + 1 << ", at "
        << firstDifference(xterm.screen(), cells.screen());
  }
  EXPECT_NE(tmux.output().find("\033[S"), std::string::npos) << "tmux-256color never scrolled";
  EXPECT_EQ(cells.output().find("\033[S"), std::string::npos);
  for (EmulatedTerminal* terminal : {&cells, &tmux, &xterm}) {
    terminal->signal(SIGTERM);
    EXPECT_TRUE(terminal->waitForEnd());
  }
}

// On a terminal taller than the program's 25 rows, the shell gets the whole
// terminal back to scroll after the viewer scrolled, whether the program
// was left from its menu or ended by a signal.
TEST_F(EmulatedTerminalTest, ATallTerminalScrollsWholeAfterTheProgram) {
  for (bool bySignal : {false, true}) {
    for (bool answers : {false, true}) {
      SCOPED_TRACE(std::string(bySignal ? "ended by a signal" : "left from the menu") +
                   (answers ? ", side margins" : ""));
      EmulatedTerminal terminal(shop("tall"), 40, answers);
      ASSERT_TRUE(terminal.started());
      openHelp(terminal);
      for (int i = 0; i < 5; ++i)
        terminal.press(VTERM_KEY_DOWN);
      ASSERT_TRUE(terminal.settleUntil([&] { return terminal.row(3).starts_with("   Line 6:"); },
                                       std::chrono::seconds(20)))
          << "the viewer did not scroll: " << terminal.row(3);
      if (bySignal) {
        terminal.signal(SIGTERM);
      } else {
        terminal.press(VTERM_KEY_ESCAPE);
        ASSERT_TRUE(terminal.waitFor("ales Register"));
        terminal.press(VTERM_KEY_ESCAPE);
      }
      ASSERT_TRUE(terminal.waitForEnd());
      // The shell writes on the last row and a line feed scrolls the whole
      // terminal; the text lands a row higher, starting in the first column.
      terminal.shellWrites("\033[40;1Hshell line\r\n");
      EXPECT_EQ(terminal.row(38).substr(0, 10), "shell line");
    }
  }
}

}  // namespace
