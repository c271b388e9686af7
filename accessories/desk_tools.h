// The main menu's help, command prompt and backup of the data files.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kv {

// The help text in the viewer over a light-shade background, until Esc.
void showHelp();
// The user's command interpreter under a banner row, until it ends.
void runDosPrompt();
// Copies every .dat file of the shop directory to the disk in drive A:
// (the shop directory's "A:" entry), after a key that is not Esc.
void backupDataFiles();

// What a backup did: whether drive A: was there, the files copied, and
// each file that was not with the reason ("SALEFILE.DAT  Disk full").
struct BackupResult {
  bool driveReady = false;
  std::string refusal;  // why the A: entry was not used (another user's), when so
  int copied = 0;
  std::vector<std::string> notCopied;
};

// What a backup tells as it goes: each file (upper-cased) as its copy
// starts, and the reason when it was not copied.
struct BackupProgress {
  std::function<void(const std::string& name)> copying;
  std::function<void(const std::string& name, const std::string& reason)> notCopied;
  // The sales file only up to its last line end (while the till may be
  // appending a record); the menu's backup copies it whole.
  bool salesFileCompleteLines = false;
};

// Copies every .dat file of the shop directory (any case, sorted) into
// drive A: when a disk stands there, each through a temporary file renamed
// into place; nothing when the drive is not ready.
BackupResult copyDataFilesToDriveA(const BackupProgress& progress);

}  // namespace kv
