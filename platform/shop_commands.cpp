#include "platform/shop_commands.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"

extern char** environ;

namespace kv {

namespace {

// The directory part of a path that has one.
std::string parentOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// Why a stat's file or directory lets others change what runs: "" when it
// does not. A directory with the sticky bit lets nobody replace another's file.
std::string writableBy(const struct stat& st) {
  if (S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0)
    return {};
  if ((st.st_mode & S_IWOTH) != 0)
    return "writable by others";
  if ((st.st_mode & S_IWGRP) != 0)
    return "writable by its group";
  return {};
}

// A line a command wrote (UTF-8, as its locale has it) in code page 437 for
// the screen: a character the code page lacks shows as "?", a control
// character as a blank.
std::string screenLine(std::string_view utf8) {
  std::string line;
  for (std::size_t i = 0; i < utf8.size();) {
    auto lead = static_cast<unsigned char>(utf8[i]);
    int length = lead < 0x80         ? 1
                 : (lead >> 5) == 6  ? 2
                 : (lead >> 4) == 14 ? 3
                 : (lead >> 3) == 30 ? 4
                                     : 0;
    char32_t c = length == 1   ? lead
                 : length == 2 ? lead & 0x1F
                 : length == 3 ? lead & 0x0F
                               : lead & 0x07;
    bool whole = length > 0 && i + static_cast<std::size_t>(length) <= utf8.size();
    for (int k = 1; whole && k < length; ++k) {
      auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
      whole = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    if (!whole) {
      line += '?';
      ++i;
      continue;
    }
    i += static_cast<std::size_t>(length);
    int code = c < 32 || c == 127 ? ' ' : cp437FromUnicode(c);
    line += code < 32 ? '?' : static_cast<char>(code);
  }
  return line;
}

}  // namespace

// Why the command the shop directory's entry `name` resolves to must not be
// run: "" when it may. The file, after links, must belong to the user who runs
// the program or to root, and neither it nor the directories it lies in, up
// to the shop directory (or to / for a file outside it, and then the shop
// directory too, where the link lies), may be writable by group or others.
std::string commandRefusal(const std::string& name) {
  char* resolved = ::realpath(name.c_str(), nullptr);
  if (resolved == nullptr)
    return name + ": " + std::strerror(errno) + ": not run";
  std::string file = resolved;
  std::free(resolved);
  char* shopResolved = ::realpath(".", nullptr);
  std::string shop = shopResolved != nullptr ? shopResolved : "";
  std::free(shopResolved);
  struct stat st;
  if (::stat(file.c_str(), &st) != 0)
    return name + ": " + std::strerror(errno) + ": not run";
  if (st.st_uid != ::geteuid() && st.st_uid != 0)
    return name + " is owned by another user: not run";
  if (std::string why = writableBy(st); !why.empty())
    return name + " is " + why + ": not run";
  bool inShop = !shop.empty() && file.rfind(shop + "/", 0) == 0;
  // The entry itself lies in the shop directory: a link there that others
  // could replace is as unsafe as the file.
  if (!inShop && ::stat(".", &st) == 0) {
    if (std::string why = writableBy(st); !why.empty())
      return "the shop directory is " + why + ": " + name + " not run";
  }
  for (std::string dir = parentOf(file);; dir = parentOf(dir)) {
    if (::stat(dir.c_str(), &st) != 0)
      return name + ": " + std::strerror(errno) + " (" + dir + "): not run";
    if (std::string why = writableBy(st); !why.empty())
      return (inShop && dir == shop ? std::string("the shop directory")
                                    : "the folder " + dir + " of " + name) +
             " is " + why + ": " + (inShop && dir == shop ? name + " not run" : "not run");
    if (dir == "/" || (inShop && dir == shop))
      return {};
  }
}

// Starts the shop directory's command `entry` with pipes from the program on
// its standard input and error (both non-blocking here) and its output
// discarded; "" or the cause of the failure.
std::string startCommand(const std::string& entry, CommandRun& run) {
  int input[2], errors[2];
  if (::pipe2(input, O_CLOEXEC) != 0)
    return std::strerror(errno);
  if (::pipe2(errors, O_CLOEXEC) != 0) {
    int err = errno;
    ::close(input[0]);
    ::close(input[1]);
    return std::strerror(err);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigaddset(&signals, SIGPIPE);  // the program ignores them; the command must not
  sigaddset(&signals, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  // A process group of its own, so that giving it up ends all it started.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  std::string path = entry.find('/') == std::string::npos ? "./" + entry : entry;
  char* direct[] = {path.data(), nullptr};
  std::string shell = "/bin/sh";
  char* throughShell[] = {shell.data(), path.data(), nullptr};
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, direct, environ);
  if (rc == ENOEXEC)  // a script without a #! line is a shell script
    rc = ::posix_spawn(&pid, shell.c_str(), &actions, &attributes, throughShell, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(input[0]);
  ::close(errors[1]);
  if (rc != 0) {
    ::close(input[1]);
    ::close(errors[0]);
    return std::strerror(rc);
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

}  // namespace kv
