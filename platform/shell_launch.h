// The command prompt's shell: the user's login shell from the password
// database, run as it is, taught EXIT in any case where it reads a start-up
// file the program can give it, with the environment inside it as the user
// had it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kv {

// How the shell is started: the program, its arguments (from the name it is
// called by) and the settings added to the environment it starts with.
struct ShellLaunch {
  std::string program;
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, std::string>> environment;
};

// The login shell of account `uid` from the password database; an empty
// field stands for /bin/sh, as for a login; "" when the account has no entry.
std::string loginShellOf(uid_t uid);

// Whether a login shell gives a prompt: an executable file that is not one of
// the shells that refuse the account one (nologin, false, true).
bool givesPrompt(const std::string& shell);

// Plans the start of `shell`: bash (rbash too: it stays restricted) through
// --rcfile, zsh through ZDOTDIR, the sh family through ENV, each given a
// start-up file in `folder` that puts back what the start set (ENV, ZDOTDIR:
// as the user had them, or unset), reads the user's own start-up file and
// defines EXIT, Exit, ... as exit. Any other shell, or any shell when
// `folder` is empty, is run as it is (there `exit` leaves it).
ShellLaunch prepareShell(const std::string& shell, const std::filesystem::path& folder);

// A new private folder (0700) for the start-up files: under
// $XDG_RUNTIME_DIR when that is the user's own private folder, else in the
// temporary folder; empty when none can be made.
std::filesystem::path makeShellFolder();

// In a forked child: adds the launch's settings to the environment and
// becomes the shell; exits with status 127 when it cannot be run.
[[noreturn]] void execShell(const ShellLaunch& launch);

}  // namespace kv
