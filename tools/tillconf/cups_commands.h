// The commands tillconf writes for CUPS into the shop directory: the spool
// scripts of a raw or a text queue and the drawer command, naming lp, lpstat
// and iconv by the full paths found where no other user can change them,
// and each refusing a paused queue.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tillconf/settings.h"

namespace tillconf {

// The CUPS client commands and iconv, by the absolute paths a command names.
struct Programs {
  std::string lpstat, lp, iconv;
};

// Finds lpstat, lp and iconv on PATH, each only where no other user can
// change it; why they cannot be used, or nothing.
std::optional<std::string> findPrograms(Programs& programs);
// Why the commands cannot be written with the programs they name: nothing
// when lpstat and lp (and iconv for a text queue) are found.
std::optional<std::string> programsRefusal(Programs& programs, bool textQueue);

// The spool script of a raw queue, of a text queue, and the drawer command.
std::string spoolScript(const Programs& p, const std::string& queue);
std::string textSpoolScript(const Programs& p, const std::string& queue);
std::string drawerScript(const Programs& p, const std::string& queue, const Pulse& pulse);

enum class ScriptKind { Raw, Text, Drawer };

// A command tillconf wrote, as read back.
struct KnownScript {
  ScriptKind kind;
  std::string queue;
  Pulse pulse;
  bool older = false;  // written by an earlier version (lp found on PATH)
};

// What a command is when tillconf wrote it, this version or an earlier one;
// nothing for any other file.
std::optional<KnownScript> recogniseScript(const std::string& script);
// The command of the shop directory's entry that tillconf wrote, or nothing.
std::optional<KnownScript> knownScriptOf(const std::string& entry);

// Why CUPS cannot take jobs for `queue`, in one line; nothing when it knows it.
std::optional<std::string> queueUnknown(const Programs& programs, const std::string& queue);
// Why the shop directory is no place for a command, or nothing.
std::optional<std::string> commandFolderRefusal(const std::string& entry);
// Why the entry cannot become a command, or nothing.
std::optional<std::string> printerEntryRefusal(const std::string& entry);
// Why the queue of `q` cannot be given to the command `entry`, or nothing.
std::optional<std::string> queueRefusal(const Setting& q,
                                        const std::string& entry,
                                        Programs& programs);
// Replaces a command of the shop directory whole, mode 0755.
void replaceCommand(const std::string& entry, const std::string& contents);

}  // namespace tillconf
