// The commands the shop directory holds (spool and drawer commands): the
// owner rule they must pass before they run, and their runs in process
// groups of their own with their standard error kept.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace kv {

// How often a command's end is looked for while the program waits for it.
inline constexpr int kCommandPollMilliseconds = 5;

// Why the command the shop directory's entry `name` resolves to must not be
// run ("lpt1 is writable by others: not run"); "" when it may. The file, after
// links, must belong to the user who runs the program or to root, and neither
// it nor the directories it lies in, up to the shop directory (or to / for a
// file outside it, and then the shop directory too), may be writable by group
// or others; a directory with the sticky bit counts as safe.
std::string commandRefusal(const std::string& name);

// A run of a command of the shop directory: its process (the leader of a
// process group of its own), its standard input and its standard error.
struct CommandRun {
  pid_t pid = -1;
  int input = -1;
  int errors = -1;
};

// Starts the shop directory's command `entry` with pipes from the program on
// its standard input and error (both non-blocking) and its output discarded,
// in a process group of its own; "" or the cause of the failure.
std::string startCommand(const std::string& entry, CommandRun& run);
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

}  // namespace kv
