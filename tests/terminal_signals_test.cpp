// The real program in a real terminal (tmux) when things go wrong around
// it: signals, a stop and a continue, a terminal that goes away, a terminal
// that cannot place the cursor, a file-size limit during a sale. Every way
// out leaves the terminal sane: ordinary screen, cursor shown, keypad and
// cursor keys in their ordinary modes, line editing and echo on.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/waiting.h"

namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Waits up to twenty seconds for a condition.
template <typename Condition>
bool eventually(Condition condition) {
  return kv::testing::waitUntil(condition);
}

// Whether a process has ended (gone, or a zombie nobody has reaped yet).
bool processEnded(pid_t pid) {
  std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
  std::size_t close = stat.rfind(')');
  return stat.empty() || close == std::string::npos || stat.compare(close + 2, 1, "Z") == 0;
}

// The state letter of a process (R, S, T, ...).
char processState(pid_t pid) {
  std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
  std::size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

// One tmux server on a socket of this test, with one shop directory per pane.
class TerminalSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "tmux missing";
    ASSERT_TRUE(kv::testing::programToRun(KV_BINARY_DIR "/kassavander"));
    static int serial = 0;
    socket_ = "kvsignals-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    base_ = fs::temp_directory_path() / socket_;
    fs::create_directories(base_);
  }
  void TearDown() override {
    tmux("kill-server");
    std::error_code ec;
    fs::remove_all(base_, ec);
  }

  int tmux(const std::string& arguments) {
    return std::system(("tmux -L " + socket_ + " " + arguments + " >/dev/null 2>&1").c_str());
  }
  std::string tmuxOutput(const std::string& arguments) {
    fs::path file = base_ / "tmux-output.txt";
    if (std::system(
            ("tmux -L " + socket_ + " " + arguments + " > '" + file.string() + "' 2>/dev/null")
                .c_str()) != 0)
      return {};
    return readText(file);
  }

  // A shop directory for pane `name`, with the demo configuration.
  fs::path shop(const std::string& name) {
    fs::path directory = base_ / name;
    fs::create_directories(directory);
    for (const char* file : {"posdata.cfg", "POSMSG.DAT"})
      fs::copy_file(fs::path(KV_SOURCE_DIR) / "demo" / file, directory / file,
                    fs::copy_options::overwrite_existing);
    return directory;
  }

  // Starts session `name` running a shell command in its shop directory.
  void start(const std::string& name, const std::string& command) {
    fs::path script = base_ / name / "run.sh";
    writeText(script, command + "\n");
    ASSERT_EQ(tmux("-f /dev/null new-session -d -s " + name + " -x 80 -y 25 -c '" +
                   (base_ / name).string() + "' 'sh " + script.string() + "'"),
              0);
    tmux("set -g escape-time 0");
  }

  // The command that runs the program, writes its process number to `pid`
  // and, once it has ended, its exit status and the line editing and echo
  // modes of the terminal.
  static std::string programThenReport(const std::string& terminalType) {
    return "ulimit -c 0; TERM=" + terminalType +
           " sh -c 'echo $$ > pid; exec " KV_BINARY_DIR
           "/kassavander'; echo EXITED:$?; stty -a | tr ' ;' '\\n\\n' | grep -x -e icanon -e "
           "-icanon -e echo -e -echo | tr '\\n' ' '; echo; sleep 60";
  }

  std::string capture(const std::string& name) { return tmuxOutput("capture-pane -p -t " + name); }
  bool waitFor(const std::string& name, const std::string& text) {
    return eventually([&] { return capture(name).find(text) != std::string::npos; });
  }
  void keys(const std::string& name, const std::string& keys) {
    tmux("send-keys -t " + name + " " + keys);
  }
  // The terminal modes tmux keeps for the pane.
  std::string modes(const std::string& name) {
    std::string text = tmuxOutput("display -p -t " + name +
                                  " 'alternate=#{alternate_on} keypad=#{keypad_flag} "
                                  "cursorkeys=#{keypad_cursor_flag} cursor=#{cursor_flag}'");
    while (!text.empty() && text.back() == '\n')
      text.pop_back();
    return text;
  }
  // The program's process number, written by it to `pid`; 0 (and a test
  // failure) when it never was.
  pid_t programPid(const std::string& name) {
    pid_t pid = 0;
    eventually([&] {
      pid = std::atoi(readText(base_ / name / "pid").c_str());
      return pid > 0;
    });
    EXPECT_GT(pid, 0) << name << ": no process number";
    return pid;
  }
  // The command that runs the program in a session of its own (no hang-up
  // reaches it when its terminal goes), writing its process number to `pid`
  // and, once it has ended, its exit status to `status`.
  static std::string programInItsOwnSession(const fs::path& directory) {
    writeText(directory / "session.sh",
              "sh -c 'echo $$ > pid; exec " KV_BINARY_DIR "/kassavander'; echo $? > status\n");
    return "setsid -w sh session.sh; sleep 60";
  }
  // The exit status a program started by programInItsOwnSession ended with;
  // empty (after twenty seconds) while it runs.
  std::string exitStatus(const fs::path& directory) {
    std::string status;
    eventually([&] {
      status = readText(directory / "status");
      return status.ends_with('\n');
    });
    return status.substr(0, status.find('\n'));
  }
  // Sends a signal to the program, never to a process group.
  void signal(pid_t pid, int signalNumber) {
    if (pid > 0)
      ::kill(pid, signalNumber);
  }

  // Starts the program in session `name` and goes to the main menu through
  // the calculator, so that the program has set the keypad mode itself.
  void startAtMenu(const std::string& name, const std::string& terminalType) {
    shop(name);
    start(name, programThenReport(terminalType));
  }
  void goToMenu(const std::string& name) {
    ASSERT_TRUE(waitFor(name, "[ Press Any Key ]")) << capture(name);
    keys(name, "x");
    ASSERT_TRUE(waitFor(name, "[S]ales Register")) << capture(name);
    keys(name, "d");
    ASSERT_TRUE(waitFor(name, "F7 for Printer")) << capture(name);
    keys(name, "Escape");
    ASSERT_TRUE(eventually([&] {
      return capture(name).find("F7 for Printer") == std::string::npos;
    })) << capture(name);
  }

  static constexpr const char* kSaneModes = "alternate=0 keypad=0 cursorkeys=0 cursor=1";

  std::string socket_;
  fs::path base_;
};

struct SignalCase {
  int signalNumber;
  const char* terminalType;
};

TEST_F(TerminalSignals, EverySignalThatEndsTheProgramGivesTheTerminalBackFirst) {
  const SignalCase cases[] = {
      {SIGQUIT, "tmux-256color"}, {SIGTERM, "linux"},         {SIGHUP, "tmux-256color"},
      {SIGINT, "linux"},          {SIGUSR1, "tmux-256color"}, {SIGALRM, "screen"},
      {SIGABRT, "tmux-256color"}, {SIGSYS, "linux"},          {SIGXCPU, "xterm-256color"},
  };
  auto nameOf = [](const SignalCase& c) { return "s" + std::to_string(c.signalNumber); };
  for (const SignalCase& c : cases)
    startAtMenu(nameOf(c), c.terminalType);
  for (const SignalCase& c : cases)
    ASSERT_NO_FATAL_FAILURE(goToMenu(nameOf(c)));
  for (const SignalCase& c : cases)
    signal(programPid(nameOf(c)), c.signalNumber);
  for (const SignalCase& c : cases) {
    std::string name = nameOf(c);
    std::string status = "EXITED:" + std::to_string(128 + c.signalNumber);
    ASSERT_TRUE(waitFor(name, status)) << strsignal(c.signalNumber) << "\n" << capture(name);
    EXPECT_TRUE(waitFor(name, "icanon echo")) << strsignal(c.signalNumber) << capture(name);
    EXPECT_NE(capture(name).find("kassavander: ended by a signal"), std::string::npos)
        << strsignal(c.signalNumber);
    EXPECT_EQ(modes(name), kSaneModes) << strsignal(c.signalNumber) << " " << c.terminalType;
  }
}

// A broken pipe and a file-size limit make writes fail; the signals that
// come with them do not end the program.
TEST_F(TerminalSignals, BrokenPipeAndFileSizeSignalsLeaveTheProgramRunning) {
  startAtMenu("p", "tmux-256color");
  ASSERT_NO_FATAL_FAILURE(goToMenu("p"));
  pid_t pid = programPid("p");
  signal(pid, SIGPIPE);
  signal(pid, SIGXFSZ);
  keys("p", "d");
  ASSERT_TRUE(waitFor("p", "F7 for Printer")) << capture("p");
  keys("p", "Escape");
  ASSERT_TRUE(eventually([&] { return capture("p").find("F7 for Printer") == std::string::npos; }));
  keys("p", "Escape");
  ASSERT_TRUE(waitFor("p", "EXITED:0")) << capture("p");
  EXPECT_EQ(modes("p"), kSaneModes);
}

// Under a job-control shell: SIGTSTP gives the terminal back and stops the
// program; the shell's fg continues it and the screen is drawn again whole.
TEST_F(TerminalSignals, StopGivesTheTerminalBackAndContinueDrawsTheScreenAgain) {
  if (std::system("command -v bash >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "bash missing";
  fs::path directory = shop("j");
  start("j", "env PS1='shell$ ' bash --norc --noprofile -i");
  ASSERT_TRUE(waitFor("j", "shell$")) << capture("j");
  keys("j", "'echo $$ > parent; " KV_BINARY_DIR "/kassavander' Enter");
  ASSERT_NO_FATAL_FAILURE(goToMenu("j"));
  pid_t shell = std::atoi(readText(directory / "parent").c_str());
  ASSERT_GT(shell, 0);
  pid_t pid = 0;
  ASSERT_TRUE(eventually([&] {
    std::string children =
        readText("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children");
    pid = std::atoi(children.c_str());
    return pid > 0;
  }));

  signal(pid, SIGTSTP);
  ASSERT_TRUE(waitFor("j", "Stopped")) << capture("j");
  EXPECT_EQ(processState(pid), 'T');
  EXPECT_EQ(modes("j"), kSaneModes);
  keys("j",
       "'stty -a | tr \" ;\" \"\\n\\n\" | grep -x -e icanon -e echo | tr \"\\n\" \" \"; echo' "
       "Enter");
  EXPECT_TRUE(waitFor("j", "icanon echo")) << capture("j");

  keys("j", "'fg; echo EXITED:$?' Enter");
  ASSERT_TRUE(waitFor("j", "[S]ales Register")) << capture("j");
  EXPECT_TRUE(eventually([&] { return capture("j").find("shell$") == std::string::npos; }))
      << capture("j");
  EXPECT_TRUE(eventually([&] {
    return modes("j") == "alternate=1 keypad=1 cursorkeys=1 cursor=1";
  })) << modes("j");
  keys("j", "d");
  EXPECT_TRUE(waitFor("j", "F7 for Printer")) << capture("j");  // keys act again
  keys("j", "Escape");
  ASSERT_TRUE(eventually([&] { return capture("j").find("F7 for Printer") == std::string::npos; }));
  keys("j", "Escape");
  ASSERT_TRUE(waitFor("j", "EXITED:0")) << capture("j");
  EXPECT_EQ(modes("j"), kSaneModes);
}

// SIGSTOP cannot be caught; after SIGCONT the screen is drawn again whole,
// over whatever was written on the terminal meanwhile.
TEST_F(TerminalSignals, ContinueAfterAnUncaughtStopDrawsTheScreenAgain) {
  startAtMenu("c", "tmux-256color");
  ASSERT_NO_FATAL_FAILURE(goToMenu("c"));
  pid_t pid = programPid("c");
  signal(pid, SIGSTOP);
  ASSERT_TRUE(eventually([&] { return processState(pid) == 'T'; }));
  std::string tty = tmuxOutput("display -p -t c '#{pane_tty}'");
  tty.erase(tty.find_last_not_of('\n') + 1);
  writeText(tty, "\033[2J\033[HWRITTEN WHILE STOPPED");
  ASSERT_TRUE(waitFor("c", "WRITTEN WHILE STOPPED"));
  signal(pid, SIGCONT);
  EXPECT_TRUE(eventually([&] {
    std::string screen = capture("c");
    return screen.find("WRITTEN WHILE STOPPED") == std::string::npos &&
           screen.find("[S]ales Register") != std::string::npos;
  })) << capture("c");
  keys("c", "Escape");
  ASSERT_TRUE(waitFor("c", "EXITED:0")) << capture("c");
  EXPECT_EQ(modes("c"), kSaneModes);
}

// A program in a session of its own gets no hang-up when its terminal goes:
// the failing reads end it as a hang-up would.
TEST_F(TerminalSignals, ALostTerminalEndsTheProgram) {
  fs::path directory = shop("l");
  start("l", programInItsOwnSession(directory));
  ASSERT_TRUE(waitFor("l", "[ Press Any Key ]")) << capture("l");
  keys("l", "x");
  ASSERT_TRUE(waitFor("l", "[S]ales Register")) << capture("l");
  pid_t pid = programPid("l");
  ASSERT_FALSE(processEnded(pid));
  tmux("kill-pane -t l");
  EXPECT_EQ(exitStatus(directory), "129") << "not ended as by a hang-up";
  EXPECT_TRUE(processEnded(pid));
}

// A terminal lost while the program waits for a spool command ends it as a
// hang-up does, without waiting for the command: the sale is on file, the
// invoice is kept under unprinted/, and the spool command prints nothing
// afterwards. The command would take a minute, longer than the test waits.
TEST_F(TerminalSignals, ALostTerminalDuringAPrinterWaitEndsTheProgramAndKeepsTheInvoice) {
  fs::path directory = shop("w");
  writeText(directory / "custfile.dat",
            "\"C01\",\"Ann Lee\",\"1 Elm St\",\"Dayton\",\"OH\",\"45402\",\"555-0101\","
            "\"555-0102\",\"XT\"\r\n");
  writeText(directory / "invfile.dat", "1000\r\n");
  writeText(directory / "salefile.dat", "");
  writeText(directory / "lpt1", "#!/bin/sh\necho $$ > spool-pid; sleep 60; cat > printed\n");
  fs::permissions(directory / "lpt1", fs::perms(0755));
  start("w", programInItsOwnSession(directory));
  ASSERT_TRUE(waitFor("w", "[ Press Any Key ]")) << capture("w");
  keys("w", "x");
  ASSERT_TRUE(waitFor("w", "[S]ales Register")) << capture("w");
  pid_t pid = programPid("w");
  keys("w", "s");
  ASSERT_TRUE(waitFor("w", "CASH REGISTER SCREEN")) << capture("w");
  keys("w", "C01 Enter 1 Enter Ribbon Enter 5 Enter Enter Enter Enter");
  ASSERT_TRUE(waitFor("w", "Correct?")) << capture("w");
  keys("w", "y n");
  ASSERT_TRUE(waitFor("w", "Printing Invoice")) << capture("w");
  pid_t spool = 0;
  ASSERT_TRUE(eventually([&] {
    spool = std::atoi(readText(directory / "spool-pid").c_str());
    return spool > 0;
  })) << "the spool command never ran";
  tmux("kill-pane -t w");
  EXPECT_EQ(exitStatus(directory), "129") << "not ended as by a hang-up";
  EXPECT_TRUE(processEnded(pid));
  EXPECT_NE(readText(directory / "salefile.dat").find("\"C01\""), std::string::npos);
  EXPECT_NE(readText(directory / "unprinted" / "invoice-1001.prn").find("INVOICE:  1001 "),
            std::string::npos);
  // The command ended before its sleep did: it can print nothing any more.
  EXPECT_TRUE(eventually([&] { return processEnded(spool); })) << "the spool command still runs";
  EXPECT_FALSE(fs::exists(directory / "printed"));
}

// A terminal that cannot place the cursor is refused before anything is
// drawn, as an unknown one is; a terminal description without keypad modes
// (linux in a terminal emulator) still gets its keypad back.
TEST_F(TerminalSignals, TerminalTypesTheProgramCannotUseAreRefused) {
  const std::pair<const char*, const char*> refused[] = {
      {"dumb", "kassavander: the terminal cannot place the cursor (TERM=dumb)"},
      {"no-such-terminal", "kassavander: the terminal type is unknown (TERM)"},
  };
  for (const auto& [type, message] : refused) {
    std::string name = std::string("t-") + type;
    shop(name);
    start(name, programThenReport(type));
  }
  for (const auto& [type, message] : refused) {
    std::string name = std::string("t-") + type;
    ASSERT_TRUE(waitFor(name, "EXITED:2")) << capture(name);
    std::string screen = capture(name);
    EXPECT_EQ(screen.substr(0, screen.find("EXITED")), std::string(message) + "\n") << type;
    EXPECT_EQ(modes(name), kSaneModes) << type;
  }
}

TEST_F(TerminalSignals, ANormalEndUnderTermLinuxLeavesTheKeypadNumeric) {
  startAtMenu("k", "linux");
  ASSERT_NO_FATAL_FAILURE(goToMenu("k"));
  EXPECT_EQ(modes("k"), "alternate=0 keypad=1 cursorkeys=0 cursor=1");
  keys("k", "Escape");
  ASSERT_TRUE(waitFor("k", "EXITED:0")) << capture("k");
  EXPECT_EQ(modes("k"), kSaneModes);
}

// A record that would pass the file-size limit: the append fails like a full
// disk, the sales file keeps its bytes, the program reports it and ends.
TEST_F(TerminalSignals, AFileSizeLimitDuringASaleIsReportedAsAFullDisk) {
  fs::path directory = shop("f");
  writeText(directory / "custfile.dat",
            "\"C01\",\"Ann Lee\",\"1 Elm St\",\"Dayton\",\"OH\",\"45402\",\"555-0101\","
            "\"555-0102\",\"XT\"\r\n");
  writeText(directory / "invfile.dat", "1000\r\n");
  // Whole records of 35 bytes, the last one's code longer to make 4,080 bytes.
  auto record = [](const std::string& code) {
    return "\"" + code + "\",\"12-23-2026\",20,1.45,21.45\r\n";
  };
  std::string sales;
  while (4080 - sales.size() >= 2 * record("C01").size())
    sales += record("C01");
  sales += record(std::string(4080 - sales.size() - record("").size(), 'C'));
  ASSERT_EQ(sales.size(), 4080u);
  writeText(directory / "salefile.dat", sales);
  start("f", "ulimit -f 4; " + programThenReport("tmux-256color"));
  ASSERT_TRUE(waitFor("f", "[ Press Any Key ]")) << capture("f");
  keys("f", "x");
  ASSERT_TRUE(waitFor("f", "[S]ales Register")) << capture("f");
  keys("f", "s");
  ASSERT_TRUE(waitFor("f", "CASH REGISTER SCREEN")) << capture("f");
  keys("f", "C01 Enter 1 Enter Ribbon Enter 5 Enter Enter Enter Enter");
  ASSERT_TRUE(waitFor("f", "Correct?")) << capture("f");
  keys("f", "y n");
  ASSERT_TRUE(waitFor("f", "EXITED:1")) << capture("f");
  EXPECT_NE(capture("f").find("Disk full"), std::string::npos) << capture("f");
  EXPECT_NE(capture("f").find("salefile.dat"), std::string::npos) << capture("f");
  EXPECT_EQ(readText(directory / "salefile.dat"), sales);
  EXPECT_TRUE(waitFor("f", "icanon echo")) << capture("f");
  EXPECT_EQ(modes("f"), kSaneModes);
}

}  // namespace
