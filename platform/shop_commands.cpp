#include "platform/shop_commands.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"
#include "platform/utf8.h"

extern char** environ;

namespace kv {

namespace {

// The shells and interpreters that take a program on standard input, by the
// names they are installed under: exact names, and families whose names go on
// with a version ("python3.11", "perl5.36.0", "lua5.4", "tclsh8.6").
constexpr const char* kInterpreterNames[] = {
    "sh",       "bash",    "rbash", "dash",    "ash",    "zsh",    "ksh",          "ksh93",
    "mksh",     "lksh",    "pdksh", "oksh",    "loksh",  "yash",   "posh",         "csh",
    "tcsh",     "bsd-csh", "fish",  "rc",      "es",     "elvish", "nu",           "xonsh",
    "busybox",  "toybox",  "awk",   "mawk",    "gawk",   "nawk",   "original-awk", "goawk",
    "bc",       "dc",      "ed",    "red",     "ex",     "vi",     "vim",          "vim.basic",
    "vim.tiny", "nvim",    "m4",    "sqlite3", "expect", "nodejs", "deno",         "bun",
    "luajit",   "jimsh",   "pwsh",  "irb",     "gdb",    "julia",
};
constexpr const char* kInterpreterFamilies[] = {
    "python", "pypy", "perl", "ruby", "php", "lua", "tclsh", "wish", "guile", "node",
};
// The folders whose programs those names are looked up in (and PATH's
// absolute folders).
constexpr const char* kProgramFolders[] = {
    "/bin", "/usr/bin", "/usr/local/bin", "/sbin", "/usr/sbin", "/usr/local/sbin",
};

bool isInterpreterName(const char* name) {
  for (const char* known : kInterpreterNames)
    if (std::strcmp(name, known) == 0)
      return true;
  std::string_view given(name);
  for (const char* family : kInterpreterFamilies) {
    std::string_view prefix(family);
    if (given.starts_with(prefix) &&
        given.substr(prefix.size()).find_first_not_of("0123456789.-") == std::string_view::npos)
      return true;
  }
  return false;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether a program of `folder` named as an interpreter is the file `st`.
bool interpreterInFolder(const std::string& folder, const struct stat& st) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr)
    return false;
  bool found = false;
  while (dirent* entry = ::readdir(dir)) {
    struct stat program;
    if (isInterpreterName(entry->d_name) &&
        ::fstatat(::dirfd(dir), entry->d_name, &program, 0) == 0 && sameFile(program, st)) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// A line a command wrote (UTF-8, as its locale has it) in code page 437 for
// the screen: a character the code page lacks shows as "?", a control
// character as a blank.
std::string screenLine(std::string_view utf8) {
  std::u32string characters = *decodeUtf8(utf8, BadUtf8::replace);
  std::string line;
  for (char32_t c : characters) {
    int code = c < 32 || c == 127 ? ' ' : cp437FromUnicode(c);
    line += code < 32 ? '?' : static_cast<char>(code);
  }
  return line;
}

}  // namespace

bool isShellOrInterpreter(const struct stat& st) {
  if (FILE* shells = std::fopen("/etc/shells", "re")) {
    char line[4096];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, shells) != nullptr) {
      std::string path(line);
      path.erase(path.find_last_not_of(" \t\r\n") + 1);
      struct stat shell;
      found = !path.empty() && path[0] == '/' && ::stat(path.c_str(), &shell) == 0 &&
              sameFile(shell, st);
    }
    std::fclose(shells);
    if (found)
      return true;
  }
  for (const char* folder : kProgramFolders)
    if (interpreterInFolder(folder, st))
      return true;
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest(path);
    while (!rest.empty()) {
      std::size_t colon = rest.find(':');
      std::string folder(rest.substr(0, colon));
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
      if (!folder.empty() && folder[0] == '/' && interpreterInFolder(folder, st))
        return true;
    }
  }
  return false;
}

std::string commandRefusal(const ShopEntry& entry) {
  if (!entry.refusal().empty())
    return entry.refusal();
  if (!entry.found())
    return entry.name() + ": " + std::strerror(entry.error() != 0 ? entry.error() : ENOENT) +
           ": not run";
  if (!entry.commandRefusal().empty())
    return entry.commandRefusal();
  if (isShellOrInterpreter(entry.status()))
    return entry.name() + " is a shell: not run";
  return {};
}

namespace {

// The errno a child that could not start its command sends on `fd`, then ends.
[[noreturn]] void reportAndExit(int fd) {
  int err = errno;
  ssize_t n;
  do {
    n = ::write(fd, &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  ::_exit(127);
}

// In the child between fork and exec (async-signal-safe calls only): the
// process group, the signals as a new program expects them, the pipes, then
// the checked file through its descriptor; a file the system cannot execute
// (a script without a #! line) through /bin/sh, as a shell would run it.
[[noreturn]] void runInChild(int program,
                             int input,
                             int output,
                             int errors,
                             int report,
                             char* const direct[],
                             char* const throughShell[]) {
  ::setpgid(0, 0);  // a process group of its own, so that giving it up ends all it started
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction action;
    if (::sigaction(signal, nullptr, &action) != 0)
      continue;
    // Handlers of the program are not the command's; the program ignores
    // SIGPIPE and SIGXFSZ, the command must not.
    bool handled = (action.sa_flags & SA_SIGINFO) != 0 ||
                   (action.sa_handler != SIG_IGN && action.sa_handler != SIG_DFL);
    if (handled || signal == SIGPIPE || signal == SIGXFSZ) {
      struct sigaction plain {};
      plain.sa_handler = SIG_DFL;
      ::sigemptyset(&plain.sa_mask);
      ::sigaction(signal, &plain, nullptr);
    }
  }
  if (::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(errors, 2) < 0)
    reportAndExit(report);
  // The kernel runs a #! script through /dev/fd/N: the descriptor stays open for it.
  if (::fcntl(program, F_SETFD, 0) != 0)
    reportAndExit(report);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::fexecve(program, direct, environ);
  if (errno == ENOEXEC)
    ::execve(throughShell[0], throughShell, environ);
  reportAndExit(report);
}

}  // namespace

// Starts the command `entry` leads to with pipes from the program on its
// standard input and error (both non-blocking here) and its output
// discarded; "" or the cause of the failure.
std::string startCommand(const ShopEntry& entry, CommandRun& run) {
  if (!entry.found())
    return std::strerror(entry.error() != 0 ? entry.error() : ENOENT);
  // Descriptors from 3 on, so that the pipes put on 0 to 2 never cover one.
  int program = ::fcntl(entry.descriptor(), F_DUPFD_CLOEXEC, 3);
  if (program < 0)
    return std::strerror(errno);
  int input[2] = {-1, -1}, errors[2] = {-1, -1}, report[2] = {-1, -1};
  int output = -1;
  auto closeAll = [&] {
    for (int fd : {program, input[0], input[1], errors[0], errors[1], report[0], report[1], output})
      if (fd >= 0)
        ::close(fd);
  };
  if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(errors, O_CLOEXEC) != 0 ||
      ::pipe2(report, O_CLOEXEC) != 0 || (output = ::open("/dev/null", O_WRONLY | O_CLOEXEC)) < 0) {
    int err = errno;
    closeAll();
    return std::strerror(err);
  }
  for (int* fd : {&input[0], &errors[1], &output, &report[1]}) {
    int moved = ::fcntl(*fd, F_DUPFD_CLOEXEC, 3);
    if (moved < 0) {
      int err = errno;
      closeAll();
      return std::strerror(err);
    }
    ::close(*fd);
    *fd = moved;
  }
  std::string path =
      entry.name().find('/') == std::string::npos ? "./" + entry.name() : entry.name();
  std::string shell = "/bin/sh";
  std::string script = "/dev/fd/" + std::to_string(program);
  char* direct[] = {path.data(), nullptr};
  char* throughShell[] = {shell.data(), script.data(), nullptr};
  // No signal reaches the child before it has put the program's handlers aside.
  sigset_t all, before;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  pid_t pid = ::fork();
  if (pid == 0)
    runInChild(program, input[0], output, errors[1], report[1], direct, throughShell);
  int forkError = errno;
  if (pid > 0)
    ::setpgid(pid, pid);  // whichever of the two comes first
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (pid < 0) {
    closeAll();
    return std::strerror(forkError);
  }
  ::close(report[1]);
  report[1] = -1;
  int childError = 0;
  ssize_t n;
  do {
    n = ::read(report[0], &childError, sizeof childError);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof childError)) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    closeAll();
    return std::strerror(childError);
  }
  for (int* fd : {&program, &input[0], &errors[1], &output, &report[0]}) {
    ::close(*fd);
    *fd = -1;
  }
  ::fcntl(input[1], F_SETFL, ::fcntl(input[1], F_GETFL) | O_NONBLOCK);
  ::fcntl(errors[0], F_SETFL, ::fcntl(errors[0], F_GETFL) | O_NONBLOCK);
  run.pid = pid;
  run.input = input[1];
  run.errors = errors[0];
  return {};
}

// Keeps the last bytes a command wrote to its standard error (fd, closed at its end).
void collectErrorsFrom(int& fd, std::string& errors) {
  constexpr std::size_t kKept = 4096;
  if (fd < 0)
    return;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      if (n == 0) {
        ::close(fd);
        fd = -1;
      }
      return;
    }
    errors.append(buffer, static_cast<std::size_t>(n));
    if (errors.size() > 2 * kKept)
      errors.erase(0, errors.size() - kKept);
  }
}

// The last line of a command's standard error that is not blank, for the screen.
std::string lastLineOf(std::string_view rest) {
  while (!rest.empty()) {
    std::size_t end = rest.find_last_not_of(" \t\r\n");
    if (end == std::string_view::npos)
      return {};
    rest = rest.substr(0, end + 1);
    std::size_t start = rest.find_last_of('\n');
    std::string_view line = start == std::string_view::npos ? rest : rest.substr(start + 1);
    std::size_t first = line.find_first_not_of(" \t\r");
    if (first != std::string_view::npos)
      return screenLine(line.substr(first));
    rest = rest.substr(0, start == std::string_view::npos ? 0 : start);
  }
  return {};
}

// Ends a command's process group: TERM, then KILL after a short grace in which
// the leader, when it is not yet waited for, may end (it is waited for then).
void endGroup(pid_t group, pid_t& leader) {
  constexpr int kGraceMilliseconds = 300;
  if (group <= 0)
    return;
  ::kill(-group, SIGTERM);
  for (int waited = 0; leader > 0 && waited < kGraceMilliseconds;
       waited += kCommandPollMilliseconds) {
    int status = 0;
    if (::waitpid(leader, &status, WNOHANG) == leader)
      leader = -1;
    else
      sleepMilliseconds(kCommandPollMilliseconds);
  }
  ::kill(-group, SIGKILL);
}

void sleepMilliseconds(int ms) {
  struct timespec t {
    ms / 1000, (ms % 1000) * 1'000'000L
  };
  ::nanosleep(&t, nullptr);
}

void awaitCommandEnd(pid_t pid, int errorFd, int ms) {
  int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (process < 0) {
    sleepMilliseconds(ms);
    return;
  }
  struct pollfd watched[2] = {{process, POLLIN, 0}, {errorFd, POLLIN, 0}};
  ::poll(watched, errorFd >= 0 ? 2 : 1, ms);
  ::close(process);
}

}  // namespace kv
