/*
 * Starts an interactive shell that reads the user's own start-up file and also takes exit in mixed
 * or upper case. prepareShell picks the mechanism by the shell's file name, writes the start-up
 * files into a folder such as makeShellFolder returns, and describes the start in a ShellLaunch;
 * execShell then turns the current process into that shell. The files are read only once the shell
 * runs, so the folder must last until then. A failure to write them falls back to a plain start of
 * the same shell.
 */
#include "platform/shell_launch.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "platform/ascii.h"

namespace kv {

namespace {

// A text quoted for the shell.
std::string shellQuoted(const std::string& text) {
  // Within single quotes the shell treats no character as special, so only the quote itself needs
  // care: it's becomes 'it'\''s', which closes the quotes, adds an escaped one and opens them
  // again.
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
  // Each bit of `upper` raises one letter: 5 (bits 0 and 2) gives ExIt, 15 gives EXIT. 0 is left
  // out, since a function named exit would call itself.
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

// A setting of the environment, if it is there (empty or not).
std::optional<std::string> environmentValue(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr)
    return std::nullopt;
  return std::string(value);
}

// The shell lines that put variable `name` back as the user had it: exported
// with its value, or unset.
std::string putBack(const char* name, const std::optional<std::string>& value) {
  if (!value)
    return std::string("unset ") + name + "\n";
  return std::string(name) + "=" + shellQuoted(*value) + "; export " + name + "\n";
}

// Writes a start-up file, readable by the user alone; false when it cannot.
bool writeStartupFile(const std::filesystem::path& path, const std::string& text) {
  // O_EXCL makes an existing file or link of that name a failure, so nothing is overwritten or
  // written through a link.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return false;
  std::size_t done = 0;
  // write may take only part of the text, so the loop goes on from `done`.
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    done += static_cast<std::size_t>(n);
  }
  // close comes first in the test so that the descriptor is released even after a short write.
  return ::close(fd) == 0 && done == text.size();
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

// The user's own private folder: a directory (not a link) of the user's that
// nobody else can enter.
bool privateFolder(const std::string& path) {
  // lstat looks at the entry itself, so a link fails S_ISDIR. Mode 0700 passes; 0750 leaves 0050
  // under the mask and fails.
  struct stat st;
  return !path.empty() && path[0] == '/' && ::lstat(path.c_str(), &st) == 0 &&
         S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 0077) == 0;
}

}  // namespace

std::string loginShellOf(uid_t uid) {
  const passwd* entry = ::getpwuid(uid);
  if (entry == nullptr)
    return {};
  if (entry->pw_shell == nullptr || entry->pw_shell[0] == '\0')
    return "/bin/sh";
  return entry->pw_shell;
}

bool givesPrompt(const std::string& shell) {
  if (shell.empty() || shell[0] != '/')
    return false;
  std::string name = fileNameOf(shell);
  if (name == "nologin" || name == "false" || name == "true")
    return false;
  struct stat st;
  return ::stat(shell.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::access(shell.c_str(), X_OK) == 0;
}

ShellLaunch prepareShell(const std::string& shell, const std::filesystem::path& folder) {
  std::string name = fileNameOf(shell);
  // The name is passed without a leading "-", the sign by which shells know a login start.
  ShellLaunch asItIs{shell, {name}, {}};
  if (folder.empty())
    return asItIs;
  std::string home = environmentValue("HOME").value_or("");
  if (name == "bash" || name == "rbash") {
    std::string rc = (folder / "bashrc").string();
    if (!writeStartupFile(rc, sourceIfPresent(home + "/.bashrc") + exitInAnyCase()))
      return asItIs;
    return {shell, {name, "--rcfile", rc, "-i"}, {}};
  }
  if (name == "zsh") {
    std::optional<std::string> zdotdir = environmentValue("ZDOTDIR");
    std::string own = zdotdir && !zdotdir->empty() ? *zdotdir : home;
    // zsh looks for .zshrc through ZDOTDIR after .zshenv has run, so the user's value is put back
    // only in .zshrc; restoring it earlier would make zsh pass over the file written here.
    if (!writeStartupFile(folder / ".zshenv", sourceIfPresent(own + "/.zshenv")) ||
        !writeStartupFile(folder / ".zshrc", putBack("ZDOTDIR", zdotdir) +
                                                 sourceIfPresent(own + "/.zshrc") +
                                                 exitInAnyCase()))
      return asItIs;
    return {shell, {name, "-i"}, {{"ZDOTDIR", folder.string()}}};
  }
  if (readsEnvFile(name)) {
    std::optional<std::string> env = environmentValue("ENV");
    std::string rc = (folder / "shrc").string();
    std::string own = env && !env->empty() ? sourceIfPresent(*env) : "";
    // ENV is put back before the user's file is read, so that file and programs started later see
    // the user's value.
    if (!writeStartupFile(rc, putBack("ENV", env) + own + exitInAnyCase()))
      return asItIs;
    return {shell, {name, "-i"}, {{"ENV", rc}}};
  }
  return asItIs;
}

std::filesystem::path makeShellFolder() {
  std::string base;
  if (std::optional<std::string> runtime = environmentValue("XDG_RUNTIME_DIR");
      runtime && privateFolder(*runtime)) {
    base = *runtime;
  } else {
    std::error_code ignored;
    // With an error code the call returns an empty path on failure instead of throwing.
    base = std::filesystem::temp_directory_path(ignored).string();
    if (base.empty())
      base = "/tmp";
  }
  // mkdtemp replaces the six X in place, so `pattern` itself becomes the folder's path.
  std::string pattern = base + "/kassavander-shell-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr)
    return {};
  return pattern;
}

void execShell(const ShellLaunch& launch) {
  for (const auto& [name, value] : launch.environment)
    ::setenv(name.c_str(), value.c_str(), 1);
  std::vector<char*> argv;
  for (const std::string& argument : launch.arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  // execv needs the closing null, and the pointers stay valid because `launch` owns the strings.
  // It returns only on failure; _exit then skips the exit handlers and stream buffers inherited
  // from the parent.
  argv.push_back(nullptr);
  ::execv(launch.program.c_str(), argv.data());
  ::_exit(127);
}

}  // namespace kv
