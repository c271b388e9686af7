// The command interpreter: the user's login shell on the ordinary terminal,
// run as it is (taught EXIT in any case where it can be), in the foreground
// until it ends.
#include "platform/terminal_platform.h"

#include <fcntl.h>
#include <ncursesw/curses.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>

#include "platform/shell_launch.h"
#include "platform/terminal_internal.h"

namespace kv {

namespace {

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
  execShell(launch);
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

}  // namespace

bool TerminalPlatform::commandInterpreterAvailable() {
  return givesPrompt(loginShellOf(getuid()));
}

// Runs the user's login shell on the ordinary terminal until the user leaves
// it (EXIT in any case where the shell reads the start-up file it is given),
// then takes the terminal back and draws the screen again. An account whose
// login shell gives no prompt gets the bell, and the program goes on.
void TerminalPlatform::runCommandInterpreter() {
  if (!active_)
    return;
  std::string shell = loginShellOf(getuid());
  if (!givesPrompt(shell)) {
    bell();
    return;
  }
  std::filesystem::path folder = makeShellFolder();
  ShellLaunch launch = prepareShell(shell, folder);
  handOverToCurses();
  def_prog_mode();
  handTerminalOver();
  printScreenText(true);  // the screen's text from the top; the shell starts below it
  runShellInForeground(launch);
  if (!folder.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  takeTerminalBack();
}

}  // namespace kv
