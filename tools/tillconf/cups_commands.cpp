#include "tillconf/cups_commands.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/data_file.h"
#include "files/safe_file.h"
#include "numbers/errors.h"
#include "platform/file_modes.h"
#include "platform/program_search.h"

extern char** environ;

namespace tillconf {

using kv::FatalError;

namespace {

// True for a path a script names as it stands, without quotes.
bool isPlainPath(const std::string& path) {
  return !path.empty() && path[0] == '/' &&
         path.find_first_not_of(
             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./+-") ==
             std::string::npos;
}

// The first lines of every command: a paused queue (cupsdisable) is a fault
// that sends nothing, and a queue CUPS cannot tell about is one too.
std::string queueCheck(const Programs& p, const std::string& queue) {
  return "state=$(LC_ALL=C " + p.lpstat + " -p '" + queue + "') || exit 1\n" +
         "case $state in\n\"printer " + queue + " disabled\"*)\n  echo 'queue " + queue +
         " is paused: cupsenable " + queue + "' >&2\n  exit 1 ;;\nesac\n";
}

// The kick's bytes as printf writes them: \033p and three octal bytes.
std::string pulseBytes(const Pulse& pulse) {
  char bytes[32];
  std::snprintf(bytes, sizeof bytes, "\\033p\\%03o\\%03o\\%03o", pulse.mode, pulse.on, pulse.off);
  return bytes;
}

// The commands earlier versions wrote, which found lp and iconv on PATH.
std::string olderSpoolScript(const std::string& queue) {
  return "#!/bin/sh\nexec lp -d '" + queue + "' -o raw\n";
}

std::string olderTextSpoolScript(const std::string& queue) {
  return "#!/bin/sh\n# Each print job from code page 437 to UTF-8, laid out by CUPS.\n"
         "iconv -f CP437 -t UTF-8 | lp -d '" +
         queue + "'\n";
}

std::string olderDrawerScript(const std::string& queue) {
  return "#!/bin/sh\n# The receipt printer's drawer kick: ESC p 0 25 250.\n"
         "printf '\\033p\\000\\031\\372' | lp -d '" +
         queue + "' -o raw\n";
}

// The text between the first `before` in `text` and the next `after`.
std::string between(const std::string& text, const std::string& before, const std::string& after) {
  std::size_t start = text.find(before);
  if (start == std::string::npos)
    return {};
  start += before.size();
  std::size_t end = text.find(after, start);
  return end == std::string::npos ? std::string() : text.substr(start, end - start);
}

// The drawer kick of a printf argument "\033p\MMM\TTT\TTT".
std::optional<Pulse> pulseOfBytes(const std::string& bytes) {
  unsigned mode = 0, on = 0, off = 0;
  char end = 0;
  if (bytes.size() != 17 ||
      std::sscanf(bytes.c_str(), "\\033p\\%3o\\%3o\\%3o%c", &mode, &on, &off, &end) != 3)
    return std::nullopt;
  Pulse pulse{static_cast<int>(mode), static_cast<int>(on), static_cast<int>(off)};
  if (pulseBytes(pulse) != bytes || !readPulse(pulseText(pulse)))
    return std::nullopt;
  return pulse;
}

}  // namespace

// Finds lpstat, lp and iconv on PATH, each only where no other user can
// change it; why they cannot be used, or nothing.
std::optional<std::string> findPrograms(Programs& programs) {
  std::string searchPath = kv::processSearchPath();
  struct Wanted {
    const char* name;
    std::string* path;
  };
  std::string missing, refused;
  for (Wanted w : {Wanted{"lpstat", &programs.lpstat}, Wanted{"lp", &programs.lp},
                   Wanted{"iconv", &programs.iconv}}) {
    kv::FoundProgram found = kv::findProgram(w.name, searchPath);
    if (!found.path.empty() && !isPlainPath(found.path))
      found = {"", found.path + " has characters a command cannot name safely"};
    *w.path = found.path;
    if (found.path.empty() && !found.refused.empty() && refused.empty())
      refused = std::string(w.name) + " is not used: " + found.refused +
                " (and there is no other " + w.name + " on PATH)";
    else if (found.path.empty() && std::string(w.name) != "iconv")
      missing += std::string(missing.empty() ? "" : ", ") + w.name;
  }
  if (!refused.empty())
    return refused;
  if (!missing.empty())
    return std::string("the CUPS client commands (lpstat, lp) are not installed");
  return std::nullopt;
}

// The spool script for a raw CUPS queue with a plain name: the printer gets
// the program's code page 437 bytes as they are.
std::string spoolScript(const Programs& p, const std::string& queue) {
  return "#!/bin/sh\n# Each print job to the raw CUPS queue " + queue +
         ", unless the queue is paused.\n" + queueCheck(p, queue) + "exec " + p.lp + " -d '" +
         queue + "' -o raw\n";
}

// The spool script for a text queue (an office printer that CUPS lays out on
// pages): each job converted from code page 437 to UTF-8 first.
std::string textSpoolScript(const Programs& p, const std::string& queue) {
  return "#!/bin/sh\n# Each print job from code page 437 to UTF-8, laid out by CUPS, unless the "
         "queue is paused.\n" +
         queueCheck(p, queue) + p.iconv + " -f CP437 -t UTF-8 | " + p.lp + " -d '" + queue + "'\n";
}

// The drawer command for a drawer on a receipt printer's raw queue: the
// printer's drawer kick (ESC p M T1 T2) once per opening.
std::string drawerScript(const Programs& p, const std::string& queue, const Pulse& pulse) {
  return "#!/bin/sh\n# The receipt printer's drawer kick: ESC p " + std::to_string(pulse.mode) +
         " " + std::to_string(pulse.on) + " " + std::to_string(pulse.off) +
         ", unless the queue is paused.\n" + queueCheck(p, queue) + "printf '" + pulseBytes(pulse) +
         "' | " + p.lp + " -d '" + queue + "' -o raw\n";
}

// What a command is when tillconf wrote it, this version or an earlier one;
// nothing for any other file (a command a user wrote is never taken for one).
std::optional<KnownScript> recogniseScript(const std::string& script) {
  std::size_t lastStart = script.size() < 2 ? 0 : script.rfind('\n', script.size() - 2) + 1;
  std::string last = script.substr(lastStart);
  std::string queue = between(last, "-d '", "'");
  if (!isPlainQueueName(queue))
    return std::nullopt;
  Programs p;
  p.lpstat = between(script, "state=$(LC_ALL=C ", " -p '");
  p.lp = between(last, last.rfind("exec ", 0) == 0 ? "exec " : "| ", " -d '");
  p.iconv = last.substr(0, last.find(' '));
  std::optional<Pulse> pulse = pulseOfBytes(between(last, "printf '", "'"));
  bool plain = isPlainPath(p.lpstat) && isPlainPath(p.lp);
  if (script == olderSpoolScript(queue))
    return KnownScript{ScriptKind::Raw, queue, {}, true};
  if (script == olderTextSpoolScript(queue))
    return KnownScript{ScriptKind::Text, queue, {}, true};
  if (script == olderDrawerScript(queue))
    return KnownScript{ScriptKind::Drawer, queue, {}, true};
  if (plain && script == spoolScript(p, queue))
    return KnownScript{ScriptKind::Raw, queue, {}, false};
  if (plain && isPlainPath(p.iconv) && script == textSpoolScript(p, queue))
    return KnownScript{ScriptKind::Text, queue, {}, false};
  if (plain && pulse && script == drawerScript(p, queue, *pulse))
    return KnownScript{ScriptKind::Drawer, queue, *pulse, false};
  return std::nullopt;
}

// The command of the shop directory's entry `entry` that tillconf wrote, or nothing.
std::optional<KnownScript> knownScriptOf(const std::string& entry) {
  std::string name = kv::shopFileName(entry);
  struct stat st;
  if (::lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 4096)
    return std::nullopt;
  try {
    return recogniseScript(kv::readWholeFile(name));
  } catch (const FatalError&) {
    return std::nullopt;
  }
}

// Why CUPS cannot take jobs for `queue`, in one line; nothing when it knows it.
std::optional<std::string> queueUnknown(const Programs& programs, const std::string& queue) {
  pid_t child = -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string program = programs.lpstat, flag = "-p";
  std::string name = queue;
  char* argv[] = {program.data(), flag.data(), name.data(), nullptr};
  // By its absolute path: neither PATH nor a shell is asked.
  int rc = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    return programs.lpstat + " cannot be run: " + std::strerror(rc);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
    return std::nullopt;
  return "CUPS knows no queue " + queue + " (lpstat -p " + queue + ")";
}

// Why the shop directory is no place for a command: nothing when only its
// owner can write it (or it has the sticky bit).
std::optional<std::string> commandFolderRefusal(const std::string& entry) {
  struct stat st;
  if (::stat(".", &st) != 0)
    return "the shop directory cannot be read";
  if ((st.st_mode & S_ISVTX) == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return std::string("the shop directory is writable by ") +
           ((st.st_mode & S_IWOTH) != 0 ? "others" : "its group") + ", so " + entry +
           " would not be run; make it writable by its owner only (chmod go-w .)";
  return std::nullopt;
}

// The mode of a command tillconf writes: the shop files' read bits (those
// of posdata.cfg), execute where they read, and writable by its owner alone,
// so that the owner rule lets it run (0700 in a private shop, 0750 in one
// shared with a group, 0755 in one others may read).
mode_t commandMode() {
  mode_t reading = kv::shopFileMode() & 0044;
  return 0700 | reading | (reading >> 2);
}

// Replaces a command of the shop directory with the command's mode: the
// entry itself, a link included, is replaced, never written through.
void replaceCommand(const std::string& entry, const std::string& contents) {
  kv::replaceFile(entry, contents, {.mode = commandMode(), .followLink = false});
}

// Why the printer entry cannot become a spool script, or nothing.
std::optional<std::string> printerEntryRefusal(const std::string& entry) {
  std::string name = kv::shopFileName(entry);
  struct stat st;
  if (::lstat(name.c_str(), &st) != 0)
    return std::nullopt;
  if (!S_ISREG(st.st_mode))
    return name + " is not a plain file (a link, a device or a pipe); remove it first";
  if (st.st_size == 0)
    return std::nullopt;
  std::string contents = kv::readWholeFile(name);
  if (contents.rfind("#!", 0) != 0)
    return name + " holds printed output; move it away first";
  return std::nullopt;
}

// Why the commands cannot be written with the programs they name: nothing
// when lpstat and lp (and iconv for a text queue) are found.
std::optional<std::string> programsRefusal(Programs& programs, bool textQueue) {
  if (auto why = findPrograms(programs))
    return why;
  if (textQueue && programs.iconv.empty())
    return std::string("iconv is not installed");
  return std::nullopt;
}

// Why the queue of `q` cannot be given to the command `entry`, checked as
// the command would be written: the shop directory, the entry, the
// programs, and CUPS's own word on the queue; nothing when it can.
std::optional<std::string> queueRefusal(const Setting& q,
                                        const std::string& entry,
                                        Programs& programs) {
  if (auto why = commandFolderRefusal(entry))
    return "--" + std::string(q.option) + " refused: " + *why;
  if (auto why = printerEntryRefusal(entry))
    return "--" + std::string(q.option) + " refused: " + *why;
  if (auto why = programsRefusal(programs, std::string(q.option) == "text-queue"))
    return "--" + std::string(q.option) + "=" + q.value + " refused: " + *why;
  if (auto why = queueUnknown(programs, q.value))
    return "--" + std::string(q.option) + "=" + q.value + " refused: " + *why;
  return std::nullopt;
}

}  // namespace tillconf
