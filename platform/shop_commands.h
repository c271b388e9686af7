// The commands the shop directory holds (spool and drawer commands): the
// owner rule they must pass before they run, and their runs (of the very
// file checked) in process groups of their own with their standard error kept.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/shop_directory.h"

namespace kv {

// How often a command's end is looked for while the program waits for it.
inline constexpr int kCommandPollMilliseconds = 5;

// Why the command the shop directory's entry leads to must not be run ("lpt1
// is writable by others: not run", "lpt1 is a shell: not run"); "" when it
// may. The entry's own refusal comes first (it, every link on its way and the
// file the user's or root's); then every folder on the way must be the
// user's or root's and, like the file, not writable by group or others (a
// folder with the sticky bit counts as safe); and the file must be no shell
// or interpreter that takes a program on its standard input (told by the
// file itself, never by its name).
std::string commandRefusal(const ShopEntry& entry);
// Whether the file `st` describes is a shell of /etc/shells or one of the
// interpreters that read a program on standard input (sh, bash, python3,
// perl, awk, ...), as the names resolve in the system's program folders.
bool isShellOrInterpreter(const struct stat& st);

// A run of a command of the shop directory: its process (the leader of a
// process group of its own), its standard input and its standard error.
struct CommandRun {
  pid_t pid = -1;
  int input = -1;
  int errors = -1;
};

// Starts the command `entry` leads to (the file checked, run through its
// descriptor, never by its name again; a script without a #! line through
// /bin/sh) with pipes from the program on its standard input and error
// (both non-blocking) and its output discarded, in a process group of its
// own; "" or the cause of the failure.
std::string startCommand(const ShopEntry& entry, CommandRun& run);
// Keeps the last bytes a command wrote to its standard error (fd, closed at its end).
void collectErrorsFrom(int& fd, std::string& errors);
// The last line of a command's standard error that is not blank, in code page
// 437 for the screen.
std::string lastLineOf(std::string_view rest);
// Ends a command's process group: TERM, then KILL after a short grace in which
// the leader, when it is not yet waited for, may end (it is waited for then).
void endGroup(pid_t group, pid_t& leader);
// Sleeps for `ms` milliseconds.
void sleepMilliseconds(int ms);
// Waits up to `ms` milliseconds for the command `pid` (not yet waited for)
// to end or to write to `errorFd` (when open): woken at once by either where
// the system tells a process's end (a pidfd), else sleeping the time.
void awaitCommandEnd(pid_t pid, int errorFd, int ms);

}  // namespace kv
