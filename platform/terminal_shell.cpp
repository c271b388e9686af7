// The command interpreter: the user's login shell on the ordinary terminal,
// taught EXIT in any case, in the foreground until it ends.
#include "platform/ascii.h"
#include "platform/terminal_platform.h"

#include <fcntl.h>
#include <ncursesw/curses.h>
#include <pwd.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/terminal_internal.h"

namespace kv {

namespace {

// The user's login shell, else /bin/sh.
std::string loginShell() {
  const passwd* entry = getpwuid(getuid());
  if (entry != nullptr && entry->pw_shell != nullptr && entry->pw_shell[0] != '\0' &&
      ::access(entry->pw_shell, X_OK) == 0) {
    return entry->pw_shell;
  }
  return "/bin/sh";
}

// Whether a login shell is one that refuses the account a shell
// (/usr/sbin/nologin, /bin/false): such an account gets none at the prompt,
// which is how a shop keeps its cashiers out of the system.
bool refusesShell(const std::string& shell) {
  std::string name = std::filesystem::path(shell).filename().string();
  return name == "nologin" || name == "false";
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
        name[i] = asciiUpper(name[i]);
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

}  // namespace

// Runs the user's shell on the ordinary terminal until the user types EXIT
// (in any case: the shell's start-up file defines EXIT, Exit, ... as exit),
// then takes the terminal back and draws the screen again.
void TerminalPlatform::runCommandInterpreter() {
  if (!active_)
    return;
  if (refusesShell(loginShell())) {
    bell();  // no shell for this account: the program goes on
    return;
  }
  std::filesystem::path folder = makeShellFolder();
  ShellLaunch launch =
      folder.empty() ? ShellLaunch{"/bin/sh", {"sh", "-i"}, {}} : prepareShell(folder);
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
