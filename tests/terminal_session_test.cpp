// The real program in a real terminal (tmux, 80x25): title screen, menu,
// leaving, and the terminal handed back sane.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tests/test_support.h"
#include "tests/waiting.h"

namespace {

// The shop's files of a sale at the register: Ann Lee as C100, invoice 1000 the last.
void writeSaleFiles(const std::filesystem::path& directory) {
  std::ofstream customers(directory / "custfile.dat", std::ios::binary);
  customers << "\"C100\",\"Ann Lee\",\"1 Elm St\",\"Dayton\",\"OH\",\"45402\",\"555-0101\","
               "\"555-0102\",\"XT\"\r\n";
  std::ofstream(directory / "invfile.dat", std::ios::binary) << "1000\r\n";
  std::ofstream(directory / "salefile.dat", std::ios::binary);
}

class TerminalSession : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "tmux missing";
    ASSERT_TRUE(kv::testing::programToRun(KV_BINARY_DIR "/kassavander"));
    socket_ = "kvsession-" + std::to_string(getpid());
    directory_ = std::filesystem::temp_directory_path() / ("kvsession-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory_);
    for (const char* name : {"posdata.cfg", "POSMSG.DAT"})
      std::filesystem::copy_file(std::filesystem::path(KV_SOURCE_DIR) / "demo" / name,
                                 directory_ / name);
  }
  void TearDown() override {
    tmux("kill-server");
    std::error_code ec;
    std::filesystem::remove_all(directory_, ec);
  }
  int tmux(const std::string& arguments) {
    return std::system(("tmux -L " + socket_ + " " + arguments + " >/dev/null 2>&1").c_str());
  }
  // The pane's text, one line per row (with its colours as SGR sequences
  // when `colours`).
  std::string capture(bool colours = false) {
    std::string file = (directory_ / "capture.txt").string();
    if (std::system(("tmux -L " + socket_ + " capture-pane -p " + (colours ? "-e " : "") +
                     "-t kv > " + file)
                        .c_str()) != 0)
      return {};
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Waits up to twenty seconds for the pane to show a text.
  bool waitFor(const std::string& text) {
    return kv::testing::waitUntil([&] { return capture().find(text) != std::string::npos; });
  }
  // The terminal cursor: "1 row,column" when shown (1-based), "0" when hidden.
  std::string cursor() {
    std::string file = (directory_ / "cursor.txt").string();
    if (std::system(
            ("tmux -L " + socket_ +
             " display -p -t kv '#{cursor_flag} #{e|+:#{cursor_y},1},#{e|+:#{cursor_x},1}' > " +
             file)
                .c_str()) != 0)
      return "?";
    std::ifstream in(file);
    std::string flag, place;
    in >> flag >> place;
    return flag == "1" ? flag + " " + place : flag;
  }
  // Waits up to twenty seconds for the terminal cursor to be as given.
  bool waitForCursor(const std::string& expected) {
    return kv::testing::waitUntil([&] { return cursor() == expected; });
  }
  // Starts the program in a new 80x25 pane in `folder` (the shop directory
  // when empty), with `settings` before it and `after` run once it ends.
  void startProgram(const std::string& settings = "",
                    const std::string& after = "sleep 30",
                    std::string folder = "") {
    if (folder.empty())
      folder = directory_.string();
    std::string script = "cd '" + folder + "' && " + settings + (settings.empty() ? "" : " ") +
                         KV_BINARY_DIR "/kassavander; " + after;
    ASSERT_EQ(
        tmux("-f /dev/null new-session -d -s kv -x 80 -y 25 \"sh -c \\\"" + script + "\\\"\""), 0);
    tmux("set -g escape-time 0");
  }
  // From the title screen to the main menu.
  void openMenu() {
    ASSERT_TRUE(waitFor("[ Press Any Key ]")) << capture();
    tmux("send-keys -t kv x");
    ASSERT_TRUE(waitFor("ales Register")) << capture();
  }
  // From the menu, one sale to customer C100 at the register: the item keys,
  // Y to "Correct?", N to the taxes, `received` as the amount received; then
  // back to the menu and out of the program. `atCode` runs while the register
  // waits for the code, `atChange` while the change shows.
  void ringUpSaleAndLeave(const std::string& itemKeys,
                          const std::string& received,
                          const std::function<void()>& atCode = {},
                          const std::function<void()>& atChange = {}) {
    tmux("send-keys -t kv s");
    ASSERT_TRUE(waitFor("CODE:")) << capture();
    if (atCode)
      atCode();
    tmux("send-keys -t kv C100 Enter " + itemKeys + " Enter Enter Enter Enter");
    ASSERT_TRUE(waitFor("Correct?")) << capture();
    tmux("send-keys -t kv Y N");
    ASSERT_TRUE(waitFor("Amount Recieved")) << capture();
    tmux("send-keys -t kv " + received + " Enter");
    ASSERT_TRUE(waitFor("[Press Any Key]")) << capture();
    if (atChange)
      atChange();
    tmux("send-keys -t kv Space");
    ASSERT_TRUE(waitFor("ales Register")) << capture();
    tmux("send-keys -t kv Escape");
    ASSERT_TRUE(waitFor("EXITED:0")) << capture();
  }
  std::string socket_;
  std::filesystem::path directory_;
};

TEST_F(TerminalSession, TitleMenuAndLeaving) {
  startProgram("",
               "echo EXITED:$?; stty -a | tr ' ' '\\n' | grep -x -e icanon -e echo | "
               "tr '\\n' ' '; echo; sleep 30");
  ASSERT_TRUE(waitFor("Kassavander v3.1t")) << capture();
  openMenu();
  EXPECT_NE(capture().find("Kassavander Main System Menu"), std::string::npos);
  EXPECT_NE(capture().find("\u2591"), std::string::npos);  // the light-shade desk
  tmux("send-keys -t kv Escape");
  ASSERT_TRUE(waitFor("EXITED:0")) << capture();
  EXPECT_TRUE(waitFor("icanon echo")) << capture();
}

// The register and the calculator make the keypad numeric; tmux then sends
// the keypad's Enter as a line feed, which must still end the entry.
TEST_F(TerminalSession, KeypadEnterEndsACalculation) {
  startProgram();
  openMenu();
  tmux("send-keys -t kv d");
  ASSERT_TRUE(waitFor("F7 for Printer")) << capture();
  tmux("send-keys -t kv KP1 KP2 KP+ KP5 KPEnter");
  ASSERT_TRUE(waitFor("(A)nother / (Q)uit")) << capture();
  EXPECT_NE(capture().find("17.00"), std::string::npos) << capture();
}

// A sale in the real program with lpt1 a spool script: the invoice goes to one
// run of the script, whole, and the sale is on file.
TEST_F(TerminalSession, AnInvoicePrintsThroughASpoolScript) {
  std::filesystem::create_directories(directory_ / "runs");
  {
    std::ofstream script(directory_ / "lpt1");
    script << "#!/bin/sh\nn=$(ls runs | wc -l); cat > runs/$n; sleep 1\n";
  }
  writeSaleFiles(directory_);
  std::filesystem::permissions(directory_ / "lpt1", std::filesystem::perms::owner_all);
  startProgram("", "echo EXITED:$?; sleep 30");
  openMenu();
  ringUpSaleAndLeave("1 Enter Ribbon Enter 4.99", "5");
  if (HasFatalFailure())
    return;

  std::ifstream run(directory_ / "runs" / "0", std::ios::binary);
  std::string invoice(std::istreambuf_iterator<char>(run), {});
  EXPECT_NE(invoice.find("INVOICE:  1001 \r\n"), std::string::npos) << invoice;
  EXPECT_TRUE(invoice.ends_with("(tear here)\r\n")) << invoice;
  EXPECT_TRUE(invoice.starts_with(std::string(78, '=') + "\r\n")) << invoice;
  EXPECT_EQ(invoice.find("INVOICE:"), invoice.rfind("INVOICE:"));  // one invoice
  EXPECT_FALSE(std::filesystem::exists(directory_ / "runs" / "1"));
  std::ifstream sales(directory_ / "salefile.dat", std::ios::binary);
  std::string record(std::istreambuf_iterator<char>(sales), {});
  EXPECT_TRUE(record.starts_with("\"C100\",")) << record;
  EXPECT_TRUE(record.ends_with(",4.99,0,4.99\r\n")) << record;
}

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// In a shop whose locale writes numbers with a decimal comma, prices are
// typed with a point as anywhere: 2 x 12.50 and 1 x 12.50 are recorded as
// 37.5 and printed as 25.00 and 12.50.
TEST_F(TerminalSession, PricesTypedInAGermanLocaleKeepTheirCents) {
  std::string locales = kv::testing::localeFolder("de_DE.UTF-8");
  ASSERT_FALSE(locales.empty()) << "no de_DE.UTF-8 locale could be made (package locales)";
  writeSaleFiles(directory_);
  startProgram("LOCPATH=" + locales + " LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8",
               "echo EXITED:$?; sleep 30");
  openMenu();
  ringUpSaleAndLeave(
      "2 Enter Widget Enter 12.50 Enter 1 Enter Gadget Enter 12.50", "40.00", {}, [&] {
        EXPECT_NE(capture().find("Customer Change Amount:    $     2.50"), std::string::npos)
            << capture();
      });
  if (HasFatalFailure())
    return;
  std::string sales = fileText(directory_ / "salefile.dat");
  EXPECT_TRUE(sales.ends_with(",37.5,0,37.5\r\n")) << sales;
  std::string invoice = fileText(directory_ / "lpt1");
  EXPECT_NE(invoice.find("Widget" + std::string(36, ' ') + "$    25.00\r\n"), std::string::npos)
      << invoice;
  EXPECT_NE(invoice.find("Gadget" + std::string(36, ' ') + "$    12.50\r\n"), std::string::npos)
      << invoice;
}

// A till started two seconds before midnight (the clock set with faketime):
// the sale made after midnight is dated the new day on the form, on the
// invoice and in the sales file.
TEST_F(TerminalSession, ASaleAfterMidnightIsDatedTheNewDay) {
  if (std::system("command -v faketime >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "faketime missing";
  writeSaleFiles(directory_);
  // faketime comes in by LD_PRELOAD, ahead of a sanitizer build's runtime.
  startProgram(
      "ASAN_OPTIONS=$ASAN_OPTIONS:verify_asan_link_order=0 faketime -f "
      "'@2026-12-31 23:59:58'",
      "echo EXITED:$?; sleep 30");
  openMenu();
  // Past midnight by the menu's clock, which may run up to a second ahead.
  ASSERT_TRUE(waitFor("12:00:02 am")) << capture();
  ringUpSaleAndLeave("1 Enter Ribbon Enter 4.99", "5",
                     [&] { EXPECT_TRUE(waitFor("DATE: 01-01-2027")) << capture(); });
  if (HasFatalFailure())
    return;
  EXPECT_EQ(fileText(directory_ / "salefile.dat"), "\"C100\",\"01-01-2027\",4.99,0,4.99\r\n");
  EXPECT_NE(fileText(directory_ / "lpt1").find("\r\n    01-01-2027\r\n"), std::string::npos);
}

// The register's customer list hides the cursor; the code typed after it
// is typed with the cursor showing at the typing position.
TEST_F(TerminalSession, CursorShowsAtTheCodeAfterTheCustomerList) {
  startProgram();
  openMenu();
  tmux("send-keys -t kv s");
  ASSERT_TRUE(waitFor("CASH REGISTER SCREEN")) << capture();
  EXPECT_TRUE(waitForCursor("1 4,13")) << cursor();
  tmux("send-keys -t kv Enter");
  ASSERT_TRUE(waitForCursor("0")) << cursor();  // the customer list
  tmux("send-keys -t kv Escape");
  EXPECT_TRUE(waitForCursor("1 4,13")) << cursor();
  tmux("send-keys -t kv A B");
  EXPECT_TRUE(waitForCursor("1 4,15")) << cursor() << capture();
}

// The program under each kind of terminal description, inside tmux.
class TerminalTypes : public TerminalSession, public ::testing::WithParamInterface<const char*> {
 protected:
  void startProgramIn(const std::string& folder) {
    startProgram(std::string("TERM=") + GetParam(), "echo EXITED:$?; sleep 30", folder);
  }
  // The bright white of the message: its own colour where the terminal has
  // 16, bold otherwise.
  bool sixteenColours() const { return std::string(GetParam()).find("256") != std::string::npos; }
  static std::string rowOf(const std::string& text, int row) {
    std::size_t start = 0;
    for (int r = 1; r < row && start != std::string::npos; ++r) {
      start = text.find('\n', start);
      if (start != std::string::npos)
        ++start;
    }
    if (start == std::string::npos)
      return {};
    return text.substr(start, text.find('\n', start) - start);
  }
};

// The not-configured message stays on the terminal in its colours, bright
// white on black, and what follows it is in the terminal's own colours.
TEST_P(TerminalTypes, TheMessageLeftOnTheTerminalKeepsItsColours) {
  std::filesystem::path empty = directory_ / "unconfigured";
  std::filesystem::create_directories(empty);
  startProgramIn(empty.string());
  ASSERT_TRUE(waitFor("EXITED:0")) << capture();
  std::string screen = capture(true);
  std::string message = rowOf(screen, 5);
  ASSERT_NE(message.find("POS System Is Not Configured"), std::string::npos) << screen;
  std::string bright = sixteenColours() ? "\033[97m" : "\033[1m";
  EXPECT_LT(message.find(bright), message.find("POS System")) << message;
  // The shell's text after it: no black background set for it.
  std::string after = rowOf(screen, 6);
  std::size_t exited = after.find("EXITED:0");
  ASSERT_NE(exited, std::string::npos) << screen;
  std::string before = after.substr(0, exited);
  std::size_t black = before.rfind("40m");
  std::size_t normal = std::max(before.rfind("49m"), before.rfind("[0m"));
  EXPECT_TRUE(black == std::string::npos || (normal != std::string::npos && normal > black))
      << after;
}

// The command prompt: the banner in blue on white on row 1, the shell's
// first prompt at row 2, column 1, in the terminal's own colours; output
// scrolls as a shell's does; EXIT comes back to the menu.
TEST_P(TerminalTypes, TheCommandPromptStartsOnRowTwoBelowTheColouredBanner) {
  startProgramIn(directory_.string());
  openMenu();
  tmux("send-keys -t kv p");
  ASSERT_TRUE(waitFor("Type EXIT at prompt to return to program.")) << capture();
  ASSERT_TRUE(kv::testing::waitUntil([&] { return !rowOf(capture(), 2).empty(); })) << capture();
  std::string screen = capture(true);
  std::string banner = rowOf(screen, 1);
  EXPECT_NE(banner.find("34m"), std::string::npos) << banner;
  EXPECT_NE(banner.find("47m"), std::string::npos) << banner;
  std::string prompt = rowOf(screen, 2);
  EXPECT_EQ(prompt.find("47m"), std::string::npos) << prompt;
  EXPECT_EQ(prompt.find("34m"), std::string::npos) << prompt;
  EXPECT_EQ(cursor().substr(0, 4), "1 2,") << cursor();
  tmux("send-keys -t kv 'seq 101 140' Enter");
  ASSERT_TRUE(waitFor("140")) << capture();
  std::string text = capture();
  EXPECT_EQ(text.find("Type EXIT"), std::string::npos) << text;  // scrolled away
  EXPECT_NE(rowOf(text, 24).find("140"), std::string::npos) << text;
  tmux("send-keys -t kv EXIT Enter");
  EXPECT_TRUE(waitFor("Kassavander Main System Menu")) << capture();
}

INSTANTIATE_TEST_SUITE_P(Kinds,
                         TerminalTypes,
                         ::testing::Values("tmux-256color", "xterm-256color", "screen", "linux"),
                         [](const auto& info) {
                           std::string name = info.param;
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

}  // namespace

namespace {

// A description with padding in its strings (vt100's "$<5>") and without
// colours: the padding is not written out, the screen is drawn whole.
TEST_F(TerminalSession, ADescriptionWithPaddingAndNoColours) {
  startProgram("TERM=vt100");
  openMenu();
  std::string screen = capture();
  EXPECT_EQ(screen.find("$<"), std::string::npos) << screen;
  EXPECT_NE(screen.find("ales Register"), std::string::npos) << screen;
}

}  // namespace
